/*
 * Renders the instruction and data caches as one monospace text: configuration, counters, last
 * access and a table of lines for each. A line counter runs through both caches, so the recorded
 * rows of the last access index the whole text.
 */
#include "display/CacheText.h"

#include <cstdio>

#include "components/Cache.h"
#include "datapath/Caches.h"

namespace velatrix {

namespace {

// Output beyond 159 characters is cut off. The arguments must match the pattern's conversions,
// since nothing here checks them.
std::string format(const char* pattern, auto... values) {
    char line[160];
    std::snprintf(line, sizeof line, pattern, values...);
    return line;
}

void writeOne(const Cache& c, CacheViewText& view, int& lineNo) {
    // Counts one line per call, so the string passed must hold no newline of its own.
    const auto add = [&](const std::string& s) {
        view.text += s;
        view.text += '\n';
        ++lineNo;
    };
    const Cache::Counters& k = c.counters();
    add(c.name + ": " + c.config().text());
    // The rate may be absent, in which case a dash is printed.
    const auto rate = k.missRate();
    add(format("%llu accesses: %llu hits, %llu misses (miss rate %s), %llu write-backs, %llu stall cycles",
               static_cast<unsigned long long>(k.accesses), static_cast<unsigned long long>(k.hits),
               static_cast<unsigned long long>(k.misses), rate ? format("%.3f", *rate).c_str() : "-",
               static_cast<unsigned long long>(k.writeBacks), static_cast<unsigned long long>(k.stallCycles)));
    const std::int32_t e = c.out(Cache::kEvent);
    const bool accessed = (e & (Cache::kHit | Cache::kMiss)) != 0;
    const bool hit = (e & Cache::kHit) != 0;
    if (!accessed) {
        add((e & Cache::kStalled) != 0 ? "Last cycle: waiting for the memory below" : "Last cycle: no access");
    } else {
        // A negative way means the access left no line in the cache; no table row is then marked
        // below.
        std::string where = c.out(Cache::kWay) >= 0 ? format("set %d, way %d", c.out(Cache::kSet), c.out(Cache::kWay))
                                                    : format("set %d, not brought in", c.out(Cache::kSet));
        add(format("Last access: %s of %u, %s in %s", (e & Cache::kWrite) != 0 ? "write" : "read",
                   static_cast<unsigned>(c.out(Cache::kAccessAddress)), hit ? "hit" : "miss", where.c_str()));
    }
    add("Set  Way  V  D  Tag         Age");
    for (std::int32_t s = 0; s < c.config().sets; ++s) {
        for (std::int32_t w = 0; w < c.config().ways; ++w) {
            const Cache::Line& l = c.line(s, w);
            std::string row = format("%3d  %3d  %d  %d  0x%08X  %3d", s, w, l.valid, l.dirty, l.tag, c.age(s, w));
            if (l.valid == 0) row = format("%3d  %3d  0  0  -             -", s, w);
            if (accessed && s == c.out(Cache::kSet) && w == c.out(Cache::kWay)) {
                row += hit ? "  <- HIT" : "  <- MISS";
                view.lastAccessLines.push_back(lineNo);
            }
            add(row);
        }
    }
}

}  // namespace

CacheViewText cacheViewText(const Processor& p) {
    CacheViewText view;
    int lineNo = 0;
    for (const Cache* c : {instructionCache(p), dataCache(p)}) {
        if (c == nullptr) continue;
        // The blank separator must be counted too, or the second cache's marked rows would be one
        // line off.
        if (view.any) {
            view.text += '\n';
            ++lineNo;
        }
        view.any = true;
        writeOne(*c, view, lineNo);
    }
    if (!view.any) view.text = "This machine has no caches (Simulator > Caches... adds them).\n";
    return view;
}

}  // namespace velatrix
