// Bad input never crashes the assembler: arbitrary bytes, empty text, very
// long lines, many tokens. Every run must leave the counts inside the image
// and report a failure exactly once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;

void ExpectWellFormed(const TokenizedLine& line) {
    ASSERT_GE(line.count, 0);
    ASSERT_LE(line.count, Assembler::kMaxTokens);
    for (std::size_t k = static_cast<std::size_t>(line.count); k < line.tokens.size(); ++k) {
        EXPECT_TRUE(line.tokens[k].empty()) << "slot " << k;
    }
    if (line.kind == Label) {
        EXPECT_EQ(line.count, 1);
    }
}

class RandomSourceTest : public AssemblerTest {
protected:
    // A text of `lines` random lines drawn from `alphabet` (all 256 byte
    // values when empty), each up to maxLength characters long.
    std::string randomText(std::mt19937& random, int lines, std::size_t maxLength, const std::string& alphabet) {
        std::uniform_int_distribution<std::size_t> length(0, maxLength);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string text;
        for (int k = 0; k < lines; ++k) {
            const std::size_t n = length(random);
            for (std::size_t i = 0; i < n; ++i) {
                const int b = byte(random);
                text += alphabet.empty() ? static_cast<char>(b) : alphabet[static_cast<std::size_t>(b) % alphabet.size()];
            }
            text += "\r\n";
        }
        return text;
    }

    void checkRun(const std::string& text) {
        messages.clear();
        const TextLineSource source(text);
        const std::int32_t result = assembler->Assemble(source);
        ASSERT_GE(result, 0);
        ASSERT_LE(result, source.lineCount());
        EXPECT_EQ(messages.size(), result == 0 ? 0u : 1u);
        EXPECT_GE(assembler->m_labelCount, 0);
        EXPECT_LE(assembler->m_labelCount, Assembler::kMaxLabels);
        EXPECT_GE(assembler->m_instructionCount, 0);
        EXPECT_LE(assembler->m_instructionCount, Assembler::kMaxInstructions);
        EXPECT_GE(assembler->m_dataSize, 0);
        EXPECT_LE(assembler->m_dataSize, Assembler::kMaxDataBytes);

        for (std::int32_t j = 0; j < source.lineCount(); ++j) {
            std::string piece = source.line(j);
            ASSERT_LE(piece.size(), 255u);
            // Follow the label remainders as the passes do.
            for (int depth = 0; depth < 300; ++depth) {
                TokenizedLine line;
                const std::string rest = Assembler::TokenizeLine(piece, line);
                ExpectWellFormed(line);
                std::uint32_t word = 0;
                const std::int32_t encoded = assembler->EncodeInstruction(piece, 4 * j, word);
                EXPECT_TRUE(encoded == 0 || encoded == -1);
                if (rest.empty()) {
                    break;
                }
                ASSERT_LT(rest.size(), piece.size());
                piece = rest;
            }
        }
    }
};

TEST_F(RandomSourceTest, ArbitraryBytesNeverCrash) {
    std::mt19937 random(20240611u);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        checkRun(randomText(random, 300, 400, ""));
        checkRun(".org\r\n" + randomText(random, 300, 400, ""));
    }
}

TEST_F(RandomSourceTest, RandomAssemblyLikeTextNeverCrashes) {
    // Characters that matter to the assembler, so that many lines come close
    // to real directives, labels and instructions.
    const std::string alphabet = "%r0123456789 ,:#\".-+\tadsubcnelortwhijmpvqxyz%r%r%r  ,,";
    std::mt19937 random(7u);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        checkRun(".org\r\n" + randomText(random, 300, 60, alphabet));
        checkRun(randomText(random, 300, 60, alphabet));
    }
    // Random mixes of real lines, including capacity-breaking ones.
    const std::vector<std::string> pieces = {
        ".org", ".data", ".end", ".space 31990", ".space -7", ".space 4000", ".word -3", ".asciiz \"abc\"",
        ".ascii \"x, y\"", "l:", "m: n:", "add %r1, %r2, %r3", "be l", "call m", "ld %r1, 8, %r2", "sethi 9, %r3",
        "jmpl %r31, %r0", "bogus", "add %r1", "# note", "", "x: .word 5", "\t", "ADD %r1, %r2, %r3",
    };
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int k = 0; k < 300; ++k) {
            text += pieces[pick(random)] + "\r\n";
        }
        SCOPED_TRACE("mix round " + std::to_string(round));
        checkRun(text);
    }
}

TEST_F(AssemblerTest, EmptyAndBlankTextsAssembleToNothing) {
    for (const std::string& text : {std::string(), std::string("\r\n"), std::string("   \t  "),
                                    std::string("\r\n\r\n\r\n"), std::string(1, '\0'), std::string("\n\r\n\r")}) {
        SCOPED_TRACE("text of " + std::to_string(text.size()) + " characters");
        EXPECT_EQ(assemble(text), 0);
        EXPECT_EQ(assembler->m_instructionCount, 0);
        EXPECT_EQ(assembler->m_dataSize, 0);
        EXPECT_EQ(assembler->m_labelCount, 0);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, VeryLongLinesAndManyTokensAreCutNotCrashed) {
    std::string manyOperands = "add %r1, %r2, %r3";
    while (manyOperands.size() < 20000) {
        manyOperands += ", %r4";
    }
    TokenizedLine line;
    EXPECT_TRUE(Assembler::TokenizeLine(manyOperands, line).empty());
    EXPECT_EQ(line.count, Assembler::kMaxTokens);
    std::uint32_t word = 0;
    EXPECT_EQ(assembler->EncodeInstruction(manyOperands, 0, word), 0);
    EXPECT_EQ(word, 0x86004002u);

    EXPECT_TRUE(Assembler::TokenizeLine(std::string(10000, ','), line).empty());
    EXPECT_EQ(line.count, Assembler::kMaxTokens);
    EXPECT_TRUE(Assembler::TokenizeLine(std::string(10000, ' '), line).empty());
    EXPECT_EQ(line.kind, Comment);
    const std::string manyColons(10000, ':');
    EXPECT_EQ(Assembler::TokenizeLine(manyColons, line), manyColons.substr(1));
    EXPECT_EQ(line.kind, Label);

    const std::string text = ".org\r\n" + manyOperands + "\r\n" + std::string(5000, 'x') + ": .word 1\r\n" +
                             "\"" + std::string(5000, ':') + "\r\n" + manyColons + "\r\nadd %r1, %r2, %r3";
    // The long add line keeps its first 255 characters and assembles; the
    // 5000 x's lose their colon to the cut and are no known mnemonic.
    EXPECT_EQ(assemble(text), 3);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_code[0], 0x86004002u);
    EXPECT_EQ(assembler->m_labelCount, 200);  // the line of colons defines empty labels up to the table size
}

}  // namespace
}  // namespace velatrix
