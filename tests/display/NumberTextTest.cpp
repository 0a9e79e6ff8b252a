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
    for (int radix : {-2, 0, 1, 37, 100}) {
        SCOPED_TRACE(radix);
        EXPECT_EQ(numberToText(42, radix), "");
    }
}

TEST(ToBinary32, PadsOnTheLeftToThirtyTwoCharacters) {
    EXPECT_EQ(toBinary32(""), std::string(32, '0'));
    EXPECT_EQ(toBinary32("0"), std::string(32, '0'));
    EXPECT_EQ(toBinary32("101"), std::string(29, '0') + "101");
    EXPECT_EQ(toBinary32(std::string(31, '1')), "0" + std::string(31, '1'));
}

TEST(ToBinary32, ThirtyTwoOrMoreCharactersComeBackUnchanged) {
    const std::string exact = "1" + std::string(30, '0') + "1";
    EXPECT_EQ(toBinary32(exact), exact);
    const std::string forty = "1010101010101010101010101010101010101010";
    ASSERT_EQ(forty.size(), 40u);
    EXPECT_EQ(toBinary32(forty), forty);
}

TEST(BinaryWord, MostSignificantBitFirstNeverASign) {
    EXPECT_EQ(binaryWord(5), std::string(29, '0') + "101");
    EXPECT_EQ(binaryWord(0), std::string(32, '0'));
    EXPECT_EQ(binaryWord(0x80000000u), "1" + std::string(31, '0'));
    EXPECT_EQ(binaryWord(0x86004002u), "10000110000000000100000000000010");
    EXPECT_EQ(binaryWord(0xFFFFFFFFu), std::string(32, '1'));
}

}  // namespace
}  // namespace velatrix
