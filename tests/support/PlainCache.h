#pragma once
// A plain cache model for the tests, written from the cache's rules and not
// from the component: per set, a list of blocks in the order the policy
// keeps them. Fed one access at a time, it says hit or miss and what the
// access cost in cycles.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "components/CacheConfig.h"

namespace velatrix::testing {

class PlainCache {
public:
    struct Block {
        std::uint32_t tag;
        bool dirty;
        int way;
    };
    struct Outcome {
        bool hit = false;
        int cycles = 0;
        bool operator==(const Outcome&) const = default;
    };

    explicit PlainCache(const CacheConfig& c) : c_(c), sets_(static_cast<std::size_t>(c.sets)) {
        random_ = c.seed == 0 ? 1u : c.seed;
    }

    Outcome access(std::uint32_t address, bool write) {
        const std::uint32_t block = address / static_cast<std::uint32_t>(c_.blockBytes);
        const std::uint32_t tag = block / static_cast<std::uint32_t>(c_.sets);
        std::vector<Block>& set = sets_[block % static_cast<std::uint32_t>(c_.sets)];
        Outcome o;
        o.cycles = c_.hitCycles;
        ++accesses;
        auto it = std::find_if(set.begin(), set.end(), [tag](const Block& b) { return b.tag == tag; });
        if (it != set.end()) {
            ++hits;
            o.hit = true;
            if (write && c_.writeBack) it->dirty = true;
            if (write && !c_.writeBack) toMemory(o);
            // The front of the list is the one the policy keeps longest.
            if (c_.policy == CacheConfig::Policy::Lru) std::rotate(set.begin(), it, it + 1);
        } else {
            ++misses;
            if (write && !c_.writeAllocate) {
                toMemory(o);
            } else {
                int way = static_cast<int>(set.size());
                if (static_cast<int>(set.size()) == c_.ways) {
                    auto out = set.end() - 1;  // the oldest (LRU, FIFO)
                    if (c_.policy == CacheConfig::Policy::Random) {
                        random_ ^= random_ << 13;
                        random_ ^= random_ >> 17;
                        random_ ^= random_ << 5;
                        const int w = static_cast<int>(random_ % static_cast<std::uint32_t>(c_.ways));
                        out = std::find_if(set.begin(), set.end(), [w](const Block& b) { return b.way == w; });
                    }
                    if (out->dirty) {
                        ++writeBacks;
                        o.cycles += c_.missCycles;
                    }
                    way = out->way;
                    set.erase(out);
                } else {
                    // The lowest free way.
                    for (way = 0; std::any_of(set.begin(), set.end(), [way](const Block& b) { return b.way == way; });)
                        ++way;
                }
                set.insert(set.begin(), Block{tag, write && c_.writeBack, way});
                o.cycles += c_.missCycles;
                if (write && !c_.writeBack) toMemory(o);
            }
        }
        stallCycles += static_cast<std::uint64_t>(o.cycles);
        return o;
    }

    std::uint64_t accesses = 0, hits = 0, misses = 0, writeBacks = 0, writeThroughs = 0, stallCycles = 0;

private:
    void toMemory(Outcome& o) {
        ++writeThroughs;
        o.cycles += c_.missCycles;
    }
    CacheConfig c_;
    std::vector<std::vector<Block>> sets_;
    std::uint32_t random_;
};

}  // namespace velatrix::testing
