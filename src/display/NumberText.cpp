/*
 * Turns 32-bit words into text in a chosen number format and finds a format by its enumerator or
 * its short name. Binary text passes from formatWord through binaryWord to numberToText, which
 * yields the bare digits, and toBinary32, which pads them. Both lookups scan kNumberFormats, so
 * names and enumerators stay paired in one table.
 */
#include "display/NumberText.h"

#include <algorithm>
#include <string_view>

namespace velatrix {

namespace {
constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kBinaryWidth = 32;
}  // namespace

std::string numberToText(std::int32_t value, int radix) {
    if (radix < 2 || radix > static_cast<int>(kDigits.size())) {
        return {};
    }
    const bool negative = radix == 10 && value < 0;
    // Unsigned arithmetic throughout: the magnitude of INT32_MIN fits.
    std::uint32_t rest = static_cast<std::uint32_t>(value);
    if (negative) {
        // Modulo 2^32 this gives the magnitude: -5 is held as 4294967291 and becomes 5.
        rest = 0u - rest;
    }
    const auto base = static_cast<std::uint32_t>(radix);
    std::string text;
    // Digits come out lowest first, so the sign goes on last and the reverse puts it in front.
    // Testing after the first pass gives zero its one digit.
    do {
        text.push_back(kDigits[rest % base]);
        rest /= base;
    } while (rest != 0);
    if (negative) {
        text.push_back('-');
    }
    std::reverse(text.begin(), text.end());
    return text;
}

std::string toBinary32(std::string digits) {
    // Without this test the unsigned subtraction would wrap for longer texts.
    if (digits.size() < kBinaryWidth) {
        digits.insert(0, kBinaryWidth - digits.size(), '0');
    }
    return digits;
}

std::string binaryWord(std::uint32_t word) {
    return toBinary32(numberToText(static_cast<std::int32_t>(word), 2));
}

std::string formatWord(std::uint32_t word, NumberFormat format) {
    switch (format) {
        case NumberFormat::Binary: return binaryWord(word);
        case NumberFormat::Hexadecimal: {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            std::string text = "0x00000000";
            // The lowest four bits land at index 9 and the highest at index 2, leaving "0x"
            // intact.
            for (int i = 0; i < 8; ++i) text[static_cast<std::size_t>(9 - i)] = kDigits[(word >> (4 * i)) & 15u];
            return text;
        }
        case NumberFormat::Signed: return std::to_string(static_cast<std::int32_t>(word));
        case NumberFormat::Unsigned: return std::to_string(word);
    }
    // Reached only by a value that is none of the enumerators.
    return binaryWord(word);
}

const NumberFormatInfo& numberFormatInfo(NumberFormat format) {
    for (const NumberFormatInfo& info : kNumberFormats) {
        if (info.format == format) return info;
    }
    return kNumberFormats.front();  // not a format: read as binary, as formatWord does
}

std::optional<NumberFormat> parseNumberFormat(std::string_view name) {
    for (const NumberFormatInfo& info : kNumberFormats) {
        if (info.name == name) return info.format;
    }
    return std::nullopt;
}

}  // namespace velatrix
