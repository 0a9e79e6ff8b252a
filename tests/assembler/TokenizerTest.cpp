/*
 * Pins down how source text becomes assembler input: a text is cut into lines, a line into tokens,
 * and tokens are read as numbers or registers. The table tests walk rows of input and expected
 * result, and a scoped trace names the row that fails. Tokenizer rows go through one helper that
 * checks kind, tokens, unused slots and returned remainder together. Two further tokenizer tests
 * cover the token limit and the reuse of one result object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

// An empty string in tokens is a real token and counts: "add %r1,,%r3" has four tokens, the third
// of them empty. Only Label rows have a remainder, the text behind the colon with its leading
// blanks gone.
struct TokenizeCase {
    std::string line;
    LineKind kind;
    std::vector<std::string> tokens;
    std::string remainder;
};

// Checks one row completely. The count is compared first, because an empty token inside the count
// and an unused slot behind it look the same in the array.
void ExpectTokenized(const TokenizeCase& c) {
    SCOPED_TRACE("line: [" + c.line + "]");
    TokenizedLine result;
    const std::string remainder = Assembler::TokenizeLine(c.line, result);
    EXPECT_EQ(result.kind, c.kind);
    // A fatal failure here leaves only this helper, so the caller's loop still goes on to the next
    // row.
    ASSERT_EQ(result.count, static_cast<std::int32_t>(c.tokens.size()));
    // Runs over the whole token array and not just the expected tokens, so that text left in a
    // slot behind the count is noticed too.
    for (std::size_t k = 0; k < result.tokens.size(); ++k) {
        if (k < c.tokens.size()) {
            EXPECT_EQ(result.tokens[k], c.tokens[k]) << "token " << k;
        } else {
            EXPECT_TRUE(result.tokens[k].empty()) << "slot " << k << " beyond the count";
        }
    }
    EXPECT_EQ(remainder, c.remainder);
}

TEST(TokenizeLine, SplitsLinesIntoKindTokensAndRemainder) {
    // One call takes off one label at most: "a: b: sub %r1, %r2, %r3" gives the label a, and its
    // remainder is the input of the row that follows, which gives the label b.
    const std::vector<TokenizeCase> cases = {
        {"", Comment, {}, ""},
        {"# anything", Comment, {}, ""},
        {"   # indented comment: with a colon", Comment, {}, ""},
        {".data", Directive, {".data"}, ""},
        {"add %r1, %r2, %r3", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        {"add %r1,%r2 ,  %r3", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        {"call f # note", Instruction, {"call", "f"}, ""},
        {"call f#note", Instruction, {"call", "f"}, ""},
        {"loop: add %r1, %r2, %r3", Label, {"loop"}, "add %r1, %r2, %r3"},
        {"loop :", Label, {"loop"}, ""},
        {"  loop:\t  ", Label, {"loop"}, ""},
        {"a: b: sub %r1, %r2, %r3", Label, {"a"}, "b: sub %r1, %r2, %r3"},
        {"b: sub %r1, %r2, %r3", Label, {"b"}, "sub %r1, %r2, %r3"},
        {"add %r1,,%r3", Instruction, {"add", "%r1", "", "%r3"}, ""},
        {"    add %r1, %r2, %r3", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        {"\t\tadd %r1, %r2, %r3", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        {"  \t  ", Comment, {}, ""},
        {"\t", Comment, {}, ""},
        // The first space, after the comma behind %r1, still ends a token.
        {"add,%r1, %r2, %r3", Instruction, {"add", "%r1", "", "%r2", "%r3"}, ""},
        // A tab does not separate: mnemonic, tab and first operand are one token.
        {"add\t%r1,%r2,%r3", Instruction, {"add\t%r1", "%r2", "%r3"}, ""},
        // ... and the first space that comes later still ends an (empty) token.
        {"add\t%r1, %r2, %r3", Instruction, {"add\t%r1", "", "%r2", "%r3"}, ""},
        {".asciiz \"a, b: c # d\"", Directive, {".asciiz", "\"a, b: c # d\""}, ""},
        {".ascii \"x\" # trailing note", Directive, {".ascii", "\"x\""}, ""},
        // A colon inside quotes is no label; one after the closing quote is.
        {"\"a:b\" x: add", Label, {"\"a:b\" x"}, "add"},
        // A colon behind the comment mark is part of the comment.
        {"add %r1 # x: y", Instruction, {"add", "%r1"}, ""},
        // Trailing tabs stay part of the last token; trailing spaces do not.
        {"add %r1, %r2, %r3\t", Instruction, {"add", "%r1", "%r2", "%r3\t"}, ""},
        {"add %r1, %r2, %r3   ", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        // Spaces after the first are ignored, even inside an operand.
        {"add %r 1, %r2, %r3", Instruction, {"add", "%r1", "%r2", "%r3"}, ""},
        {"add", Instruction, {"add"}, ""},
        {"add ", Instruction, {"add"}, ""},
        {".end", Directive, {".end"}, ""},
        {".ORG 100", Directive, {".ORG", "100"}, ""},
        {"done: .end", Label, {"done"}, ".end"},
        {":", Label, {""}, ""},
        {"x:#", Label, {"x"}, "#"},
        // An unterminated quote protects the rest of the line.
        {".ascii \"a, b # c", Directive, {".ascii", "\"a, b # c"}, ""},
        {"01011010", Instruction, {"01011010"}, ""},
        {"\r", Comment, {}, ""},
    };
    for (const TokenizeCase& c : cases) {
        ExpectTokenized(c);
    }
}

TEST(TokenizeLine, KeepsTwentyTokensAndDropsTheRest) {
    std::string line = "add";
    for (int k = 1; k <= 30; ++k) {
        // Only t1 is set off by a space, the others by bare commas, so the line has 31 tokens: add
        // and t1 to t30.
        line += (k == 1 ? " t" : ",t") + std::to_string(k);
    }
    TokenizedLine result;
    EXPECT_TRUE(Assembler::TokenizeLine(line, result).empty());
    EXPECT_EQ(result.kind, Instruction);
    // The count is that of the kept tokens, not of the 31 in the line. With add in slot 0, tk sits
    // in slot k, so t19 fills slot 19 and t20 to t30 are dropped.
    ASSERT_EQ(result.count, Assembler::kMaxTokens);
    EXPECT_EQ(result.tokens[0], "add");
    EXPECT_EQ(result.tokens[19], "t19");
}

TEST(TokenizeLine, ResetsAResultThatHeldAnEarlierLine) {
    TokenizedLine result;
    // Fills six slots, so that slots 1 to 5 hold register names when the label line, which needs
    // slot 0 alone, is read into the same object.
    Assembler::TokenizeLine("add %r1, %r2, %r3, %r4, %r5", result);
    ASSERT_EQ(result.count, 6);
    Assembler::TokenizeLine("x: ld %r1, 0, %r2", result);
    EXPECT_EQ(result.kind, Label);
    EXPECT_EQ(result.count, 1);
    for (std::size_t k = 1; k < result.tokens.size(); ++k) {
        EXPECT_TRUE(result.tokens[k].empty()) << "slot " << k;
    }
}

TEST(ReadNumber, ReadsDecimalModuloTwoToThe32) {
    struct Case {
        std::string text;
        std::int32_t value;
    };
    // Leading blanks and a single sign are accepted, then digits are read up to the first other
    // character; without a digit the result is 0. Larger values wrap: 2147483648 becomes the
    // minimum, and 4294967301 is 2^32 + 5 and gives 5.
    const std::vector<Case> cases = {
        {"5", 5},
        {"-1", -1},
        {"+7", 7},
        {"  \t42abc", 42},
        {"0x10", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"+-5", 0},
        {"1 2", 1},
        {"007", 7},
        {"-0", 0},
        {"2147483647", std::numeric_limits<std::int32_t>::max()},
        {"2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967301", 5},
        {"-4294967297", -1},
        {"99999999999999999999", 1661992959},  // 10^20 - 1 modulo 2^32
        {std::string(1000, '9'), -1},          // 10^1000 - 1 = -1 modulo 2^32 (10^1000 is 0 modulo 2^32)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: [" + c.text.substr(0, 40) + "]");
        EXPECT_EQ(ReadNumber(c.text), c.value);
    }
}

TEST(RegisterNumber, ReadsPercentRFollowedByADecimalNumber) {
    struct Case {
        std::string text;
        std::int32_t number;
    };
    // Without a leading %r the result is -1. The number behind it is not held to 0 to 31, as %r33
    // gives 33, and %r-1 gives -1, the same value as text that is no register.
    const std::vector<Case> cases = {
        {"%r0", 0},   {"%r31", 31}, {" %r5 ", 5},  {"\t%r6\t", 6}, {"%r", 0},    {"%rx", 0},
        {"%r007", 7}, {"%r33", 33}, {"%r12abc", 12}, {"%R1", -1},  {"r1", -1},   {"", -1},
        {"%", -1},    {"%g1", -1},  {"% r1", -1},  {"8", -1},     {"%r-1", -1}, {"%r+2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text: [" + c.text + "]");
        EXPECT_EQ(Assembler::RegisterNumber(c.text), c.number);
    }
}

TEST(TextLineSource, SplitsLogicalLinesAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // CR LF is one break, while LF CR is two with an empty line between them. A break at the end
    // of the text opens one more, empty line, and a NUL character is ordinary line content.
    const std::vector<Case> cases = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\r\n", {"a", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"\n\n", {"", "", ""}},
        {std::string("x\0y\r\nz", 6), {std::string("x\0y", 3), "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case with " + std::to_string(c.lines.size()) + " lines");
        const TextLineSource source(c.text);
        // The loop below indexes by the expected lines, so a wrong count ends the test here, later
        // rows included.
        ASSERT_EQ(source.lineCount(), static_cast<std::int32_t>(c.lines.size()));
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_EQ(source.line(static_cast<std::int32_t>(k)), c.lines[k]) << "line " << k;
        }
    }
}

TEST(TextLineSource, CutsLinesAt255CharactersAndReadsMissingLinesAsEmpty) {
    // The b is character 255 and the c character 256, so the cut must fall exactly between them.
    const std::string longLine = std::string(254, 'a') + "bc" + std::string(5000, 'd');
    const TextLineSource source("short\r\n" + longLine + "\r\nend");
    ASSERT_EQ(source.lineCount(), 3);
    EXPECT_EQ(source.line(1), std::string(254, 'a') + "b");
    // What was cut off is dropped and does not run on into a line of its own: the next index
    // already holds "end".
    EXPECT_EQ(source.line(2), "end");
    EXPECT_EQ(source.line(-1), "");
    EXPECT_EQ(source.line(3), "");
}

}  // namespace
}  // namespace velatrix
