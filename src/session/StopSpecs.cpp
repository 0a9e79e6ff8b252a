/*
 * Reads stop text into addresses, registers and values, and gives a reason when nothing fits. Both
 * public parsers rely on parseNumber for number syntax and on wordAddress for range and alignment,
 * so they accept the same numeric addresses. The reason is written only on failure; a successful
 * call leaves the caller's string as it was.
 */
#include "session/StopSpecs.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "assembler/Assembler.h"
#include "components/Memory.h"

namespace velatrix {
namespace {

// A whole number in decimal (with an optional sign) or 0x hexadecimal that
// fits 32 bits; hexadecimal may name a negative word (0xFFFFFFFF is -1).
// `outOfRange` says whether the text was a number too large for that.
std::optional<std::int32_t> parseNumber(std::string_view text, bool* outOfRange = nullptr) {
    std::errc error{};
    const char* end = nullptr;
    std::int32_t value = 0;
    // A bare 0x is too short for this branch and fails below, where decimal parsing stops at the
    // x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t word = 0;
        const auto result = std::from_chars(text.data() + 2, text.data() + text.size(), word, 16);
        error = result.ec;
        end = result.ptr;
        value = static_cast<std::int32_t>(word);
    } else {
        if (!text.empty() && text[0] == '+') text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
        error = result.ec;
        end = result.ptr;
    }
    // An overflowing number still consumes its digits, so this test can come first: 99999999999
    // passes it and sets outOfRange, while 12z returns here and leaves the caller's flag
    // untouched.
    if (end != text.data() + text.size()) return std::nullopt;
    if (outOfRange != nullptr) *outOfRange = error == std::errc::result_out_of_range;
    if (error != std::errc{}) return std::nullopt;
    return value;
}

constexpr const char* kOutOfRange = "out of range (-2147483648 to 2147483647, or 0x0 to 0xFFFFFFFF)";

bool wordAddress(std::int32_t address) {
    // Subtracting 4 keeps the whole word inside memory, and the sign test rejects hexadecimal such
    // as 0xFFFFFFFC, which arrives as -4.
    return address >= 0 && address <= Memory::kSize - 4 && address % 4 == 0;
}

}  // namespace

std::optional<std::int32_t> parseBreakpoint(const Assembler& assembler, std::string_view text, std::string& reason) {
    bool tooLarge = false;
    const std::optional<std::int32_t> number = parseNumber(text, &tooLarge);
    // Text that is a number, even one too large, is never tried as a label, so 6 and 99999999999
    // both get the address reason.
    if (number || tooLarge) {
        if (!number || !wordAddress(*number)) {
            reason = "not an instruction address (a multiple of 4 from 0 to " + std::to_string(Memory::kSize - 4) + ")";
            return std::nullopt;
        }
        return number;
    }
    const std::optional<std::int32_t> label = assembler.labelAddressIn(text, true);
    if (!label) reason = "no such label in the program's code";
    return label;
}

std::optional<RunStops::Watch> parseWatch(std::string_view text, std::string& reason) {
    RunStops::Watch watch;
    std::string_view where = text;
    // %r3=0x10 splits at the first =, giving the value 16 and leaving %r3 to be read below.
    if (const auto equals = text.find('='); equals != std::string_view::npos) {
        bool tooLarge = false;
        const std::optional<std::int32_t> value = parseNumber(text.substr(equals + 1), &tooLarge);
        if (!value) {
            reason = std::string("the value after = is ") + (tooLarge ? kOutOfRange : "not a number");
            return std::nullopt;
        }
        watch.condition = RunStops::Condition::Equals;
        watch.value = *value;
        where = text.substr(0, equals);
    }
    if (where.size() > 2 && where[0] == '%' && (where[1] == 'r' || where[1] == 'R')) {
        std::int32_t reg = -1;
        const auto [end, ec] = std::from_chars(where.data() + 2, where.data() + where.size(), reg, 10);
        // from_chars accepts a minus sign, so %r-1 parses and needs the lower bound; the end test
        // refuses trailing text, as in %r3x.
        if (ec != std::errc{} || end != where.data() + where.size() || reg < 0 || reg > 31) {
            reason = "not a register (%r0 to %r31)";
            return std::nullopt;
        }
        watch.kind = RunStops::WatchKind::Register;
        watch.where = reg;
    } else {
        const std::optional<std::int32_t> address = parseNumber(where);
        if (!address || !wordAddress(*address)) {
            reason = "not a register (%r0 to %r31) or a data word address (a multiple of 4 from 0 to " +
                     std::to_string(Memory::kSize - 4) + ")";
            return std::nullopt;
        }
        watch.kind = RunStops::WatchKind::DataWord;
        watch.where = *address;
    }
    return watch;
}

}  // namespace velatrix
