// Why an assembly failed, and the warnings for what it accepts but finds
// suspect: the failing line and "Error !!" stay as they were, the reason is
// one sentence beside them, and a warning changes no word of the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;
using testing_support::Lines;

// A failed run is checked through three channels: the value assemble returns, the text sent to the
// message service and the report. The comparison with a one-element vector also proves that the
// reason itself does not go out as a second message.
TEST_F(AssemblerTest, EachFailureSaysWhy) {
    struct Case {
        std::string source;
        // Lines count from 1, since a result of 0 means success. The same number is expected from
        // assemble and in the report.
        std::int32_t line;
        AssemblyReport::Failure failure;
        std::string reason;  // a part of the reason
    };
    const Case cases[] = {
        {Lines({".org", "mov %r1, %r2"}), 2, AssemblyReport::Failure::Line, "write add %r0, %r1, %r2"},
        {Lines({".org", "nop"}), 2, AssemblyReport::Failure::Line, "add %r0, %r0, %r0"},
        {Lines({".org", "ADD %r1, %r2, %r3"}), 2, AssemblyReport::Failure::Line, "lower case, \"add\""},
        {Lines({".org", "sbu %r1, %r2, %r3"}), 2, AssemblyReport::Failure::Line, "did you mean \"sub\"?"},
        {Lines({".org", "frobnicate %r1"}), 2, AssemblyReport::Failure::Line,
         "\"frobnicate\" is not an instruction of this processor"},
        {Lines({".org", "add %r1, %r2"}), 2, AssemblyReport::Failure::Line,
         "\"add\" takes 3 operands (%rS1, %rS2 or a number, %rD), and this line has 2"},
        {Lines({".org", "jmpl %r1"}), 2, AssemblyReport::Failure::Line, "\"jmpl\" takes 2 operands"},
        {Lines({".org", "add r1, %r2, %r3"}), 2, AssemblyReport::Failure::Line,
         "the first operand of \"add\" must be a register, %r0 to %r31, not \"r1\""},
        {Lines({".org", "sethi 5, g1"}), 2, AssemblyReport::Failure::Line, "the second operand of \"sethi\""},
        {Lines({".data", ".space -4"}), 2, AssemblyReport::Failure::Limit, ".space -4 at data address 0 is out of range"},
        {Lines({".data", ".space 32001"}), 2, AssemblyReport::Failure::Limit, "bytes 0 to 32000"},
        {Lines({".data", ".space 31998", ".word 1"}), 3, AssemblyReport::Failure::Limit,
         "the data is full: it holds 32000 bytes, and 31998 are used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The fixture's assemble clears the assembler but not this vector, so without this step
        // the second case would find two "Error !!" entries.
        messages.clear();
        EXPECT_EQ(assemble(c.source), c.line);
        EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
        const AssemblyReport& report = assembler->report();
        EXPECT_EQ(report.failure, c.failure);
        EXPECT_EQ(report.line, c.line);
        // A substring search leaves the wording around the tested part free to change; on a
        // mismatch the full reason is printed.
        EXPECT_NE(report.reason.find(c.reason), std::string::npos) << report.reason;
    }
}

// A full label table or instruction memory names its limit.
TEST_F(AssemblerTest, AFullTableOrImageNamesItsLimit) {
    std::string labels = ".org\r\n";
    for (int k = 0; k < 201; ++k) labels += "l" + std::to_string(k) + ": add %r0, %r0, %r0\r\n";
    EXPECT_EQ(assemble(labels), 202);
    EXPECT_EQ(assembler->report().failure, AssemblyReport::Failure::Limit);
    EXPECT_EQ(assembler->report().reason,
              "the label table is full: a program has at most 200 labels, and \"l200\" would be one more");

    std::string code = ".org\r\n";
    for (int k = 0; k < 16001; ++k) code += "add %r0, %r0, %r0\r\n";
    EXPECT_EQ(assemble(code), 16002);
    EXPECT_EQ(assembler->report().failure, AssemblyReport::Failure::Limit);
    EXPECT_EQ(assembler->report().reason, "the program is too long: instruction memory holds 16000 instructions");
}

TEST_F(AssemblerTest, SuspectInputIsAcceptedAsBeforeWithAWarning) {
    // A line of 0 is expected where the warning concerns the whole program and not one line.
    struct Case {
        std::string source;
        std::int32_t line;
        std::string warning;  // a part of the only warning
    };
    // A case must raise exactly one warning, which is why the .data cases about something else
    // still end with .org and an instruction: without them the warning about a missing program
    // would come on top. The field values come from dropping high bits: 5000 - 8192 = -3192 in 13
    // bits, and 4194304 is 2^22, one more than 22 bits can hold.
    const Case cases[] = {
        {Lines({".org", "ba nowhere", "add %r0, %r0, %r0"}), 2, "no label \"nowhere\" is defined"},
        {Lines({".org", "call"}), 2, "\"call\" names no label"},
        {Lines({".org", "add %r0, 0x10, %r1"}), 2, "\"0x10\" reads as 0: numbers are decimal here"},
        {Lines({".data", "x: .word 0x20", ".org", "add %r0, 1, %r1"}), 2, "\"0x20\" reads as 0"},
        {Lines({".org", "add %r32, 1, %r1"}), 2, "\"%r32\" is not a register (%r0 to %r31): it is encoded as %r0"},
        {Lines({".org", "add %r1, %r33, %r1"}), 2, "\"%r33\" is not a register"},
        {Lines({".org", "add %r0, 5000, %r1"}), 2,
         "5000 does not fit the 13-bit number field (-4096 to 4095): it holds -3192"},
        {Lines({".org", "sethi 4194304, %r1"}), 2, "4194304 does not fit the 22-bit number field"},
        {Lines({".org", "add %r1, %r2, %r3, %r4"}), 2, "\"%r4\" and any after it are ignored"},
        {Lines({".data", "s: .asciiz \"" + std::string(300, 'a') + "\"", ".org", "add %r0, 1, %r1"}), 2,
         "the line is longer than 255 characters: the rest of it is not read"},
        {Lines({".data", "x: .word 5"}), 0, "there is no \".org\", so the program has no instructions"},
        {Lines({".org"}), 0, "the program has no instructions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 80));
        messages.clear();
        EXPECT_EQ(assemble(c.source), 0);
        EXPECT_TRUE(messages.empty());
        const AssemblyReport& report = assembler->report();
        // This must stop the test, not just record a failure, because the next lines read element
        // 0.
        ASSERT_EQ(report.warnings.size(), 1u);
        EXPECT_EQ(report.warnings[0].line, c.line);
        EXPECT_NE(report.warnings[0].text.find(c.warning), std::string::npos) << report.warnings[0].text;
    }
    // The words are those of today: 0x10 reads as 0, %r32 as %r0.
    ASSERT_EQ(assemble(Lines({".org", "add %r32, 0x10, %r1"})), 0);
    // Copied out because the next assemble clears the image and writes its own first word to the
    // same place.
    const std::uint32_t word = assembler->m_code[0];
    ASSERT_EQ(assemble(Lines({".org", "add %r0, 0, %r1"})), 0);
    EXPECT_EQ(word, assembler->m_code[0]);
    // The report covers the latest run alone: the warnings of the %r32 source must be gone.
    EXPECT_TRUE(assembler->report().warnings.empty());
}

TEST_F(AssemblerTest, WarningsAreBoundedAndTheSummaryCountsTheImage) {
    std::string source = ".org\r\n";
    // Each of the 150 lines raises one warning. Those beyond kMaxWarnings are not stored but
    // counted, so stored and left out add up to 150.
    for (int k = 0; k < 150; ++k) source += "add %r0, 0x1, %r1\r\n";
    ASSERT_EQ(assemble(source), 0);
    EXPECT_EQ(assembler->report().warnings.size(), AssemblyReport::kMaxWarnings);
    EXPECT_EQ(assembler->report().warningsLeftOut, 150 - AssemblyReport::kMaxWarnings);

    // The string takes 4 data bytes: three characters and the terminating zero.
    ASSERT_EQ(assemble(Lines({".data", "s: .asciiz \"abc\"", ".org", "add %r0, 1, %r1", "add %r0, 2, %r2"})), 0);
    EXPECT_EQ(AssemblySummary(*assembler), "Assembled: 2 instructions, 4 data bytes");
    // One instruction and one byte check the singular forms; the status is the summary plus a full
    // stop.
    ASSERT_EQ(assemble(Lines({".data", ".space 1", ".org", "add %r0, 1, %r1"})), 0);
    EXPECT_EQ(AssemblySummary(*assembler), "Assembled: 1 instruction, 1 data byte");
    EXPECT_EQ(AssemblyStatus(*assembler), "Assembled: 1 instruction, 1 data byte.");
    ASSERT_EQ(assemble(Lines({".org", "add %r0, 0x1, %r1", "ba nowhere"})), 0);
    EXPECT_EQ(AssemblyStatus(*assembler),
              "Assembled: 2 instructions, 0 data bytes. 2 warnings, the first: line 2: warning: \"0x1\" reads as 0: "
              "numbers are decimal here.");
    // After a failure the status gives the line and the reason in place of the counts.
    ASSERT_EQ(assemble(Lines({".org", "mov %r1, %r2"})), 2);
    EXPECT_EQ(AssemblyStatus(*assembler),
              "Line 2 could not be assembled: \"mov\" is not an instruction of this processor: write add %r0, %r1, "
              "%r2.");
    EXPECT_EQ(AssemblyWarningText({5, "x"}), "line 5: warning: x");
    EXPECT_EQ(AssemblyWarningText({0, "x"}), "warning: x");
}

}  // namespace
}  // namespace velatrix
