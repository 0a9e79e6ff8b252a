/*
 * Writes a header at construction, then at each clock edge a row for each cache that reports a hit
 * or miss, instruction cache first; a load adds nothing, so later runs continue the same stream
 * and line count.
 */
#include "trace/CacheTrace.h"

#include <array>
#include <charconv>

#include "components/Cache.h"
#include "datapath/Caches.h"
#include "kernel/Processor.h"

namespace velatrix::trace {

CacheTrace::CacheTrace(std::ostream& out) : out_(out) { out_ << "cycle,cache,address,result,set,way,evicted\n"; }

void CacheTrace::onLoad(const Processor&) {}

void CacheTrace::onClockEdge(const Processor& p, std::int32_t, bool) {
    for (const Cache* c : {instructionCache(p), dataCache(p)}) {
        if (c == nullptr) continue;
        const std::int32_t e = c->out(Cache::kEvent);
        if ((e & (Cache::kHit | Cache::kMiss)) == 0) continue;
        // Formatted in place: a run writes without allocating.
        std::array<char, 128> line{};
        // The widest row is 78 characters, with a 20-digit cycle and four 10-digit fields, so 128
        // leaves room.
        char* at = line.data();
        char* const end = line.data() + line.size();
        const auto number = [&](std::uint64_t v) { at = std::to_chars(at, end, v).ptr; };
        const auto text = [&](const char* s) {
            while (*s != '\0' && at < end) *at++ = *s++;
        };
        number(p.cyclesSinceLoad());
        text(c->role() == Cache::Role::Instruction ? ",I," : ",D,");
        // Without the cast a negative int32 would sign-extend to 64 bits, printing -4 as
        // 18446744073709551612 rather than 4294967292.
        number(static_cast<std::uint32_t>(c->out(Cache::kAccessAddress)));
        text((e & Cache::kWrite) != 0 ? ",write " : ",");
        text((e & Cache::kHit) != 0 ? "hit," : "miss,");
        number(static_cast<std::uint32_t>(c->out(Cache::kSet)));
        text(",");
        if (c->out(Cache::kWay) >= 0) number(static_cast<std::uint32_t>(c->out(Cache::kWay)));
        text(",");
        if ((e & Cache::kEvictedValid) != 0) number(static_cast<std::uint32_t>(c->out(Cache::kEvicted)));
        text("\n");
        out_.write(line.data(), at - line.data());
        // The header is not counted.
        ++lines_;
    }
}

}  // namespace velatrix::trace
