#pragma once
// The Cache window's text, from a Processor alone: for each cache of the
// machine, a heading with its description and counts, what its last access
// did, and one line per set and way: valid, dirty, tag and age (0 the line
// the policy keeps longest, up to ways - 1 the next victim). The line of
// the block the last access touched ends with "<- HIT" or "<- MISS", so a
// view that colours it never says it by colour alone.
//
//   Data Cache: sets=2,ways=1,block=16,policy=lru,write=back,allocate=on,hit=0,miss=10
//   16 accesses: 12 hits, 4 misses (miss rate 0.250), 0 write-backs, 40 stall cycles
//   Last access: read of 36, hit in set 0, way 0
//   Set  Way  V  D  Tag         Age
//     0    0  1  0  0x00000001    0  <- HIT
//     1    0  1  0  0x00000000    0

#include <cstdint>
#include <string>
#include <vector>

namespace velatrix {

class Cache;
class Processor;

struct CacheViewText {
    std::string text;
    // 0-based lines of `text` that hold the last access's block (at most
    // one per cache).
    std::vector<int> lastAccessLines;
    bool any = false;  // the machine has a cache
};

CacheViewText cacheViewText(const Processor& processor);

}  // namespace velatrix
