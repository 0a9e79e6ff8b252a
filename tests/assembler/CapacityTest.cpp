// The image holds 200 labels, 16000 instruction words and 32000 data bytes.
// An assembly that needs more fails at the line that asks for it: "Error !!"
// is shown once, Assemble answers that line's number, nothing is written
// outside the image, and the counts stay as they stood before that line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;

// Builds the source from lines collected at run time, in loops, so lines[k] is source line k + 1.
// CR LF stands only between lines, so no empty line is added at the end.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k != 0) {
            text += "\r\n";
        }
        text += lines[k];
    }
    return text;
}

// A name and a number, as in "l17". (Built by appending: GCC 12 warns
// wrongly about a literal + std::to_string at -O3.)
std::string Numbered(std::string_view prefix, int k, std::string_view suffix = "") {
    std::string name(prefix);
    name += std::to_string(k);
    name += suffix;
    return name;
}

TEST_F(AssemblerTest, TheTwoHundredAndFirstLabelFailsAtItsLine) {
    std::vector<std::string> lines = {".org", "add %r1, %r2, %r3"};
    for (int k = 0; k < 200; ++k) {
        lines.push_back(Numbered("l", k, ":"));
    }
    ASSERT_EQ(assemble(JoinLines(lines)), 0);
    EXPECT_EQ(assembler->m_labelCount, 200);
    EXPECT_EQ(assembler->LabelAddress("l199"), 4);
    EXPECT_TRUE(messages.empty());

    lines.push_back("add %r1, %r2, %r3");
    lines.push_back("one_too_many: add %r1, %r2, %r3");  // line 204
    lines.push_back("more:");
    EXPECT_EQ(assemble(JoinLines(lines)), 204);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_labelCount, 200);
    // LabelAddress answers -1 for a name that is not in the table. The label was refused, and the
    // add behind it on the same line is not counted either.
    EXPECT_EQ(assembler->LabelAddress("one_too_many"), -1);
    // The lines before the failing one are assembled as usual.
    EXPECT_EQ(assembler->m_instructionCount, 2);
    EXPECT_EQ(assembler->m_code[1], 0x86004002u);
}

TEST_F(AssemblerTest, ThousandsOfLabelsStopAtTheTableSize) {
    std::vector<std::string> lines;
    for (int k = 0; k < 5000; ++k) {
        lines.push_back(Numbered("a", k, ": ") + Numbered("b", k, ":"));
    }
    // Line 101 holds labels 201 and 202.
    EXPECT_EQ(assemble(JoinLines(lines)), 101);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_labelCount, 200);
    EXPECT_EQ(assembler->m_labelNames[199], "b99");
}

TEST_F(AssemblerTest, The16001stInstructionFailsAtItsLine) {
    std::vector<std::string> lines = {".org"};
    for (int k = 0; k < Assembler::kMaxInstructions - 1; ++k) {
        lines.push_back("add %r1, %r2, %r3");
    }
    lines.push_back("last: sub %r5, %r6, %r7");
    lines.push_back("ba last");
    // Line 16002 holds the 16001st instruction.
    EXPECT_EQ(assemble(JoinLines(lines)), 16002);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_instructionCount, Assembler::kMaxInstructions);
    EXPECT_EQ(assembler->m_code[15999], 0x8E214006u);
    EXPECT_EQ(assembler->LabelAddress("last"), 4 * 15999);

    // assemble clears the assembler but not the recorded messages, so the error of the first run
    // has to go before the second. Without the ba the code section is exactly full, which is no
    // error.
    messages.clear();
    lines.pop_back();
    EXPECT_EQ(assemble(JoinLines(lines)), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(assembler->m_instructionCount, Assembler::kMaxInstructions);
}

TEST_F(AssemblerTest, AnEarlierEncodingErrorIsReportedBeforeACapacityFailure) {
    std::vector<std::string> lines = {"x: .space 32000", ".org", "add %r1, %r2, %r3", "bogus", ".data", ".word 1"};
    EXPECT_EQ(assemble(JoinLines(lines)), 4);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_dataSize, 32000);
    EXPECT_EQ(assembler->m_instructionCount, 2);
}

TEST_F(AssemblerTest, LinesAfterACapacityFailureAreNotEncoded) {
    const std::vector<std::string> lines = {".org", "add %r1, %r2, %r3", ".data", ".space 40000", ".org", "bogus"};
    EXPECT_EQ(assemble(JoinLines(lines)), 4);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_instructionCount, 1);
    EXPECT_EQ(assembler->m_code[0], 0x86004002u);
}

TEST_F(AssemblerTest, DataPastTheImageFailsWithoutWriting) {
    struct Case {
        std::vector<std::string> lines;
        std::int32_t failingLine;
        std::int32_t dataSize;
    };
    // A failingLine of 0 means success. The size is judged after the directive: 5 - 5 = 0 is
    // accepted, one less is not, and 10 + 2147483647 must fail although the sum does not fit 32
    // bits. In the last case the directives after .org leave the data size at 0.
    const std::vector<Case> cases = {
        {{".space 32000"}, 0, 32000},
        {{".space 31996", ".word -1"}, 0, 32000},
        {{".space 31998", ".asciiz \"a\""}, 0, 32000},
        {{".space 32000", ".word 1"}, 2, 32000},
        {{".space 31997", "x: .word 1", "y:"}, 2, 31997},
        {{".space 31999", ".ascii \"ab\""}, 2, 31999},
        {{".space 31999", ".asciiz \"a\""}, 2, 31999},
        {{".space 32000", ".asciiz \"\""}, 2, 32000},
        {{".space 32000", ".ascii \"\"", ".space 0", ".ascii \"x\""}, 4, 32000},
        {{".space 32001"}, 1, 0},
        {{".space -1"}, 1, 0},
        {{".space 5", ".space -5", ".space -1"}, 3, 0},
        {{".space 10", ".space 2147483647"}, 2, 10},
        {{".space 10", ".space -2147483648"}, 2, 10},
        {{".space 4294967295"}, 1, 0},  // reads as -1
        {{".space 4294967296", ".word 3"}, 0, 4},  // reads as 0
        {{".space 99999999999999999999999"}, 1, 0},
        {{".org", ".space -5", ".word 1", ".data", ".space 99999"}, 5, 0},
    };
    for (const Case& c : cases) {
        const std::string text = JoinLines(c.lines);
        SCOPED_TRACE(text);
        messages.clear();
        // The fill comes before assemble, which starts with Clear, so the pattern check below also
        // relies on Clear leaving these bytes alone.
        assembler->m_data.fill(0xAA);
        EXPECT_EQ(assemble(text), c.failingLine);
        EXPECT_EQ(messages.size(), c.failingLine == 0 ? 0u : 1u);
        EXPECT_EQ(assembler->m_dataSize, c.dataSize);
        // Nothing is written from the failing directive on.
        for (std::int32_t k = c.dataSize; k < Assembler::kMaxDataBytes; ++k) {
            // ASSERT ends the test at the first wrong byte; EXPECT could report up to 32000 of
            // them.
            ASSERT_EQ(assembler->m_data[static_cast<std::size_t>(k)], 0xAA) << "byte " << k;
        }
    }
}

TEST_F(AssemblerTest, AFailingDataLineKeepsItsLabelAndTheLabelsBefore) {
    EXPECT_EQ(assemble(JoinLines({"a: .space 31999", "b: .word 1", "c: .word 2"})), 2);
    EXPECT_EQ(assembler->m_labelCount, 2);
    EXPECT_EQ(assembler->LabelAddress("a"), 0);
    EXPECT_EQ(assembler->LabelAddress("b"), 31999);
    EXPECT_EQ(assembler->LabelAddress("c"), -1);
}

}  // namespace
}  // namespace velatrix
