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
        rest = 0u - rest;
    }
    const auto base = static_cast<std::uint32_t>(radix);
    std::string text;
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
    if (digits.size() < kBinaryWidth) {
        digits.insert(0, kBinaryWidth - digits.size(), '0');
    }
    return digits;
}

std::string binaryWord(std::uint32_t word) {
    return toBinary32(numberToText(static_cast<std::int32_t>(word), 2));
}

}  // namespace velatrix
