/*
 * Pins the text that a 32-bit value turns into, first through the plain converters and then
 * through the named formats built for display. One converter takes a signed value and a radix,
 * another pads binary text to a full word, and a third writes a word's bits directly; the format
 * tests use that third one as their reference for binary. Among the negative values tried, only
 * radix 10 and the signed format give a minus sign, while the others give the two's-complement
 * bits. The functions are called with plain values, so the tests depend on no order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "display/NumberText.h"

namespace velatrix {
namespace {

struct NumberCase {
    std::int32_t value;
    int radix;
    std::string expected;
};

TEST(NumberToText, DigitsInEachRadix) {
    const std::int32_t minInt = std::numeric_limits<std::int32_t>::min();
    const std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
    // A negative value in radix 2, 8 or 16 is read as 2^32 plus the value, so -5 in octal is the
    // text of 4294967291. The smallest int is included because its magnitude does not fit in 32
    // signed bits, so negating it as an int would overflow.
    const NumberCase cases[] = {
        {0, 2, "0"},
        {5, 2, "101"},
        {-1, 2, std::string(32, '1')},
        {minInt, 2, "1" + std::string(31, '0')},
        {0, 10, "0"},
        {-5, 10, "-5"},
        {123456, 10, "123456"},
        {maxInt, 10, "2147483647"},
        {minInt, 10, "-2147483648"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},
        {minInt, 16, "80000000"},
        {-5, 8, "37777777773"},
        {35, 36, "z"},
        {36, 36, "10"},
        {maxInt, 36, "zik0zj"},
        {7, 3, "21"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in radix " + std::to_string(c.radix));
        EXPECT_EQ(numberToText(c.value, c.radix), c.expected);
    }
}

TEST(NumberToText, RadixOutsideTwoToThirtySixGivesEmptyText) {
    // 1 and 37 lie just outside the limits, and the table above covers 2 and 36 themselves. A bad
    // radix shows in the returned text; no exception is expected.
    for (int radix : {-2, 0, 1, 37, 100}) {
        SCOPED_TRACE(radix);
        EXPECT_EQ(numberToText(42, radix), "");
    }
}

TEST(ToBinary32, PadsOnTheLeftToThirtyTwoCharacters) {
    EXPECT_EQ(toBinary32(""), std::string(32, '0'));
    EXPECT_EQ(toBinary32("0"), std::string(32, '0'));
    EXPECT_EQ(toBinary32("101"), std::string(29, '0') + "101");
    // 31 characters is the longest input that still gets a zero in front.
    EXPECT_EQ(toBinary32(std::string(31, '1')), "0" + std::string(31, '1'));
}

TEST(ToBinary32, ThirtyTwoOrMoreCharactersComeBackUnchanged) {
    const std::string exact = "1" + std::string(30, '0') + "1";
    EXPECT_EQ(toBinary32(exact), exact);
    const std::string forty = "1010101010101010101010101010101010101010";
    ASSERT_EQ(forty.size(), 40u);
    // Longer text is not cut down to a word: all 40 characters survive.
    EXPECT_EQ(toBinary32(forty), forty);
}

TEST(BinaryWord, MostSignificantBitFirstNeverASign) {
    EXPECT_EQ(binaryWord(5), std::string(29, '0') + "101");
    EXPECT_EQ(binaryWord(0), std::string(32, '0'));
    EXPECT_EQ(binaryWord(0x80000000u), "1" + std::string(31, '0'));
    // Each hex digit gives four characters, 8 as 1000 and 6 as 0110, so the leading 1 is part of
    // the word.
    EXPECT_EQ(binaryWord(0x86004002u), "10000110000000000100000000000010");
    EXPECT_EQ(binaryWord(0xFFFFFFFFu), std::string(32, '1'));
}

}  // namespace
}  // namespace velatrix

namespace velatrix {
namespace {

TEST(FormatWord, EachFormatOfTheSameWords) {
    struct Case {
        std::uint32_t word;
        const char* hex;
        const char* dec;
        const char* udec;
    };
    // Hexadecimal has eight upper-case digits after 0x, unlike the lower-case, unpadded text of
    // numberToText. Signed and unsigned agree up to 0x7FFFFFFF and part at 0x80000000, where the
    // signed form is the unsigned one minus 2^32.
    const Case cases[] = {
        {0u, "0x00000000", "0", "0"},
        {13u, "0x0000000D", "13", "13"},
        {0xFFFFFFFFu, "0xFFFFFFFF", "-1", "4294967295"},
        {0x80000000u, "0x80000000", "-2147483648", "2147483648"},
        {0x7FFFFFFFu, "0x7FFFFFFF", "2147483647", "2147483647"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatWord(c.word, NumberFormat::Binary), binaryWord(c.word));
        EXPECT_EQ(formatWord(c.word, NumberFormat::Hexadecimal), c.hex);
        EXPECT_EQ(formatWord(c.word, NumberFormat::Signed), c.dec);
        EXPECT_EQ(formatWord(c.word, NumberFormat::Unsigned), c.udec);
    }
    EXPECT_EQ(parseNumberFormat("hex"), NumberFormat::Hexadecimal);
    EXPECT_EQ(parseNumberFormat("udec"), NumberFormat::Unsigned);
    // Names are matched with their case, so only the lower-case spelling is a format.
    EXPECT_FALSE(parseNumberFormat("Hex").has_value());
    EXPECT_FALSE(parseNumberFormat("").has_value());
}

// The names the settings store and the command line takes: one per format,
// each read back as its own format.
TEST(FormatWord, EveryFormatHasANameThatReadsBack) {
    const struct {
        NumberFormat format;
        const char* name;
        const char* description;
    } expected[] = {
        {NumberFormat::Binary, "bin", "binary"},
        {NumberFormat::Hexadecimal, "hex", "hexadecimal"},
        {NumberFormat::Signed, "dec", "signed decimal"},
        {NumberFormat::Unsigned, "udec", "unsigned decimal"},
    };
    // The size check makes a newly added format fail here until it has a row, so the loop cannot
    // pass by leaving it out.
    ASSERT_EQ(kNumberFormats.size(), std::size(expected));
    for (const auto& e : expected) {
        EXPECT_EQ(numberFormatName(e.format), e.name);
        EXPECT_EQ(numberFormatInfo(e.format).description, e.description);
        EXPECT_EQ(parseNumberFormat(e.name), e.format);
    }
}

}  // namespace
}  // namespace velatrix
