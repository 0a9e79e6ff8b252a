// The Cache window's text: every set and way with valid, dirty, tag and age,
// the last access's block lettered, and the same text after a step back as
// on the way there.

#include <gtest/gtest.h>

#include <string>

#include "display/CacheText.h"
#include "session/Session.h"

namespace velatrix {
namespace {

// Two loads of words 32 bytes apart into a one-set, two-way data cache of
// 16-byte blocks, then a store into the first block.
constexpr const char* kProgram =
    ".org\n"
    "        ld %r0, 0, %r1\n"
    "        ld %r0, 32, %r2\n"
    "        st %r0, 4, %r2\n"
    "end:    ba end\n"
    "        add %r0, %r0, %r0\n";

TEST(CacheText, SetsAndWaysWithTheLastAccessLetteredAndFollowingStepBack) {
    Session::Options options;
    std::string error;
    options.caches.data = parseCacheConfig("sets=1,ways=2,block=16,miss=2", error);
    Session session(options);
    ASSERT_EQ(session.assemble(kProgram), 0);
    session.load();
    EXPECT_NE(cacheViewText(session.processor()).text.find("Last cycle: no access"), std::string::npos);

    // Cycle 4: the first load in MEM misses.
    session.runCycles(4);
    const CacheViewText first = cacheViewText(session.processor());
    EXPECT_EQ(first.text,
              "Data Cache: sets=1,ways=2,block=16,policy=lru,write=back,allocate=on,hit=0,miss=2\n"
              "1 accesses: 0 hits, 1 misses (miss rate 1.000), 0 write-backs, 1 stall cycles\n"
              "Last access: read of 0, miss in set 0, way 0\n"
              "Set  Way  V  D  Tag         Age\n"
              "  0    0  1  0  0x00000000    0  <- MISS\n"
              "  0    1  0  0  -             -\n");
    EXPECT_EQ(first.lastAccessLines, std::vector<int>{4});

    session.runCycles(20);
    const CacheViewText later = cacheViewText(session.processor());
    EXPECT_NE(later.text.find("3 accesses: 1 hits, 2 misses (miss rate 0.667), 0 write-backs, 4 stall cycles"),
              std::string::npos)
        << later.text;
    // The store hit block 0 and made it dirty and the newest; block 2 is older.
    EXPECT_NE(later.text.find("  0    0  1  1  0x00000000    0\n"), std::string::npos) << later.text;
    EXPECT_NE(later.text.find("  0    1  1  0  0x00000002    1\n"), std::string::npos) << later.text;

    session.stepBackCycles(20);
    EXPECT_EQ(cacheViewText(session.processor()).text, first.text);
}

TEST(CacheText, AMachineWithoutCachesSaysSoAndTheNextLoadTakesUpCachesChosen) {
    Session session;
    ASSERT_EQ(session.assemble(kProgram), 0);
    session.load();
    const CacheViewText view = cacheViewText(session.processor());
    EXPECT_FALSE(view.any);
    EXPECT_EQ(view.text, "This machine has no caches (Simulator > Caches... adds them).\n");

    CacheChoice caches;
    std::string error;
    caches.instruction = parseCacheConfig("sets=4,miss=3", error);
    ASSERT_TRUE(session.chooseCaches(caches, error)) << error;
    EXPECT_FALSE(cacheViewText(session.processor()).any);  // until the load
    session.load();
    EXPECT_TRUE(cacheViewText(session.processor()).any);
    EXPECT_EQ(session.caches(), caches);
    ASSERT_TRUE(session.chooseCaches({}, error));
    session.load();
    EXPECT_FALSE(cacheViewText(session.processor()).any);
}

}  // namespace
}  // namespace velatrix
