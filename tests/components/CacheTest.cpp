// The cache's configuration text, and the cache component on its own: a
// decision per cycle that a later evaluation with other inputs replaces.

#include <gtest/gtest.h>

#include <string>

#include "components/Cache.h"
#include "components/CacheConfig.h"

namespace velatrix {
namespace {

// text() writes the keys in a fixed order and fills in defaults, so allocate=on and hit=0 appear
// here though the input omits them. A seed is written only with policy=random.
TEST(CacheConfig, ParsesEveryKeyAndWritesItBack) {
    std::string error;
    const auto c = parseCacheConfig("sets=16,ways=2,block=16,policy=lru,write=back,miss=10", error);
    ASSERT_TRUE(c.has_value()) << error;
    EXPECT_EQ(c->sets, 16);
    EXPECT_EQ(c->ways, 2);
    EXPECT_EQ(c->blockBytes, 16);
    EXPECT_EQ(c->missCycles, 10);
    EXPECT_EQ(c->hitCycles, 0);
    EXPECT_TRUE(c->writeBack && c->writeAllocate);
    EXPECT_EQ(c->text(), "sets=16,ways=2,block=16,policy=lru,write=back,allocate=on,hit=0,miss=10");

    // The keys come in reverse order and sit on the limits of their ranges: sets 256, ways 8,
    // block 64 and hit 100 are the largest accepted, miss 0 and seed 0 the smallest.
    const auto r = parseCacheConfig("miss=0,hit=100,allocate=off,write=through,seed=0,policy=random,block=64,ways=8,sets=256",
                                    error);
    ASSERT_TRUE(r.has_value()) << error;
    EXPECT_EQ(r->text(), "sets=256,ways=8,block=64,policy=random,seed=0,write=through,allocate=off,hit=100,miss=0");
    // The text form reads back as the same configuration.
    EXPECT_EQ(parseCacheConfig(r->text(), error), r);
    EXPECT_EQ(parseCacheConfig("policy=fifo", error)->text(),
              "sets=16,ways=1,block=16,policy=fifo,write=back,allocate=on,hit=0,miss=10");
}

TEST(CacheConfig, RefusesWhatIsNotACacheAndSaysWhy) {
    struct Bad {
        const char* text;
        const char* error;
    };
    // Range and power of two are separate checks, so each needs its own value: sets=12 lies within
    // 1 to 256 but is no power of two, while sets=512 is a power of two but too large. Text that
    // is not wholly a number, such as 16x, gets the range message.
    const Bad cases[] = {
        {"", "the cache description is empty (for example sets=16,ways=2,block=16,miss=10)"},
        {"size=1024", "unknown key \"size\" (known: sets, ways, block, policy, seed, write, allocate, hit, miss)"},
        {"sets=16,sets=8", "the key \"sets\" is given twice"},
        {"sets=12", "sets=12 is not a power of two"},
        {"sets=512", "sets=512 is out of range (1 to 256)"},
        {"sets=0", "sets=0 is out of range (1 to 256)"},
        {"ways=3", "ways=3 is not a power of two"},
        {"ways=16", "ways=16 is out of range (1 to 8)"},
        {"block=2", "block=2 is out of range (4 to 64)"},
        {"block=128", "block=128 is out of range (4 to 64)"},
        {"block=24", "block=24 is not a power of two"},
        {"block=-4", "block=-4 is out of range (4 to 64)"},
        {"block=16x", "block=16x is out of range (4 to 64)"},
        {"policy=mru", "policy=mru is not a policy (lru, fifo or random)"},
        {"write=around", "write=around is not a write policy (back or through)"},
        {"allocate=yes", "allocate=yes is not on or off"},
        {"miss=1001", "miss=1001 is out of range (0 to 1000 cycles)"},
        {"hit=101", "hit=101 is out of range (0 to 100 cycles)"},
        {"seed=4294967296,policy=random", "seed=4294967296 is out of range (0 to 4294967295)"},
        {"seed=3", "seed is only for policy=random"},
        {"sets=16,", "an empty item in the cache description"},
        {"sets", "\"sets\" is not key=value"},
    };
    for (const Bad& b : cases) {
        // A fresh string for each case, so a message left by the one before cannot pass for this
        // one.
        std::string error;
        EXPECT_FALSE(parseCacheConfig(b.text, error).has_value()) << b.text;
        EXPECT_EQ(error, b.error) << b.text;
    }
    // 300 letters without an equals sign would also fail as not key=value; the expected message
    // shows that the length is checked first.
    std::string error;
    EXPECT_FALSE(parseCacheConfig(std::string(300, 'a'), error).has_value());
    EXPECT_EQ(error, "the cache description is longer than 256 characters");
}

// A data cache driven by hand: one evaluation per step, its stamp advanced
// by a clock edge.
struct Bench {
    // The incoming enables stay at 1 and the bubble at 0, so a 0 on the cache's own enable outputs
    // can only come from its stall.
    std::int32_t op = 0, address = 0, pcIn = 1, ifidIn = 1, bubbleIn = 0;
    Cache cache;
    // The cache keeps pointers to this object's fields, so a Bench must stay where it was built.
    explicit Bench(const CacheConfig& c) : cache(Cache::Role::Data, c, 0, "Data Cache") {
        cache.enable = &one;
        cache.inputs[Cache::kOperation] = &op;
        cache.inputs[Cache::kAddress] = &address;
        // The stamp output feeds back into the input: it moves only at edge(), which is how
        // evaluations within one cycle are told from those of the next.
        cache.inputs[Cache::kStampIn] = &cache.outputs[Cache::kStamp];
        cache.inputs[Cache::kPcEnableIn] = &pcIn;
        cache.inputs[Cache::kIfidEnableIn] = &ifidIn;
        cache.inputs[Cache::kBubbleIn] = &bubbleIn;
    }
    void edge() { cache.clockEdge(); }
    const std::int32_t one = 1;
};

TEST(CacheComponent, AGlitchWithinACycleIsUndoneAndTheLastInputsDecide) {
    // With 4-byte blocks and two sets, address 0 falls in set 0 and address 4 in set 1 (4 / 4 =
    // 1), so the undone fill and the final one can be checked apart.
    CacheConfig c;
    c.sets = 2;
    c.ways = 1;
    c.blockBytes = 4;
    c.missCycles = 2;
    Bench b(c);
    b.op = 1;
    b.address = 0;
    b.cache.compute();  // a miss on block 0 ...
    EXPECT_EQ(b.cache.out(Cache::kStall), 1);
    b.address = 4;
    b.cache.compute();  // ... replaced by a miss on block 1, in the same cycle
    b.cache.compute();  // the same inputs again change nothing
    // Three evaluations in one cycle count as one access, and the line filled for address 0 is
    // empty again.
    EXPECT_EQ(b.cache.counters().accesses, 1u);
    EXPECT_EQ(b.cache.counters().misses, 1u);
    EXPECT_EQ(b.cache.line(0, 0).valid, 0);
    EXPECT_EQ(b.cache.line(1, 0).valid, 1);
    EXPECT_EQ(b.cache.out(Cache::kPcEnable), 0);
    EXPECT_EQ(b.cache.out(Cache::kBackEnable), 0);
    b.edge();
    // After the edge the outputs still describe the cycle that ended: the miss in set 1.
    EXPECT_EQ(b.cache.out(Cache::kEvent), Cache::kMiss | Cache::kFill | Cache::kStalled);
    EXPECT_EQ(b.cache.out(Cache::kSet), 1);
    b.cache.compute();  // the second stall cycle
    EXPECT_EQ(b.cache.out(Cache::kStall), 1);
    b.edge();
    b.cache.compute();  // served: the held access is not looked up again
    EXPECT_EQ(b.cache.out(Cache::kStall), 0);
    EXPECT_EQ(b.cache.out(Cache::kPcEnable), 1);
    b.edge();
    b.cache.compute();  // the next instruction reads the same word: a hit
    // One hit, not two: the cycle that served the held miss is not counted as a hit.
    EXPECT_EQ(b.cache.counters().hits, 1u);
    // Equal to missCycles: the repeated evaluations of the first cycle add no stalls.
    EXPECT_EQ(b.cache.counters().stallCycles, 2u);
    // The only way of a set has age 0 once filled; an empty line reports -1.
    EXPECT_EQ(b.cache.age(1, 0), 0);
    EXPECT_EQ(b.cache.age(0, 0), -1);
}

}  // namespace
}  // namespace velatrix
