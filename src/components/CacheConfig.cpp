/*
 * Turns the one-line cache description into a CacheConfig and back. The parser starts from the
 * default configuration, walks the comma-separated items from left to right and overwrites one
 * field per item. The first problem ends it with a message in the caller's string and no
 * configuration, so a partly filled one never gets out. The writer spells its keys and values as
 * the parser reads them, and the two must be changed together.
 */
#include "components/CacheConfig.h"

#include <array>
#include <charconv>

namespace velatrix {

namespace {

constexpr std::size_t kMaxText = 256;

// Subtracting 1 flips the lowest set bit and the zeros below it, so the AND is 0 only when a
// single bit was set: 16 & 15 = 0, but 12 & 11 = 8.
bool powerOfTwo(std::int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('"');
    q.append(s);
    q.push_back('"');
    return q;
}

// A decimal number 0..limit, or nullopt.
std::optional<std::int64_t> number(std::string_view v, std::int64_t limit) {
    // Ten characters are enough for the largest limit in use, 4294967295, and can't overflow the
    // 64-bit result.
    if (v.empty() || v.size() > 10) return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // The end check refuses trailing characters: "16k" parses as 16 but stops before the k.
    if (ec != std::errc{} || end != v.data() + v.size() || n < 0 || n > limit) return std::nullopt;
    return n;
}

}  // namespace

const char* policyName(CacheConfig::Policy p) {
    switch (p) {
        case CacheConfig::Policy::Lru: return "lru";
        case CacheConfig::Policy::Fifo: return "fifo";
        case CacheConfig::Policy::Random: return "random";
    }
    return "lru";
}

std::string CacheConfig::text() const {
    std::string s = "sets=" + std::to_string(sets) + ",ways=" + std::to_string(ways) +
                    ",block=" + std::to_string(blockBytes) + ",policy=" + policyName(policy);
    // The seed is left out for other policies because the parser refuses it there.
    if (policy == Policy::Random) s += ",seed=" + std::to_string(seed);
    s += std::string(",write=") + (writeBack ? "back" : "through") + ",allocate=" + (writeAllocate ? "on" : "off") +
         ",hit=" + std::to_string(hitCycles) + ",miss=" + std::to_string(missCycles);
    return s;
}

std::optional<CacheConfig> parseCacheConfig(std::string_view text, std::string& error) {
    // Checked first, so the messages below that repeat part of the text stay bounded too.
    if (text.size() > kMaxText) {
        error = "the cache description is longer than " + std::to_string(kMaxText) + " characters";
        return std::nullopt;
    }
    if (text.empty()) {
        error = "the cache description is empty (for example sets=16,ways=2,block=16,miss=10)";
        return std::nullopt;
    }
    // The position of a key here is its index in seen, and the seed check after the loop relies on
    // seed being number 4.
    static constexpr std::array<std::string_view, 9> kKeys = {"sets",  "ways",     "block", "policy", "seed",
                                                              "write", "allocate", "hit",   "miss"};
    std::array<bool, kKeys.size()> seen{};
    CacheConfig c;
    std::size_t at = 0;
    // The bound is inclusive so that a trailing comma is noticed: in "sets=4," the next item
    // starts at 7, the size, and is reported as empty. Without a further comma, size + 1 ends the
    // loop.
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string_view item = text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
        at = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            error = item.empty() ? "an empty item in the cache description" : quoted(item) + " is not key=value";
            return std::nullopt;
        }
        const std::string_view key = item.substr(0, eq);
        const std::string_view value = item.substr(eq + 1);
        std::size_t k = 0;
        while (k < kKeys.size() && kKeys[k] != key) ++k;
        if (k == kKeys.size()) {
            error = "unknown key " + quoted(key) + " (known: sets, ways, block, policy, seed, write, allocate, hit, miss)";
            return std::nullopt;
        }
        if (seen[k]) {
            error = "the key " + quoted(key) + " is given twice";
            return std::nullopt;
        }
        seen[k] = true;
        const auto bad = [&](const std::string& why) {
            error = std::string(key) + "=" + std::string(value) + " " + why;
            return std::nullopt;
        };
        if (key == "sets" || key == "ways" || key == "block") {
            const std::int64_t lo = key == "block" ? CacheConfig::kMinBlock : 1;
            const std::int64_t hi = key == "sets"   ? CacheConfig::kMaxSets
                                    : key == "ways" ? CacheConfig::kMaxWays
                                                    : CacheConfig::kMaxBlock;
            // The limit is far above each maximum; the bounds of the key itself are tested next,
            // so ways=3 passes the range 1 to 8 and fails only as a power of two.
            const auto n = number(value, 1'000'000'000);
            if (!n || *n < lo || *n > hi)
                return bad("is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
            if (!powerOfTwo(*n)) return bad("is not a power of two");
            (key == "sets" ? c.sets : key == "ways" ? c.ways : c.blockBytes) = static_cast<std::int32_t>(*n);
        } else if (key == "policy") {
            if (value == "lru") c.policy = CacheConfig::Policy::Lru;
            else if (value == "fifo") c.policy = CacheConfig::Policy::Fifo;
            else if (value == "random") c.policy = CacheConfig::Policy::Random;
            else return bad("is not a policy (lru, fifo or random)");
        } else if (key == "seed") {
            const auto n = number(value, 4294967295LL);
            if (!n) return bad("is out of range (0 to 4294967295)");
            c.seed = static_cast<std::uint32_t>(*n);
        } else if (key == "write") {
            if (value == "back") c.writeBack = true;
            else if (value == "through") c.writeBack = false;
            else return bad("is not a write policy (back or through)");
        } else if (key == "allocate") {
            if (value == "on") c.writeAllocate = true;
            else if (value == "off") c.writeAllocate = false;
            else return bad("is not on or off");
        } else {
            // Only hit and miss get here; a key added to kKeys without its own branch would be
            // stored as miss.
            const bool hit = key == "hit";
            const std::int64_t hi = hit ? CacheConfig::kMaxHitCycles : CacheConfig::kMaxMissCycles;
            const auto n = number(value, hi);
            if (!n) return bad("is out of range (0 to " + std::to_string(hi) + " cycles)");
            (hit ? c.hitCycles : c.missCycles) = static_cast<std::int32_t>(*n);
        }
    }
    // Tested after the loop because keys come in any order: "seed=7,policy=random" is valid, while
    // "seed=7" alone leaves the policy at lru and is refused.
    if (seen[4] && c.policy != CacheConfig::Policy::Random) {
        error = "seed is only for policy=random";
        return std::nullopt;
    }
    return c;
}

}  // namespace velatrix
