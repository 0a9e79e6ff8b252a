// Hand-encoded programs on the pipelined datapath at 5 ns per cycle.

#include <gtest/gtest.h>

#include <vector>

#include "support/Encode.h"
#include "support/Pipeline.h"

namespace velatrix {
namespace {

using namespace encode;
using testing::PipelineRun;

// With one fetch per cycle the third add reaches execute in cycle 5, when the writer of r2 is in
// memory and the writer of r1 in write-back. Selector value 1 therefore stands for the memory
// stage and 2 for write-back. The one stall comes from the last add, which reads r4 right behind
// its load.
TEST(Programs, ForwardingProgramForwardsStoresLoadsAndStallsOnce) {
    PipelineRun run({ri(ADD, 0, 5, 1), ri(ADD, 0, 7, 2), rr(ADD, 1, 2, 3), st(0, 8, 3), ld(0, 8, 4),
                     ri(ADD, 4, 1, 5)});
    const Component& fwd = run.processor.component(dp::Forwarding);
    run.cycles(5);  // the fifth cycle had the third add in execute
    EXPECT_EQ(fwd.out(1), 2);
    EXPECT_EQ(fwd.out(2), 1);
    run.cycles(1);  // the store in execute
    EXPECT_EQ(fwd.out(2), 1);
    run.cycles(6);
    EXPECT_EQ((std::vector<int>{run.reg(1), run.reg(2), run.reg(3), run.reg(4), run.reg(5)}),
              (std::vector<int>{5, 7, 12, 12, 13}));
    EXPECT_EQ(run.word(8), 12);
    EXPECT_EQ(run.stalls, 1);
    EXPECT_EQ(run.warnings, 0);
}

// A displacement counts words from the address after the branch: 0 + 4 + 2 * 4 = 12.
TEST(Programs, TheInstructionAfterABranchCallOrJmplAlwaysRuns) {
    // 0: ba +2 -> 12; 4: delay slot; 8: skipped; 12: add
    PipelineRun run({branch(BA, 2), ri(ADD, 0, 1, 1), ri(ADD, 0, 1, 2), ri(ADD, 0, 1, 3)});
    run.cycles(10);
    EXPECT_EQ(run.reg(1), 1);
    EXPECT_EQ(run.reg(2), 0);
    EXPECT_EQ(run.reg(3), 1);
}

// The target is 4 + 4 - 4 = 4. The add is fetched in cycles 3, 5, 7 and so on and writes back four
// cycles later, so 12 passes are finished by cycle 30. Each pass needs the sum of the one before,
// which is then still in write-back.
TEST(Programs, ABranchWithDisplacementMinusOneReturnsToItself) {
    PipelineRun run({nop(), branch(BA, -1), ri(ADD, 1, 1, 1)});
    run.cycles(30);  // the branch and its delay slot loop forever
    EXPECT_EQ(run.reg(1), 12);
    EXPECT_TRUE(run.pc() == 4 || run.pc() == 8);
}

TEST(Programs, CallJumpsToAnAbsoluteWordAndLinksItsAddressPlusFour) {
    std::vector<std::uint32_t> program(70, nop());
    program[1] = call(64);           // at 4 -> 256
    program[2] = ri(ADD, 0, 3, 3);   // delay slot
    program[3] = ri(ADD, 0, 9, 9);   // skipped
    program[64] = ri(ADD, 15, 0, 16);
    PipelineRun run(program);
    run.cycles(12);
    EXPECT_EQ(run.reg(15), 8);
    EXPECT_EQ(run.reg(16), 8);
    EXPECT_EQ(run.reg(3), 3);
    EXPECT_EQ(run.reg(9), 0);
}

// The target is needed while jmpl is in decode, so the distance to the writer of r4 decides the
// source: one place ahead it is in execute, two ahead in memory, four ahead already in the
// register file. A load one place ahead has no value yet, which costs a stall.
TEST(Programs, JmplTakesItsTargetFromWhereverTheNewestValueIs) {
    struct Case { const char* what; std::vector<std::uint32_t> setUp; };
    // Every case leaves the target 40 in r4 just before `jmpl %r4, %r5` at 16.
    const Case cases[] = {
        {"register file", {ri(ADD, 0, 40, 4), nop(), nop(), nop()}},
        {"result in execute", {nop(), nop(), nop(), ri(ADD, 0, 40, 4)}},
        {"ALU value in memory", {nop(), nop(), ri(ADD, 0, 40, 4), nop()}},
        {"load in memory, after a stall", {ri(ADD, 0, 40, 1), st(0, 60, 1), nop(), ld(0, 60, 4)}},
        {"result in execute built on a sethi in memory", {nop(), nop(), sethi(0, 4), ri(OR, 4, 40, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint32_t> program = c.setUp;
        program.push_back(jmpl(4, 5));          // 16
        program.push_back(ri(ADD, 0, 1, 6));    // 20: delay slot
        // Six words are in place at this point, so padding to ten puts the next one at address 40,
        // the jump target.
        program.resize(10, nop());
        program.push_back(ri(ADD, 0, 1, 7));    // 40
        program.push_back(ri(ADD, 0, 1, 8));    // 44
        program.resize(12, nop());
        program[8] = ri(ADD, 0, 99, 9);         // 32: skipped
        PipelineRun run(program);
        run.cycles(20);
        EXPECT_EQ(run.reg(5), 20);
        EXPECT_EQ(run.reg(6), 1);
        EXPECT_EQ(run.reg(7), 1);
        EXPECT_EQ(run.reg(8), 1);
        EXPECT_EQ(run.reg(9), 0);
        EXPECT_EQ(run.warnings, 0);
    }
}

TEST(Programs, ALoadFollowedByAReaderOfItsDestinationStallsOneCycle) {
    PipelineRun run({ri(ADD, 0, 21, 1), st(0, 0, 1), ld(0, 0, 2), rr(ADD, 2, 2, 3)});
    run.cycles(4);
    const auto pcBefore = run.pc();
    run.cycles(1);  // the load in execute, its reader in decode
    EXPECT_EQ(run.processor.component(dp::Hazard).out(2), 1);
    EXPECT_EQ(run.pc(), pcBefore);
    // The reader stays in decode while zeros enter the three control slots of IDEX, so an empty
    // step moves on in its place.
    const Component& idex = run.processor.component(run.processor.idexId);
    EXPECT_EQ((std::array{idex.out(0), idex.out(1), idex.out(2)}), (std::array{0, 0, 0}));
    run.cycles(6);
    EXPECT_EQ(run.reg(3), 42);
    EXPECT_EQ(run.stalls, 1);
    // Bits 0..4 of an immediate count too.
    PipelineRun immediate({ld(0, 0, 2), ri(ADD, 7, 2, 3)});
    // The 2 is a constant, but it equals the number of the load's destination, so the add waits
    // one cycle without reading r2.
    immediate.cycles(8);
    EXPECT_EQ(immediate.stalls, 1);
}

// The loaded word is needed only when the store reaches memory, one cycle after the load was
// there, so it can be passed on in time. A base address that came from the load would be needed
// earlier and does stall, as in the last case of the table below.
TEST(Programs, AStoreWritesTheWordLoadedJustBeforeItWithoutAStall) {
    const std::vector<std::uint8_t> data = {0, 0, 0, 99};
    PipelineRun run({ri(ADD, 0, 50, 1), nop(), nop(), nop(), ld(0, 0, 6), st(1, 0, 6)}, 5, data);
    run.cycles(12);
    EXPECT_EQ(run.word(50), 99);
    EXPECT_EQ(run.stalls, 0);
}

TEST(Programs, WindowPointerSlotsStayZero) {
    PipelineRun run({ri(SAVE, 1, 2, 3), ri(ADD, 0, 1, 1), ri(RESTORE, 1, 2, 3)});
    // The slots are read after every cycle because a non-zero value could pass through a register
    // in a single cycle. At the end, r3 would hold 2 or 3 if save or restore wrote the sum of its
    // operands.
    for (int k = 0; k < 8; ++k) {
        run.cycles(1);
        EXPECT_EQ(run.processor.component(dp::IDEX).out(6), 0);
        EXPECT_EQ(run.processor.component(dp::EXMEM).out(4), 0);
        EXPECT_EQ(run.processor.component(dp::MEMWB).out(3), 0);
    }
    EXPECT_EQ(run.reg(3), 0);
}

// The corrected paths: each program computed garbage before.
TEST(Programs, SoundResultsWhereTheDatapathUsedToGoWrong) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> program;
        std::vector<std::uint8_t> data;
        int reg;                  // register to check, or -1
        std::int32_t address;     // data word to check, or -1
        std::int32_t expected;
    };
    // The sethi constant is shifted left by 10, so 1 gives 1024 and OR with 5 makes 1029. In the
    // offset case the 8 equals the number of the register just written, yet the store must write
    // 3, not 7. In the two-store case the first store names r5 but writes no register, so nothing
    // may be forwarded from it.
    const Case cases[] = {
        {"negative immediate", {ri(ADD, 0, 10, 1), ri(ADD, 1, -1, 3)}, {}, 3, -1, 9},
        {"sethi shifts bits 0..21", {sethi(0x3FFFFF, 1)}, {}, 1, -1, static_cast<std::int32_t>(0xFFFFFC00u)},
        {"sethi forwarded from memory", {sethi(1, 1), ri(OR, 1, 5, 1)}, {}, 1, -1, 1029},
        {"sethi forwarded as store data", {sethi(2, 1), st(0, 12, 1)}, {}, -1, 12, 2048},
        {"offset bits that match a writer are not store data",
         {ri(ADD, 0, 3, 4), nop(), nop(), nop(), ri(ADD, 0, 7, 8), st(0, 8, 4)}, {}, -1, 8, 3},
        {"two stores of one register",
         {ri(ADD, 0, 9, 5), nop(), nop(), nop(), st(0, 16, 5), st(0, 20, 5)}, {}, -1, 20, 9},
        {"a store in the delay slot of bne",
         {ri(ADD, 0, 42, 9), nop(), nop(), nop(), ri(SUBCC, 0, 1, 0), branch(BNE, 2), st(0, 12, 9)}, {}, -1, 12, 42},
        {"a store behind a load that stalls it",
         {ri(ADD, 0, 55, 3), nop(), nop(), nop(), ld(0, 0, 2), st(2, 0, 3)}, {0, 0, 0, 40}, -1, 40, 55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineRun run(c.program, 5, c.data);
        // The last instruction leaves the five stages after the program's length plus four cycles;
        // the rest is room for stalls.
        run.cycles(static_cast<int>(c.program.size()) + 8);
        if (c.reg >= 0) {
            EXPECT_EQ(run.reg(c.reg), c.expected);
        }
        if (c.address >= 0) {
            EXPECT_EQ(run.word(c.address), c.expected);
        }
        EXPECT_EQ(run.warnings, 0);
    }
}

}  // namespace
}  // namespace velatrix
