/*
 * Reads a JSON description of the state a simulated program should end in, and compares it with a
 * processor after a run. The work has three steps that share one Expectation: parseExpectation
 * checks the text and fills it, resolveLabels replaces label names with addresses from the
 * assembled image, and evaluateExpectation turns each expected value into a CheckResult. Labels
 * have to be resolved before evaluation, which indexes memory by the stored addresses. The first
 * two steps stop at the first problem and report it as text, while evaluation collects passed and
 * failed checks alike, and describeFailure words a single one.
 */
#include "cli/CheckExpectation.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "assembler/Assembler.h"
#include "components/Memory.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

// The range covers both readings of a 32-bit word, so -1 and 4294967295 are both accepted and mean
// the same bits.
constexpr std::int64_t kMinValue = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxValue = std::numeric_limits<std::uint32_t>::max();
// The same idea for a byte: -128 to 127 as signed and 0 to 255 as unsigned.
constexpr std::int64_t kMinByte = -128;
constexpr std::int64_t kMaxByte = 255;
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();
// The last address at which a whole four-byte word still fits; it also bounds the instruction
// addresses that `until` takes.
constexpr std::int32_t kLastWordAddress = Memory::kSize - 4;
constexpr std::int32_t kLastByteAddress = Memory::kSize - 1;

// Shown to the user when a key is unknown. Keep it in step with the chain of comparisons in
// Parser::parse, which does not read it.
constexpr std::string_view kKnownKeys =
    "until, maxCycles, nsPerCycle, registers, words, bytes, pc, noWarnings, maxCyclesToFinish, maxCpi, maxStallCycles";

// A JSON value or key as one line of text, for messages; cut short when
// long. Arrays and objects are only named: however deeply they nest.
std::string shown(const Json& value) {
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    constexpr std::size_t kLongest = 60;
    // The replace handler matters: by default dump() throws on invalid UTF-8, and this text is
    // built while another error is being reported.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kLongest) {
        // The cut moves back while it points at a continuation byte, so it stops at the start of a
        // character and that whole character is dropped.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
        text.resize(cut);
        text += "...";
    }
    return text;
}
// Going through a JSON value adds the quotes and escapes control characters, so a key with a line
// break still prints on one line.
std::string jsonString(std::string_view text) { return shown(Json(std::string(text))); }

std::string range(std::int64_t lo, std::int64_t hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

// A JSON integer within lo..hi; floats (1.5, 1e3, 1.0), strings, booleans
// and integers out of range are not.
std::optional<std::int64_t> wholeNumber(const Json& value, std::int64_t lo, std::int64_t hi) {
    if (value.is_number_unsigned()) {
        // Compared as unsigned before the cast, because a value above 2^63 - 1 would turn negative
        // in the signed type and could pass the test. `hi` must not be negative, or its own cast
        // would make it huge.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        const auto v = static_cast<std::int64_t>(u);
        return v >= lo ? std::optional(v) : std::nullopt;
    }
    // The library also reports unsigned values as integers here, so this test has to follow the
    // unsigned one; what is left is signed.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return (v >= lo && v <= hi) ? std::optional(v) : std::nullopt;
    }
    return std::nullopt;
}

// This decides whether a key is an address or a label. Any other character makes it a label, so
// "-4" and "0x10" are looked up by name. Empty text is not a number.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Digits as a number; anything too large for 64 bits reads as the maximum,
// which every range check then refuses.
std::int64_t digitsValue(std::string_view digits) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::numeric_limits<std::int64_t>::max();
    return v;
}

// "%r0" .. "%r31", written the one way the assembler's listings write them.
std::optional<int> registerNumber(std::string_view key) {
    // Allowing one spelling for each register matters for the repeated-key test, which compares
    // text: "%r03" is refused here, so it cannot stand beside "%r3" for the same register.
    if (key.size() < 3 || key.size() > 4 || key.substr(0, 2) != "%r") return std::nullopt;
    const std::string_view digits = key.substr(2);
    if (!allDigits(digits) || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
    const std::int64_t n = digitsValue(digits);
    return n <= 31 ? std::optional(static_cast<int>(n)) : std::nullopt;
}

// The upper bound is tested along with the multiple of 4, so the saturated value that digitsValue
// gives for an overlong number fails here too.
bool instructionAddress(std::int64_t a) { return a >= 0 && a <= kLastWordAddress && a % 4 == 0; }

std::string instructionAddressRule() {
    return "is not an instruction address (a multiple of 4 from 0 to " + std::to_string(kLastWordAddress) + ")";
}

// Fills an Expectation key by key. Each method returns true, or false with `error` set, and the
// first failure ends the parse. The Expectation may be half filled by then, so the caller must
// drop it.
class Parser {
public:
    std::string error;

    // Accepts a label, a string of digits or a JSON integer; "20" and 20 give the same place.
    // Whether a label exists is left to resolveLabels, since no image is at hand here.
    bool parseUntil(const Json& value, Expectation& e) {
        ExpectedPlace place;
        if (value.is_string()) {
            place.key = value.get<std::string>();
            if (place.key.empty()) return fail("until: an empty label");
            place.isLabel = !allDigits(place.key);
            if (!place.isLabel) {
                const std::int64_t address = digitsValue(place.key);
                if (!instructionAddress(address)) return fail("until: " + shown(value) + " " + instructionAddressRule());
                place.address = static_cast<std::int32_t>(address);
            }
        } else if (value.is_number_integer()) {
            // An integer out of range and one that is not a multiple of 4 get the same message. A
            // number such as 20.0 is not an integer to the library and falls to the last branch.
            const auto address = wholeNumber(value, 0, kLastWordAddress);
            if (!address || !instructionAddress(*address)) {
                return fail("until: " + shown(value) + " " + instructionAddressRule());
            }
            // The key is filled in as text, so a place given as a number looks the same afterwards
            // as one given as a string of digits.
            place.key = std::to_string(*address);
            place.address = static_cast<std::int32_t>(*address);
        } else {
            return fail("until: must be a label or a decimal byte address, not " + shown(value));
        }
        e.until = std::move(place);
        return true;
    }

    // `where` opens the message, for example "pc" or a register key. `target` is written only on
    // success.
    bool parseValue(std::string_view where, const Json& value, std::int64_t lo, std::int64_t hi,
                    std::int64_t& target) {
        const auto v = wholeNumber(value, lo, hi);
        if (!v) return fail(std::string(where) + ": " + shown(value) + " is not a whole number from " + range(lo, hi));
        target = *v;
        return true;
    }

    // A count within the 32-bit range.
    bool parseCount(std::string_view key, const Json& value, std::int64_t lo, std::int64_t hi,
                    std::optional<std::int32_t>& target) {
        std::int64_t v = 0;
        if (!parseValue(key, value, lo, hi, v)) return false;
        // The narrowing loses nothing as long as the caller's bounds lie within 32 bits, as
        // kMaxCount does.
        target = static_cast<std::int32_t>(v);
        return true;
    }

    // An empty object is accepted and adds no checks. The registers are stored in the order they
    // are written, which is also the order of their results.
    bool parseRegisters(const Json& value, Expectation& e) {
        if (!value.is_object()) return fail("registers: must be an object such as {\"%r3\": 17}, not " + shown(value));
        for (const auto& [key, v] : value.items()) {
            const auto number = registerNumber(key);
            if (!number) return fail("registers: " + jsonString(key) + " is not a register (%r0 to %r31)");
            RegisterExpectation r;
            r.number = *number;
            if (!parseValue("registers: " + jsonString(key), v, kMinValue, kMaxValue, r.value)) return false;
            e.registers.push_back(r);
        }
        return true;
    }

    // Serves both "words" and "bytes"; they differ only in the last valid address and the range of
    // values.
    bool parseMemory(std::string_view name, const Json& value, std::int32_t lastAddress, std::int64_t lo,
                     std::int64_t hi, std::vector<MemoryExpectation>& target) {
        if (!value.is_object()) {
            return fail(std::string(name) + ": must be an object such as {\"20\": 17}, not " + shown(value));
        }
        for (const auto& [key, v] : value.items()) {
            MemoryExpectation m;
            m.place.key = key;
            if (key.empty()) return fail(std::string(name) + ": an empty key (a decimal address or a data label)");
            m.place.isLabel = !allDigits(key);
            if (!m.place.isLabel) {
                const std::int64_t address = digitsValue(key);
                // Only the upper bound can fail: a key with a minus sign has already been taken
                // for a label, and a number too long for 64 bits arrives as the maximum.
                if (address > lastAddress) {
                    return fail(std::string(name) + ": address " + key + " is outside data memory (0 to " +
                                std::to_string(lastAddress) + ")");
                }
                m.place.address = static_cast<std::int32_t>(address);
            }
            if (!parseValue(std::string(name) + ": " + jsonString(key), v, lo, hi, m.value)) return false;
            target.push_back(std::move(m));
        }
        return true;
    }

    // Dispatches each top-level key to its reader. An unknown key is an error and not skipped, so
    // a misspelt one cannot quietly drop a check.
    bool parse(const Json& doc, Expectation& e) {
        if (!doc.is_object()) return fail("the expectation must be one JSON object, not " + shown(doc));
        for (const auto& [key, value] : doc.items()) {
            bool ok = true;
            if (key == "until") {
                ok = parseUntil(value, e);
            } else if (key == "maxCycles") {
                ok = parseCount(key, value, 0, kMaxCount, e.maxCycles);
            } else if (key == "nsPerCycle") {
                ok = parseCount(key, value, Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle, e.nsPerCycle);
            } else if (key == "registers") {
                ok = parseRegisters(value, e);
            } else if (key == "words") {
                ok = parseMemory(key, value, kLastWordAddress, kMinValue, kMaxValue, e.words);
            } else if (key == "bytes") {
                ok = parseMemory(key, value, kLastByteAddress, kMinByte, kMaxByte, e.bytes);
            } else if (key == "pc") {
                std::int64_t pc = 0;
                // Like a register value, the pc may be written signed or unsigned; evaluation
                // compares the bits.
                ok = parseValue(key, value, kMinValue, kMaxValue, pc);
                e.pc = pc;
            } else if (key == "noWarnings") {
                if (!value.is_boolean()) return fail("noWarnings: must be true or false, not " + shown(value));
                e.noWarnings = value.get<bool>();
            } else if (key == "maxCyclesToFinish") {
                ok = parseCount(key, value, 0, kMaxCount, e.maxCyclesToFinish);
            } else if (key == "maxCpi") {
                // Written as "not above 0", which refuses 0 and negative numbers. Integers such as
                // 2 are accepted as well as 1.5.
                if (!value.is_number() || !(value.get<double>() > 0) || value.get<double>() > kMaxCount)
                    return fail("maxCpi: must be a number above 0 such as 1.5, not " + shown(value));
                e.maxCpi = value.get<double>();
            } else if (key == "maxStallCycles") {
                ok = parseCount(key, value, 0, kMaxCount, e.maxStallCycles);
            } else {
                return fail("unknown key " + jsonString(key) + " (the keys are " + std::string(kKnownKeys) + ")");
            }
            if (!ok) return false;
        }
        // These tests wait until all keys are read, because "until" may come after the limits that
        // depend on it. A limit on reaching the end has no meaning without a place that marks the
        // end.
        if (e.maxCyclesToFinish && !e.until) return fail("maxCyclesToFinish: needs \"until\" to say what finishing is");
        if (e.maxCpi && !e.until) return fail("maxCpi: needs \"until\" to say what finishing is");
        if (e.maxStallCycles && !e.until) return fail("maxStallCycles: needs \"until\" to say what finishing is");
        return true;
    }

private:
    // Returns false so that a caller can set the message and leave in one statement.
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};

// The first label of this name in the code or the data section.
std::string resolvePlace(std::string_view where, ExpectedPlace& place, const Assembler& image, bool inCode,
                         std::int32_t lastAddress) {
    // A numeric place was range-checked by the parser, so there is nothing to look up.
    if (!place.isLabel) return {};
    const auto address = image.labelAddressIn(place.key, inCode);
    const std::string what = std::string(where) + ": " + jsonString(place.key);
    if (!address) {
        // A second search, in the other section, serves only the message: it tells a label of the
        // wrong kind from one that does not exist.
        if (image.labelAddressIn(place.key, !inCode)) {
            return what + (inCode ? " is a data label; until takes a code label or an instruction address"
                                  : " is a code label; words and bytes take data labels or decimal addresses");
        }
        return what + " is not a label of the program";
    }
    // The parser could not check a label's address, so it is bounded here; evaluation then indexes
    // the storage with no test of its own.
    if (*address < 0 || *address > lastAddress) {
        return what + " is at " + std::to_string(*address) + ", outside the memory (0 to " +
               std::to_string(lastAddress) + ")";
    }
    place.address = *address;
    return {};
}

// The actual value shown the way the expected one was written.
std::int64_t shown32(std::int64_t written, std::uint32_t bits) {
    // An expected value above 2147483647 can only have been meant as unsigned, so the actual one
    // is shown that way too. With bits 0xFFFFFFFF, an expected 4294967294 is answered by
    // 4294967295, and an expected 17 by -1.
    return written > std::numeric_limits<std::int32_t>::max() ? static_cast<std::int64_t>(bits)
                                                              : static_cast<std::int32_t>(bits);
}

// A label is shown with its address, as in "word at total (20)", so labels must have been resolved
// first.
std::string placeItem(std::string_view what, const ExpectedPlace& place) {
    std::string item = std::string(what) + " at ";
    item += place.isLabel ? place.key + " (" + std::to_string(place.address) + ")" : std::to_string(place.address);
    return item;
}

}  // namespace

// On failure the result carries only an error text; the expectation is handed over once the whole
// document has passed.
ExpectationParse parseExpectation(std::string_view text) {
    // Objects being read, innermost last, with the keys seen in each: a
    // repeated key is refused rather than silently keeping one of the values.
    std::vector<std::set<std::string>> objects;
    std::string repeated;
    // The callback only watches. It returns true for every event so that the parser keeps every
    // value.
    const Json::parser_callback_t watchKeys = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            // Each object gets a set of its own, so "20" may appear under both "words" and "bytes"
            // without counting as repeated.
            case Json::parse_event_t::object_start: objects.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!objects.empty()) objects.pop_back();
                break;
            case Json::parse_event_t::key:
                // insert() reports false in `second` when the key is already there. Only the first
                // repeated key is kept for the message.
                if (parsed.is_string() && !objects.empty() && !objects.back().insert(parsed.get<std::string>()).second &&
                    repeated.empty()) {
                    repeated = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        return true;
    };
    ExpectationParse result;
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end(), watchKeys);
    } catch (const Json::exception& e) {
        // The library's message is trimmed in three steps: its bracketed prefix, an overlong last
        // token, then the total length.
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, ..."
        if (const auto close = what.find("] "); !what.empty() && what[0] == '[' && close != std::string::npos) {
            what.erase(0, close + 2);
        }
        // "...; last read: '<the token so far>'": a token can be long.
        constexpr std::string_view kLastRead = "; last read: '";
        constexpr std::size_t kLongestToken = 40;
        // The extra 1 allows for the closing quote, so a message that ends right after a 40-byte
        // token stays whole. A cut message gets its quote back through the added text.
        if (const auto at = what.find(kLastRead);
            at != std::string::npos && what.size() > at + kLastRead.size() + kLongestToken + 1) {
            what.resize(at + kLastRead.size() + kLongestToken);
            what += "...'";
        }
        // A second limit for messages without the "last read" part, which can still repeat a long
        // piece of the input.
        constexpr std::size_t kLongest = 240;  // "number overflow parsing '<all the digits>'"
        if (what.size() > kLongest) {
            what.resize(kLongest);
            what += "...";
        }
        result.error = "malformed JSON: " + what;
        return result;
    }
    // Tested after the parse, so malformed text is reported as such even when a key was also
    // repeated.
    if (!repeated.empty()) {
        result.error = "the key " + jsonString(repeated) + " appears twice in one object";
        return result;
    }
    Parser parser;
    Expectation expectation;
    if (!parser.parse(doc, expectation)) {
        result.error = std::move(parser.error);
        return result;
    }
    result.expectation = std::move(expectation);
    return result;
}

// Writes addresses into the expectation in place and returns empty text on success. `until` is
// searched among the code labels, the memory keys among the data labels. It stops at the first
// error, with the earlier places already resolved.
std::string resolveLabels(Expectation& expectation, const Assembler& image) {
    if (expectation.until) {
        std::string error = resolvePlace("until", *expectation.until, image, true, kLastWordAddress);
        if (!error.empty()) return error;
    }
    for (MemoryExpectation& m : expectation.words) {
        std::string error = resolvePlace("words", m.place, image, false, kLastWordAddress);
        if (!error.empty()) return error;
    }
    for (MemoryExpectation& m : expectation.bytes) {
        std::string error = resolvePlace("bytes", m.place, image, false, kLastByteAddress);
        if (!error.empty()) return error;
    }
    return {};
}

// Only reads the processor, and expects it as the run left it. The results come in a fixed order:
// registers, words, bytes, pc, warnings, then the limits. Passed checks are included, so the
// caller has to pick out the failed ones.
std::vector<CheckResult> evaluateExpectation(const Expectation& expectation, const Processor& processor,
                                             const RunOutcome& outcome) {
    std::vector<CheckResult> checks;
    // Compares bit patterns, not numbers: an expected 4294967295 and an expected -1 both match a
    // register that holds -1.
    const auto add32 = [&checks](std::string item, std::int64_t written, std::int32_t actual) {
        const auto bits = static_cast<std::uint32_t>(actual);
        checks.push_back({std::move(item), written, shown32(written, bits),
                          static_cast<std::uint32_t>(written) == bits, false});
    };
    for (const RegisterExpectation& r : expectation.registers) {
        add32("%r" + std::to_string(r.number), r.value,
              registerFile(processor).storage[static_cast<std::size_t>(r.number)]);
    }
    const Memory& data = dataMemory(processor);
    for (const MemoryExpectation& m : expectation.words) {
        add32(placeItem("word", m.place), m.value, data.readWord(m.place.address));
    }
    for (const MemoryExpectation& m : expectation.bytes) {
        const std::uint8_t byte = data.storage[static_cast<std::size_t>(m.place.address)];
        // Does for a byte what shown32 does for a word: the byte 0xFF reads as -1 if the expected
        // value was negative and as 255 otherwise. The pass test compares the low 8 bits, so
        // either spelling matches.
        const std::int64_t actual = m.value < 0 ? static_cast<std::int8_t>(byte) : byte;
        checks.push_back({placeItem("byte", m.place), m.value, actual, static_cast<std::uint8_t>(m.value) == byte, false});
    }
    // This tests that a pc was given, not that it is nonzero, so an expected 0 is checked too.
    if (expectation.pc) {
        add32("pc", *expectation.pc, processor.component(processor.pcId).out(0));
    }
    // Writing false is the same as leaving the key out: no check is added.
    if (expectation.noWarnings) {
        checks.push_back({"warnings", 0, outcome.warnings, outcome.warnings == 0, false});
    }
    // The limits are judged only when the run reached the `until` place. Otherwise no check is
    // added for them, so a list without failures does not show that the place was reached.
    if (expectation.maxCyclesToFinish && expectation.until && outcome.untilReached) {
        checks.push_back({"cycles to finish", *expectation.maxCyclesToFinish, outcome.cycles,
                          outcome.cycles <= *expectation.maxCyclesToFinish, true});
    }
    if (expectation.maxCpi && expectation.until && outcome.untilReached) {
        // The two zeros are unused fillers, since the `decimal` flag sends describeFailure to the
        // decimal fields. A run without a CPI fails the check instead of passing by default.
        CheckResult cpi{"cpi", 0, 0, outcome.cpi && *outcome.cpi <= *expectation.maxCpi, true};
        cpi.decimal = true;
        cpi.expectedDecimal = *expectation.maxCpi;
        cpi.actualDecimal = outcome.cpi;
        checks.push_back(cpi);
    }
    if (expectation.maxStallCycles && expectation.until && outcome.untilReached) {
        // The stall count is unsigned 64-bit, so the limit is cast to match. parseCount has
        // refused negative limits, so that cast cannot wrap.
        checks.push_back({"stall cycles", *expectation.maxStallCycles, static_cast<std::int64_t>(outcome.stallCycles),
                          outcome.stallCycles <= static_cast<std::uint64_t>(*expectation.maxStallCycles), true});
    }
    return checks;
}

// Gives one line such as "%r3: expected 17, got 16", or "cpi: expected at most 1.500, got 2.250"
// for a limit. It does not look at whether the check passed, so call it for failed ones.
std::string describeFailure(const CheckResult& check) {
    if (check.decimal) {
        const auto three = [](double v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", v);
            return std::string(text);
        };
        // A missing CPI is worded as "none", because printing 0.000 would look like a value within
        // the limit.
        return check.item + ": expected " + (check.atMost ? "at most " : "") + three(check.expectedDecimal) +
               ", got " + (check.actualDecimal ? three(*check.actualDecimal) : std::string("none (nothing completed)"));
    }
    return check.item + ": expected " + (check.atMost ? "at most " : "") + std::to_string(check.expected) +
           ", got " + std::to_string(check.actual);
}

}  // namespace velatrix::cli
