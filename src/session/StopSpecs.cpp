/*
 * Turns the text of a breakpoint or a watch into a checked address or watch, or into nullopt with
 * a one-line reason. Both parsers share one strict number reader, which refuses text it can't
 * consume to its end, and one check for word addresses. Breakpoint text that is no number is
 * looked up as a label; a watch first has its =VALUE cut off, and what remains is read as a
 * register or an address. Nothing is kept between calls, and the reason is written only on
 * failure.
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
std::optional<std::int32_t> parseNumber(std::string_view text) {
    // A bare "0x" is too short for this branch and then fails as decimal, at the x. Reading into
    // an unsigned value lets all 32 bits through, and a minus sign after the prefix is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
        if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    // from_chars accepts a leading minus but no plus, so the plus is taken off here; a lone "+"
    // leaves empty text, which is refused.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The last word begins at kSize - 4. Hexadecimal that wraps to a negative number, such as
// 0xFFFFFFFC (-4), fails the first test.
bool wordAddress(std::int32_t address) {
    return address >= 0 && address <= Memory::kSize - 4 && address % 4 == 0;
}

}  // namespace

std::optional<std::int32_t> parseBreakpoint(const Assembler& assembler, std::string_view text, std::string& reason) {
    // Numbers win over labels: text that reads as a number but is no word address fails here,
    // without a label lookup.
    if (const std::optional<std::int32_t> address = parseNumber(text)) {
        if (!wordAddress(*address)) {
            reason = "not an instruction address (a multiple of 4 from 0 to " + std::to_string(Memory::kSize - 4) + ")";
            return std::nullopt;
        }
        return address;
    }
    const std::optional<std::int32_t> label = assembler.labelAddressIn(text, true);
    if (!label) reason = "no such label in the program's code";
    return label;
}

std::optional<RunStops::Watch> parseWatch(std::string_view text, std::string& reason) {
    RunStops::Watch watch;
    std::string_view where = text;
    // Splits at the first equals sign: "8=0x10" gives the place "8" and the value 16. An empty
    // value or a second equals sign makes the number unreadable.
    if (const auto equals = text.find('='); equals != std::string_view::npos) {
        const std::optional<std::int32_t> value = parseNumber(text.substr(equals + 1));
        if (!value) {
            reason = "the value after = is not a number";
            return std::nullopt;
        }
        watch.condition = RunStops::Condition::Equals;
        watch.value = *value;
        where = text.substr(0, equals);
    }
    if (where.size() > 2 && where[0] == '%' && (where[1] == 'r' || where[1] == 'R')) {
        // The register number is signed, so "%r-1" parses and is then refused by the range test.
        std::int32_t reg = -1;
        const auto [end, ec] = std::from_chars(where.data() + 2, where.data() + where.size(), reg, 10);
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
