#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;

struct EncodeCase {
    std::string line;
    std::int32_t address;
    std::uint32_t word;
};

class EncodeInstructionTest : public AssemblerTest {
protected:
    void expectEncodings(const std::vector<EncodeCase>& cases) {
        for (const EncodeCase& c : cases) {
            SCOPED_TRACE("line: [" + c.line + "] at " + std::to_string(c.address));
            std::uint32_t word = 0xDEADBEEFu;
            ASSERT_EQ(assembler->EncodeInstruction(c.line, c.address, word), 0);
            EXPECT_EQ(word, c.word) << std::hex << "got 0x" << word << ", want 0x" << c.word;
        }
    }
};

TEST_F(EncodeInstructionTest, EncodesTheReferenceExamples) {
    defineLabels({{"L8", 8}, {"L0", 0}, {"L12", 12}});
    expectEncodings({
        {"add %r1, %r2, %r3", 0, 0x86004002u},
        {"add %r1, %r2, %r3", 4000, 0x86004002u},
        {"add %r1, -1, %r3", 0, 0x86007FFFu},
        {"sub %r5, %r6, %r7", 0, 0x8E214006u},
        {"subcc %r1, 5, %r0", 0, 0x80A06005u},
        {"ld %r1, 8, %r2", 0, 0xC4406008u},
        {"st %r1, 8, %r2", 0, 0xC4206008u},
        {"jmpl %r31, %r0", 0, 0x81C7C000u},
        {"sethi 4, %r1", 0, 0x03000004u},
        {"ba L8", 0, 0x10800001u},
        {"bne L0", 12, 0x12BFFFFCu},
        {"call L12", 0, 0x40000003u},
        {"call L12", 400, 0x40000003u},  // the call displacement is absolute
    });
}

TEST_F(EncodeInstructionTest, EncodesEdgeCasesOfOperands) {
    defineLabels({{"twice", 16}, {"twice", 40}, {"far", 100000000}, {"back", -8}});
    expectEncodings({
        // The number stops at the x.
        {"add %r1, 0x10, %r2", 0, 0x84006000u},
        // simm13 keeps its low 13 bits.
        {"add %r1, 4096, %r2", 0, 0x84007000u},
        {"add %r1, 8192, %r2", 0, 0x84006000u},
        {"add %r1, -4096, %r2", 0, 0x84007000u},
        {"add %r1, 4095, %r2", 0, 0x84006FFFu},
        // Register numbers keep their low 5 bits.
        {"add %r1, %r33, %r2", 0, 0x84004001u},
        {"add %r33, %r2, %r34", 0, 0x84004002u},
        // The register number is not range-checked: %r-5 keeps the low bits 11011.
        {"add %r-5, %r2, %r3", 0, 0x8606C002u},
        // A middle operand of %r-5 is no register; as a number it reads 0.
        {"add %r1, %r-5, %r3", 0, 0x86006000u},
        // An empty middle operand is the immediate 0.
        {"add %r1,,%r3", 0, 0x86006000u},
        {"add %r1, ,%r3", 0, 0x86006000u},
        // %r alone and %r followed by a non-digit are register 0.
        {"add %r, %rx, %r3", 0, 0x86000000u},
        // Operands after the last one used are ignored.
        {"add %r1, %r2, %r3, %r4", 0, 0x86004002u},
        {"jmpl %r31, %r0, %r5", 0, 0x81C7C000u},
        {"ba twice, elsewhere", 0, 0x10800003u},
        // The first label of a name wins, for branches and calls.
        {"be twice", 0, 0x02800003u},
        {"call twice", 0, 0x40000004u},
        // Undefined labels read as address -1.
        {"be nowhere", 0, 0x02BFFFFFu},
        {"call nowhere", 0, 0x40000000u},
        {"call nowhere", 64, 0x40000000u},
        // (-1 - 100 - 4) / 4 rounds toward zero to -26, not down to -27.
        {"bne nowhere", 100, 0x12BFFFE6u},
        {"ba", 8, 0x10BFFFFDu},
        // Displacements that do not fit are cut to the field's width.
        {"ba far", 0, 0x10BD783Fu},
        {"call back", 0, 0x7FFFFFFEu},
        {"call far", 0, 0x417D7840u},
        // sethi takes the value as written, cut to 22 bits.
        {"sethi 4194303, %r31", 0, 0x3F3FFFFFu},
        {"sethi 4194304, %r1", 0, 0x03000000u},
        {"sethi -1, %r1", 0, 0x033FFFFFu},
        {"sethi, %r1", 0, 0x03000000u},
        // Labels, comments and indentation around an instruction.
        {"  \tadd %r1, %r2, %r3 # sum", 0, 0x86004002u},
        {"add  %r1 , %r2 , %r3", 0, 0x86004002u},
    });
}

TEST_F(EncodeInstructionTest, UsesTheProcessorsOwnOperationCodes) {
    // ld, andn and andncc use op3 values of their own; the processor decodes these.
    struct Case {
        std::string mnemonic;
        std::uint32_t op;
        std::uint32_t op3;
    };
    const std::vector<Case> cases = {{"ld", 3, 8}, {"andn", 2, 13}, {"andncc", 2, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mnemonic);
        std::uint32_t word = 0;
        ASSERT_EQ(assembler->EncodeInstruction(c.mnemonic + " %r3, %r4, %r5", 0, word), 0);
        EXPECT_EQ(word >> 30, c.op);
        EXPECT_EQ((word >> 19) & 0x3Fu, c.op3);
        EXPECT_EQ((word >> 25) & 0x1Fu, 5u);
        EXPECT_EQ((word >> 14) & 0x1Fu, 3u);
        EXPECT_EQ(word & 0x3FFFu, 4u);  // i = 0, rs2 = 4
        ASSERT_EQ(assembler->EncodeInstruction(c.mnemonic + " %r3, -2, %r5", 0, word), 0);
        EXPECT_EQ((word >> 19) & 0x3Fu, c.op3);
        EXPECT_EQ(word & 0x3FFFu, 0x3FFEu);  // i = 1, simm13 = -2
    }
}

TEST_F(EncodeInstructionTest, RejectsUnknownMnemonicsWithoutTouchingTheWord) {
    const std::vector<std::string> lines = {
        "ADD %r1, %r2, %r3", "Add %r1, %r2, %r3", "nop", "mov %r1, %r2", "cmp %r1, %r2", "ret", "set 5, %r1",
        "bg L", "addx %r1, %r2, %r3", "", "   ", "# only a comment", "x: add %r1, %r2, %r3", ".org",
        "add\t%r1, %r2, %r3", "01000000000000000000000000000011",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE("line: [" + line + "]");
        std::uint32_t word = 0xDEADBEEFu;
        EXPECT_EQ(assembler->EncodeInstruction(line, 0, word), -1);
        EXPECT_EQ(word, 0xDEADBEEFu);
    }
}

TEST_F(EncodeInstructionTest, RejectsMissingRegisterOperandsAndLeavesZero) {
    const std::vector<std::string> lines = {
        "ld [%r1+8], %r2",    "add %r1, %r2",        "add %r1, %r2,",      "add",
        "add 1, %r2, %r3",    "add %r1, %r2, 3",     "add %g1, %g2, %g3",  "st %r1, 8",
        "sethi 4",            "sethi 4, r1",         "sethi %r1, 4",       "jmpl %r31",
        "jmpl x, %r0",        "jmpl %r31, 0",        "save",               "add %r-1, %r2, %r3",
        "add %r1, %r2, %r4294967295",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE("line: [" + line + "]");
        std::uint32_t word = 0xDEADBEEFu;
        EXPECT_EQ(assembler->EncodeInstruction(line, 0, word), -1);
        EXPECT_EQ(word, 0u);
    }
}

TEST(InsertField, OrsTheLowBitsOfTheValueIntoTheField) {
    struct Case {
        std::uint32_t before;
        std::int32_t value;
        int lo;
        int hi;
        std::uint32_t after;
    };
    const std::vector<Case> cases = {
        {0u, 1, 13, 13, 0x00002000u},
        {0u, -1, 0, 12, 0x00001FFFu},
        {0u, -4, 0, 21, 0x003FFFFCu},
        {0u, 5, 30, 31, 0x40000000u},
        {0u, -1, 0, 31, 0xFFFFFFFFu},
        {0u, 37, 19, 24, 0x01280000u},
        {0u, 33, 25, 29, 0x02000000u},
        {0x80000000u, 3, 0, 1, 0x80000003u},
        // The field is ORed, not replaced.
        {0x00000005u, 2, 0, 2, 0x00000007u},
        // Ranges outside the word leave it alone.
        {0x1234u, 7, -1, 3, 0x1234u},
        {0x1234u, 7, 5, 32, 0x1234u},
        {0x1234u, 7, 6, 5, 0x1234u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + " into bits " + std::to_string(c.lo) + ".." +
                     std::to_string(c.hi));
        std::uint32_t word = c.before;
        Assembler::InsertField(word, c.value, c.lo, c.hi);
        EXPECT_EQ(word, c.after);
    }
}

TEST_F(AssemblerTest, LabelAddressFindsTheFirstExactMatchWithinTheCount) {
    defineLabels({{"a", 4}, {"b", 8}, {"a", 12}, {"B", 16}});
    EXPECT_EQ(assembler->LabelAddress("a"), 4);
    EXPECT_EQ(assembler->LabelAddress("b"), 8);
    EXPECT_EQ(assembler->LabelAddress("B"), 16);
    EXPECT_EQ(assembler->LabelAddress("A"), -1);
    EXPECT_EQ(assembler->LabelAddress("a "), -1);
    EXPECT_EQ(assembler->LabelAddress(""), -1);
    // Entries beyond the count are not searched.
    assembler->m_labelCount = 1;
    EXPECT_EQ(assembler->LabelAddress("b"), -1);
    // A count out of range is held to the table.
    assembler->m_labelCount = 100000;
    EXPECT_EQ(assembler->LabelAddress("not there"), -1);
    assembler->m_labelCount = -3;
    EXPECT_EQ(assembler->LabelAddress("a"), -1);
}

}  // namespace
}  // namespace velatrix
