/*
 * Checks the units that steer the pipeline: instruction decoding, branch decisions, load stalls
 * and forwarding. Hand-written tables fix the expected outputs for chosen cases. For the control
 * and branch units, further tests sweep the input fields and compare compute() with the plain
 * decoding functions decodeInstruction() and conditionHolds(). Instruction words come from the
 * encode helpers, and control words are packed by control::word().
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>

#include "Harness.h"
#include "components/BranchUnit.h"
#include "components/ControlUnit.h"
#include "components/ForwardingUnit.h"
#include "components/HazardUnit.h"
#include "support/Encode.h"

namespace velatrix {
namespace {

using namespace encode;
using testing::Inputs;

constexpr std::int32_t W(std::int32_t wb, std::int32_t mem, std::int32_t ex) { return control::word(wb, mem, ex); }

TEST(ControlUnitTest, DecodesEachInstructionClass) {
    struct Case { const char* what; std::uint32_t word; std::int32_t taken, control, nextPc, call, store; };
    // The ex values are sums: addcc with an immediate gives 82 = 64 + 16 + 2, where 2 is the ALU's
    // add, 16 asks for flags and 64 goes with the immediate operand. Destination r0 drops the
    // register write, so a load's wb falls from 3 to 2. nextPc is 1 for a taken branch and 2 for
    // call and jmpl.
    const Case cases[] = {
        {"all-zero word", 0, 0, 0, 0, 0, 0},
        {"add r3", rr(ADD, 1, 2, 3), 0, W(1, 0, 2), 0, 0, 0},
        {"add r0", rr(ADD, 1, 2, 0), 0, W(0, 0, 2), 0, 0, 0},
        {"addcc imm r5", ri(ADDCC, 1, 3, 5), 0, W(1, 0, 82), 0, 0, 0},
        {"ld r4", ld(1, 8, 4), 0, W(3, 1, 66), 0, 0, 0},
        {"ld r0", ld(1, 8, 0), 0, W(2, 1, 66), 0, 0, 0},
        {"st", st(1, 8, 4), 0, W(0, 2, 66), 0, 0, 1},
        {"call", call(64), 0, W(1, 0, 32), 2, 1, 0},
        {"jmpl r0", jmpl(31, 0), 0, 32, 2, 0, 0},
        {"jmpl r7", jmpl(31, 7), 0, W(1, 0, 32), 2, 0, 0},
        {"save", ri(SAVE, 1, 2, 3), 0, 0, 0, 0, 0},
        {"restore", rr(RESTORE, 1, 2, 3), 0, 0, 0, 0, 0},
        {"sethi r1", sethi(4, 1), 0, W(1, 4, 0), 0, 0, 0},
        {"sethi r0", sethi(4, 0), 0, W(0, 4, 0), 0, 0, 0},
        {"be taken", branch(BE, 3), 1, 0, 1, 0, 0},
        {"be not taken", branch(BE, 3), 0, 0, 0, 0, 0},
        {"taken flag on a non-branch", rr(ADD, 1, 2, 3), 1, W(1, 0, 2), 0, 0, 0},
        {"xor decodes as and", rr(XOR, 1, 2, 3), 0, W(1, 0, 0), 0, 0, 0},
        {"orn decodes as nor", rr(ORN, 1, 2, 3), 0, W(1, 0, 9), 0, 0, 0},
        {"andncc as nand + cc", rr(ANDNCC, 1, 2, 3), 0, W(1, 0, 8 + 16), 0, 0, 0},
        {"sll", ri(SLL, 1, 2, 3), 0, W(1, 0, 6 + 64), 0, 0, 0},
        {"srl", rr(SRL, 1, 2, 3), 0, W(1, 0, 7), 0, 0, 0},
        {"sra decodes as and", rr(SRA, 1, 2, 3), 0, W(1, 0, 0), 0, 0, 0},
        {"smul", rr(SMUL, 1, 2, 3), 0, W(1, 0, 4), 0, 0, 0},
        {"sdivcc", rr(SDIVCC, 1, 2, 3), 0, W(1, 0, 5 + 16), 0, 0, 0},
        {"ldub has no effect", (3u << 30) | (1u << 19) | (4u << 25), 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlUnit cu(1, 0, "ControlUnit");
        Inputs in;
        in.wire(cu);
        in.set({static_cast<std::int32_t>(c.word), c.taken});
        // Filling the outputs with 77 exposes one that compute() forgets to write; even output 14
        // must come back as 0.
        cu.outputs.fill(77);
        cu.compute();
        EXPECT_EQ(cu.out(0), c.control);
        EXPECT_EQ(cu.out(1), c.nextPc);
        EXPECT_EQ(cu.out(2), c.call);
        EXPECT_EQ(cu.out(3), c.store);
        EXPECT_EQ(cu.out(14), 0);
    }
}

// The unit evaluates through a table made from the decoder; every
// combination of the fields the decoder reads, with the other bits random,
// must give what decodeInstruction() gives.
TEST(ControlUnitTest, EvaluationAgreesWithTheDecoderForEveryField) {
    // One unit serves all 4 * 64 * 32 * 2 = 16384 field combinations, so a result left over from
    // an earlier word would show up as a mismatch.
    ControlUnit cu(1, 0, "ControlUnit");
    Inputs in;
    in.wire(cu);
    // The fixed seed yields the same words on each run, so a failure can be repeated.
    std::mt19937 rng(22);
    for (std::uint32_t op = 0; op < 4; ++op) {
        for (std::uint32_t op3 = 0; op3 < 64; ++op3) {
            for (std::uint32_t rd = 0; rd < 32; ++rd) {
                for (std::uint32_t i = 0; i < 2; ++i) {
                    const std::uint32_t fields = op << 30 | rd << 25 | op3 << 19 | i << 13;
                    // The fields take bits 19 to 31 and bit 13. The mask keeps the random bits to
                    // the rest, so the OR below cannot alter a field.
                    const std::uint32_t others = static_cast<std::uint32_t>(rng()) & ((1u << 19) - 1) & ~(1u << 13);
                    const std::uint32_t word = fields | others;
                    // Any nonzero value means taken; -1 and INT32_MIN catch a test for exactly 1,
                    // and INT32_MIN also one that looks at the lowest bit only.
                    for (std::int32_t taken : {0, 1, -1, INT32_MIN}) {
                        in.set({static_cast<std::int32_t>(word), taken});
                        cu.compute();
                        const Decoded d = decodeInstruction(word, taken != 0);
                        // ASSERT stops at the first mismatch, which keeps a faulty table from
                        // printing thousands of failures.
                        ASSERT_EQ((std::array{cu.out(0), cu.out(1), cu.out(2), cu.out(3)}),
                                  (std::array{control::word(d.wb, d.mem, d.ex), d.nextPc, d.callFlag, d.storeFlag}))
                            << std::hex << "word 0x" << word << ", branch condition " << taken;
                    }
                }
            }
        }
    }
}

TEST(BranchUnitTest, TestsOnlyZeroAndNegative) {
    struct Case { std::uint32_t cond; std::int32_t icc; std::int32_t taken; };
    // Code bit 4 is Z and bit 8 is N. Conditions that depend on carry or overflow give 0 whatever
    // the codes are, and so does BLE, even with Z and N both set.
    const Case cases[] = {
        {BE, 4, 1}, {BE, 8, 0}, {BNE, 4, 0}, {BNE, 0, 1}, {BNEG, 8, 1}, {BNEG, 4, 0}, {BA, 0, 1},
        {BLE, 4, 0}, {BLE, 8, 0}, {BLE, 12, 0}, {BCS, 15, 0}, {BVS, 15, 0}, {BCC, 0, 0}, {BVC, 0, 0}, {0, 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cond);
        BranchUnit bu(1, 0, "Branch Unit");
        Inputs in;
        in.wire(bu);
        in.set({static_cast<std::int32_t>(branch(c.cond, 5)), c.icc});
        bu.compute();
        EXPECT_EQ(bu.out(0), c.taken);
    }
}

// The unit evaluates through a table made from conditionHolds(); every
// condition with every code word, the bits other than N and Z set or not,
// must give what conditionHolds() gives.
TEST(BranchUnitTest, EvaluationAgreesWithConditionHoldsForEveryConditionAndCode) {
    BranchUnit bu(1, 0, "Branch Unit");
    Inputs in;
    in.wire(bu);
    for (std::uint32_t cond = 0; cond < 16; ++cond) {
        // -1, -5, -9 and -13 run through the four settings of N and Z with all other bits set: -5
        // clears only Z, -9 only N, -13 both.
        for (std::int32_t icc : {0, 4, 8, 12, 1, 2, 3, 15, 16, 0x7FFFFFF3, -1, -5, -9, -13, INT32_MIN, INT32_MIN | 4}) {
            // 0xE1FFFFFF has zeros in bits 25 to 28 alone, the place of the condition, so the OR
            // puts cond there unchanged.
            const std::uint32_t word = 0xE1FFFFFFu | cond << 25;  // every other bit set
            in.set({static_cast<std::int32_t>(word), icc});
            bu.compute();
            EXPECT_EQ(bu.out(0), BranchUnit::conditionHolds(static_cast<std::int32_t>(cond), icc) ? 1 : 0)
                << "cond " << cond << ", codes " << icc;
            in.set({static_cast<std::int32_t>(cond << 25), icc});  // every other bit clear
            bu.compute();
            EXPECT_EQ(bu.out(0), BranchUnit::conditionHolds(static_cast<std::int32_t>(cond), icc) ? 1 : 0)
                << "cond " << cond << ", codes " << icc;
        }
    }
}

TEST(HazardUnitTest, StallsOnlyForALoadWhoseDestinationIsReadInDecode) {
    HazardUnit hu(1, 0, "Hazard Unit");
    // Output 0 is the PC's enable in the datapath, so it must be 1 before the first compute() or
    // the PC would be held.
    EXPECT_EQ(hu.out(0), 1);  // no-stall from construction
    Inputs in;
    in.wire(hu);
    // Input 0 says that a load is in execute, input 1 is its destination, and inputs 2 and 3 are
    // the registers read in decode. The match on 3 drops outputs 0 and 1 to 0 and raises output 2.
    in.set({1, 3, 3, 9});
    hu.compute();
    EXPECT_EQ((std::array{hu.out(0), hu.out(1), hu.out(2)}), (std::array{0, 0, 1}));
    in.set({1, 0, 0, 9});  // register 0 is not excluded
    hu.compute();
    EXPECT_EQ(hu.out(2), 1);
    // All three numbers match, but without a load there is no stall.
    in.set({0, 3, 3, 3});
    hu.compute();
    EXPECT_EQ((std::array{hu.out(0), hu.out(1), hu.out(2)}), (std::array{1, 1, 0}));
    // Zeros differ from the no-stall values in outputs 0 and 1, so reset() has to restore them
    // itself.
    hu.outputs.fill(0);
    hu.reset();
    EXPECT_EQ((std::array{hu.out(0), hu.out(1), hu.out(2)}), (std::array{1, 1, 0}));
}

// Named inputs of the forwarding unit.
struct Stages {
    // The ending of each name is the stage the value belongs to. Rows below use designated
    // initializers, which must follow the order of declaration, so moving a field can stop them
    // compiling.
    std::int32_t rs1Ex = 0, rs2Ex = 0, rs1Id = 0;
    std::int32_t wbWb = 0, rdMem = 0, memMem = 0, rdWb = 0, wbMem = 0, wbEx = 0, rdEx = 0, memEx = 0;
};

std::array<std::int32_t, 4> forward(const Stages& s) {
    ForwardingUnit fu(0, 0, "ForwardingUnit");
    Inputs in;
    in.wire(fu);
    // This order is the unit's input order, slots 0 to 10, and differs from the order of the
    // fields. A swap here would feed values to the wrong comparison without any compile error.
    in.set({s.rs1Ex, s.rs2Ex, s.rs1Id, s.wbWb, s.rdMem, s.memMem, s.rdWb, s.wbMem, s.wbEx, s.rdEx, s.memEx});
    fu.compute();
    return {fu.out(0), fu.out(1), fu.out(2), fu.out(3)};
}

TEST(ForwardingUnitTest, SelectsTheNewestWriterOfEachOperand) {
    using A = std::array<std::int32_t, 4>;
    // A load sets both write-back bits, an ALU result only kRegWrite; the unit tells the two apart
    // by this.
    constexpr std::int32_t RW = control::kRegWrite, LOAD_WB = control::kRegWrite | control::kMemToReg;
    constexpr std::int32_t READ = control::kMemRead, WRITE = control::kMemWrite;
    struct Case { const char* what; Stages s; A expected; };
    // Outputs are the jmpl select, the selects for rs1 and for rs2 or store data, and the select
    // for a store in memory. For the operands 1 takes the value from memory and 2 from write-back.
    // For jmpl 1 is execute, 2 an ALU result in memory and 3 a load in memory. In the destination
    // 0 row rs1Id is 0 by default and equals rdMem, which is why the jmpl select is 2.
    const Case cases[] = {
        {"nothing to forward", {.rs1Ex = 1, .rs2Ex = 2}, {0, 0, 0, 0}},
        {"memory and write-back both write r7: memory wins",
         {.rs1Ex = 7, .wbWb = RW, .rdMem = 7, .rdWb = 7, .wbMem = RW}, {0, 1, 0, 0}},
        {"write-back to rs2", {.rs1Ex = 1, .rs2Ex = 4, .wbWb = RW, .rdWb = 4}, {0, 0, 2, 0}},
        {"destination 0 never forwards to the operands (the jmpl select has no such exception)",
         {.rs1Ex = 0, .rs2Ex = 0, .wbWb = RW, .rdMem = 0, .rdWb = 0, .wbMem = RW}, {2, 0, 0, 0}},
        {"jmpl rs1 from execute", {.rs1Id = 5, .wbEx = RW, .rdEx = 5}, {1, 0, 0, 0}},
        {"jmpl rs1 from a load in memory", {.rs1Id = 5, .rdMem = 5, .memMem = READ, .wbMem = LOAD_WB}, {3, 0, 0, 0}},
        {"jmpl rs1 from an ALU result in memory", {.rs1Id = 5, .rdMem = 5, .wbMem = RW}, {2, 0, 0, 0}},
        {"store data is the store's rd", {.rs2Ex = 8, .rdMem = 3, .wbMem = RW, .rdEx = 3, .memEx = WRITE},
         {0, 0, 1, 0}},
        {"a writer of the offset's low bits is not the store's data",
         {.rs2Ex = 8, .rdMem = 8, .wbMem = RW, .rdEx = 4, .memEx = WRITE}, {0, 0, 0, 0}},
        {"a store in memory does not feed the next store's data",
         {.rs2Ex = 8, .rdMem = 9, .wbMem = 0, .rdEx = 9, .memEx = WRITE}, {0, 0, 0, 0}},
        {"a load in write-back feeds the store in memory",
         {.wbWb = LOAD_WB, .rdMem = 6, .memMem = WRITE, .rdWb = 6}, {0, 0, 0, 1}},
        {"a non-load in write-back does not", {.wbWb = RW, .rdMem = 6, .memMem = WRITE, .rdWb = 6}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(forward(c.s), c.expected);
    }
}

}  // namespace
}  // namespace velatrix
