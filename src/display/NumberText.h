#pragma once
// Number-to-text helpers for the tool windows and the assembled listing.
//
//   numberToText(v, radix)  the digits of v in radix 2..36, most significant
//                           first, no leading zeros ("0" for zero), digits
//                           0-9 then lower-case a-z. Radix 10 is signed ("-5");
//                           every other radix reads v as an unsigned 32-bit
//                           number, so a negative value shows its two's-
//                           complement digits. A radix outside 2..36 gives "".
//   toBinary32(digits)      puts "0" characters in front until the text is 32
//                           characters long; 32 or more characters come back
//                           unchanged.
//   binaryWord(word)        the 32-digit binary text of a word, most
//                           significant bit first: how the windows show
//                           register, pipeline and memory values by default.
//   formatWord(word, f)     the word in a chosen number format: Binary
//                           (binaryWord), Hexadecimal ("0x" and 8 upper-case
//                           digits), Signed or Unsigned decimal.
//   kNumberFormats          every format with its short name ("bin", "hex",
//                           "dec", "udec": what the settings store and the
//                           command line takes) and its description
//                           ("signed decimal"), in menu order.
//   numberFormatName(f)     the short name of a format.
//   parseNumberFormat(text) a short name back to its format.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velatrix {

std::string numberToText(std::int32_t value, int radix);
std::string toBinary32(std::string digits);
std::string binaryWord(std::uint32_t word);

enum class NumberFormat { Binary, Hexadecimal, Signed, Unsigned };
std::string formatWord(std::uint32_t word, NumberFormat format);

struct NumberFormatInfo {
    NumberFormat format;
    std::string_view name;
    std::string_view description;
};
inline constexpr std::array<NumberFormatInfo, 4> kNumberFormats = {{
    {NumberFormat::Binary, "bin", "binary"},
    {NumberFormat::Hexadecimal, "hex", "hexadecimal"},
    {NumberFormat::Signed, "dec", "signed decimal"},
    {NumberFormat::Unsigned, "udec", "unsigned decimal"},
}};
const NumberFormatInfo& numberFormatInfo(NumberFormat format);
inline std::string_view numberFormatName(NumberFormat format) { return numberFormatInfo(format).name; }
std::optional<NumberFormat> parseNumberFormat(std::string_view name);

}  // namespace velatrix
