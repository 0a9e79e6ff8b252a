// Loading a program image: reset, time 0, both memories, the event table.

#include <gtest/gtest.h>

#include <vector>

#include "support/Encode.h"
#include "datapath/Machines.h"
#include "support/Pipeline.h"

namespace velatrix {
namespace {

using namespace encode;

// Compares time, the slots of the components and the three storages. The event table and the clock
// period are left out, so a test that depends on them checks them itself. Both machines must have
// the same netlist, because the ids are taken from the first.
void expectSameState(const Processor& a, const Processor& b) {
    EXPECT_EQ(a.timeNs, b.timeNs);
    for (int id = 0; id < a.componentCount; ++id) {
        SCOPED_TRACE(a.component(id).name);
        EXPECT_EQ(a.component(id).outputs, b.component(id).outputs);
        EXPECT_EQ(a.component(id).nextOutputs, b.component(id).nextOutputs);
        EXPECT_EQ(a.component(id).seenInputs, b.component(id).seenInputs);
    }
    EXPECT_EQ(dataMemory(a).storage, dataMemory(b).storage);
    EXPECT_EQ(instructionMemory(a).storage, instructionMemory(b).storage);
    EXPECT_EQ(registerFile(a).storage, registerFile(b).storage);
}

TEST(ProgramLoad, InstructionWordsGoInBigEndianAndDataBytesUnchanged) {
    Processor p{standardNetlist()};
    // The second word has its top bit set and differs only in its last byte, so a swapped order or
    // a lost sign bit would show. It fills bytes 4 to 7, which makes byte 8 the first one past the
    // image.
    const std::uint32_t words[] = {0x01020304u, 0xFFFFFFFEu};
    const std::uint8_t bytes[] = {0x41, 0x00, 0xFF};
    const LoadResult r = loadProgram(p, words, 2, bytes, 3);
    EXPECT_FALSE(r.truncated);
    const auto& im = instructionMemory(p).storage;
    EXPECT_EQ((std::vector<int>{im[0], im[1], im[2], im[3], im[4], im[7], im[8]}),
              (std::vector<int>{1, 2, 3, 4, 0xFF, 0xFE, 0}));
    EXPECT_EQ(instructionMemory(p).readWord(0), 0x01020304);
    EXPECT_EQ(dataMemory(p).storage[0], 0x41);
    EXPECT_EQ(dataMemory(p).storage[2], 0xFF);
    EXPECT_EQ(dataMemory(p).storage[3], 0);
}

TEST(ProgramLoad, LoadingAfterARunResetsEverythingButTheClockPeriod) {
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1), st(0, 8, 1), ld(0, 8, 2), ri(ADD, 2, 1, 3)};
    Processor ran{standardNetlist()}, fresh{standardNetlist()};
    ran.nsPerCycle = 7;
    loadProgram(ran, program.data(), 4, nullptr, 0);
    ran.nsPerCycle = 4;  // leaves events pending at the edges
    ran.run(9, 0);
    // Proves that the run wrote a register, so the second load has something to undo.
    ASSERT_NE(registerFile(ran).storage[1], 0);
    loadProgram(ran, program.data(), 4, nullptr, 0);
    loadProgram(fresh, program.data(), 4, nullptr, 0);
    // The fresh machine never had its period set, so a load that restored the default would be
    // caught here.
    EXPECT_EQ(ran.nsPerCycle, 4);
    EXPECT_EQ(ran.events.activeCount(), 0);
    expectSameState(ran, fresh);
    // The hazard unit is back at no-stall, so the PC latches from the first edge.
    ran.run(1, 0);
    EXPECT_EQ(ran.component(ran.pcId).out(0), 4);
}

TEST(ProgramLoad, LoadingTwiceEqualsLoadingOnce) {
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1)};
    const std::vector<std::uint8_t> data = {1, 2, 3};
    Processor once{standardNetlist()}, twice{standardNetlist()};
    loadProgram(once, program.data(), 1, data.data(), 3);
    loadProgram(twice, program.data(), 1, data.data(), 3);
    // The second load must write over the first and not behind it: the data bytes 1, 2, 3 stay at
    // addresses 0 to 2.
    loadProgram(twice, program.data(), 1, data.data(), 3);
    expectSameState(once, twice);
}

TEST(ProgramLoad, AnEmptyImageLeavesBothMemoriesZeroAtTimeZero) {
    Processor p{standardNetlist()};
    // All four bytes are nonzero, so each of them has to be cleared by the empty load.
    const std::uint32_t words[] = {0xFFFFFFFFu};
    loadProgram(p, words, 1, nullptr, 0);
    p.run(2, 0);
    // Null pointers are allowed as long as the counts are 0.
    loadProgram(p, nullptr, 0, nullptr, 0);
    EXPECT_EQ(p.timeNs, 0);
    // ASSERT stops at the first wrong byte, where EXPECT could report thousands.
    for (auto b : instructionMemory(p).storage) ASSERT_EQ(b, 0);
    for (auto b : dataMemory(p).storage) ASSERT_EQ(b, 0);
    const auto& hazard = p.component(dp::Hazard);
    // The hazard unit starts at 1, 1, 0, so a reset that simply zeroed all outputs would fail
    // here.
    EXPECT_EQ(hazard.out(0), 1);
    EXPECT_EQ(hazard.out(1), 1);
    EXPECT_EQ(hazard.out(2), 0);
}

TEST(ProgramLoad, AnImageLargerThanTheMemoriesIsCutAndReported) {
    Processor p{standardNetlist()};
    std::vector<std::uint32_t> words(16000, 0x01000000u);
    // Word 2499 is the last that fits: 2499 * 4 = 9996, and its bytes end at 9999. The marker
    // shows that the cut comes after it and not before.
    words[2499] = 0xAABBCCDDu;
    std::vector<std::uint8_t> bytes(32000, 0x5A);
    const LoadResult r = loadProgram(p, words.data(), 16000, bytes.data(), 32000);
    // One flag stands for both memories, while the two counts tell how much of each part went in.
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.wordsLoaded, 2500);
    EXPECT_EQ(r.bytesLoaded, 10000);
    EXPECT_EQ(instructionMemory(p).readWord(9996), static_cast<std::int32_t>(0xAABBCCDDu));
    EXPECT_EQ(dataMemory(p).storage[9999], 0x5A);

    // An image that fills both memories to the last byte is not a cut one, so the limit is
    // inclusive.
    const LoadResult exact = loadProgram(p, words.data(), 2500, bytes.data(), 10000);
    EXPECT_FALSE(exact.truncated);
    // Negative counts load nothing and are not reported as a cut, even with valid pointers.
    const LoadResult negative = loadProgram(p, words.data(), -5, bytes.data(), -1);
    EXPECT_FALSE(negative.truncated);
    EXPECT_EQ(negative.wordsLoaded, 0);
}

}  // namespace
}  // namespace velatrix
