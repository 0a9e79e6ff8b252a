#include <gtest/gtest.h>

#include "Harness.h"
#include "components/DualPortMemory.h"
#include "components/EdgeRegisterFile.h"
#include "components/Memory.h"
#include "components/PcRegister.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"

namespace velatrix {
namespace {

using testing::Inputs;

TEST(MemoryTest, UnalignedBigEndianWordsAndNoAccessForOtherOperations) {
    Memory m(2, 0, "Dmemory");
    Inputs in;
    in.wire(m);
    in.set({2, 6, 0x11223344});  // write bytes 17, 34, 51, 68 at 6..9
    m.compute();
    // Bytes 4 and 5 are still 0 and bytes 6 and 7 hold 0x11 and 0x22, hence 0x00001122.
    in.set({1, 4, 0});
    m.compute();
    EXPECT_EQ(m.out(0), 0x00001122);
    in.set({3, 6, 0x7F});  // both bits: neither read nor write
    m.compute();
    EXPECT_EQ(m.out(0), 0x00001122);
    EXPECT_EQ(m.storage[6], 0x11);
    in.set({2, 0, -1});  // a write leaves output 0 alone
    m.compute();
    EXPECT_EQ(m.out(0), 0x00001122);
    EXPECT_EQ(m.readWord(0), -1);
}

TEST(MemoryTest, AccessesOutsideTheStorageTouchNothing) {
    // A word at 9997 would end at byte 10000, one past the storage, so a partly valid word is
    // refused whole.
    for (std::int32_t address : {-1, -4, 9997, 9999, 10000, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(address);
        Memory m(2, 0, "Dmemory");
        Inputs in;
        in.wire(m);
        m.storage.fill(0xAB);
        in.set({2, address, 0x01020304});
        m.compute();
        for (auto b : m.storage) ASSERT_EQ(b, 0xAB);
        // The 55 shows that a refused read sets output 0 to 0 instead of leaving it.
        m.setOutput(0, 55);
        in.set({1, address, 0});
        m.compute();
        EXPECT_EQ(m.out(0), 0);
    }
    Memory m(2, 0, "Dmemory");
    m.writeWord(9996, 0x0A0B0C0D);  // the last valid word
    EXPECT_EQ(m.storage[9999], 0x0D);
    m.reset();
    EXPECT_EQ(m.storage[9999], 0);
}

TEST(RegisterFileTest, WritesBeforeItReadsAndIgnoresNumbersOutOfRange) {
    RegisterFile rf(2, 0, "ScratchPad");
    Inputs in;
    in.wire(rf);
    rf.storage[6] = 66;
    // Write enable, two numbers to read, the number to write and its value: register 5 reads as 9
    // in the same compute().
    in.set({1, 5, 6, 5, 9, 0});
    rf.compute();
    EXPECT_EQ(rf.out(0), 9);
    EXPECT_EQ(rf.out(1), 66);
    EXPECT_EQ(rf.out(2), 0);
    in.set({1, -1, 512, 512, 7, 3});
    rf.compute();
    EXPECT_EQ(rf.out(0), 0);
    EXPECT_EQ(rf.out(1), 0);
    in.set({0, 5, 6, 5, 100, 0});  // write enable 0
    rf.compute();
    EXPECT_EQ(rf.out(0), 9);
    rf.reset();
    EXPECT_EQ(rf.storage[5], 0);
}

TEST(PipelineRegisterTest, CapturesIntoNextOutputsAndPublishesOnlyOnAnEnabledEdge) {
    PipelineRegister r(1, 0, 3, "IDEX");
    Inputs in;
    in.wire(r);
    std::int32_t enable = 0;
    r.enable = &enable;
    in.set({1, 2, 3, 4});
    r.compute();
    EXPECT_EQ(r.nextOutputs[2], 3);
    EXPECT_EQ(r.nextOutputs[3], 0);  // beyond inputCount
    r.step(1);
    EXPECT_EQ(r.out(0), 0);
    in.set({5, 6, 7});
    r.compute();  // captures on while disabled
    enable = 1;
    // No compute() follows the change of enable, so the 5 and 7 come from the earlier capture.
    r.step(1);
    EXPECT_EQ(r.out(0), 5);
    EXPECT_EQ(r.out(2), 7);

    PcRegister pc(0, 0, "PC");
    EXPECT_EQ(pc.inputCount, 1);
    EXPECT_EQ(pc.clocked, 1);
}

// The kinds that write at the clock edge: an evaluation only reads, and
// the write at the edge says whether the storage changed.
TEST(EdgeWritingKinds, EvaluationsOnlyReadAndTheEdgeWritesWhatTheWritePortHolds) {
    EdgeRegisterFile rf(2, 0, "ScratchPad");
    Inputs in;
    in.wire(rf);
    EXPECT_EQ(rf.edgeInputs, 0b11001u);
    in.set({1, 5, 6, 5, 9, 0});  // enable, read 5 and 6, write 9 into 5
    rf.compute();
    EXPECT_EQ(rf.read(5), 0);
    EXPECT_EQ(rf.out(0), 0);
    EXPECT_TRUE(rf.writeAtEdge());
    EXPECT_FALSE(rf.writeAtEdge());  // the same value again changes nothing
    rf.compute();
    EXPECT_EQ(rf.out(0), 9);
    for (const auto& port : {std::initializer_list<std::int32_t>{0, 5, 6, 5, 7, 0},  // not enabled
                             {1, 5, 6, 512, 7, 0}, {1, 5, 6, -1, 7, 0}}) {       // no such register
        in.set(port);
        EXPECT_FALSE(rf.writeAtEdge());
    }
    EXPECT_EQ(rf.read(5), 9);

    DualPortMemory m(2, 0, "Dmemory");
    in.wire(m);
    EXPECT_EQ(m.edgeInputs, 0b11100u);
    in.set({1, 8, 2, 8, 0x01020304});  // read 8 while the write port writes 8
    m.compute();
    EXPECT_EQ(m.out(0), 0);
    EXPECT_TRUE(m.writeAtEdge());
    EXPECT_FALSE(m.writeAtEdge());
    m.compute();
    EXPECT_EQ(m.out(0), 0x01020304);
    for (const auto& port : {std::initializer_list<std::int32_t>{0, 8, 1, 8, 5},  // a read is no write
                             {0, 8, 2, 9997, 5}}) {                             // outside the storage
        in.set(port);
        EXPECT_FALSE(m.writeAtEdge());
    }
    EXPECT_EQ(m.readWord(8), 0x01020304);
}

}  // namespace
}  // namespace velatrix
