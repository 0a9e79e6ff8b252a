// Reading an expectation file: the JSON document, then each key by its own
// rule (CheckExpectation.h). Labels stay names here; ExpectationCheck.cpp
// resolves them.
#include "cli/CheckExpectation.h"
#include "cli/ExpectationText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <set>
#include <utility>

#include "cli/CliCheck.h"
#include "cli/MachineOptions.h"
#include "components/Memory.h"
#include "kernel/Processor.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

// The value range spans the signed and the unsigned reading of 32 bits, -2147483648 to 4294967295,
// so a file may write the same bits as -1 or as 4294967295. Such values are held in 64 bits so
// that the spelling survives for messages.
constexpr std::int64_t kMinValue = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxValue = std::numeric_limits<std::uint32_t>::max();
// The same idea for a byte: -128 to 127 as signed or 0 to 255 as unsigned.
constexpr std::int64_t kMinByte = -128;
constexpr std::int64_t kMaxByte = 255;
// Counts are stored as 32-bit integers, so anything parsed with this limit can be narrowed without
// loss.
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

constexpr std::int64_t kMaxPoints = 1000000;
// Enforced in readDocument while the text is being read, not afterwards.
constexpr int kMaxDepth = 32;  // arrays and objects inside one another

// A JSON value or key as one line of text, for messages; cut short when
// long. Arrays and objects are only named: however deeply they nest.
std::string shown(const Json& value) {
    // Only scalars are dumped, so the length of a message does not depend on how much a wrong
    // value contains.
    if (value.is_array()) return "an array";
    if (value.is_object()) return "an object";
    constexpr std::size_t kLongest = 60;
    // The replace handler matters: with the default one, dump throws on invalid UTF-8, and this
    // function is used to build error messages. Control characters come out escaped, which keeps
    // the text on one line.
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kLongest) {
        // The byte at `cut` is the first one dropped. If it is the second byte of a character that
        // began at 59, the cut moves back to 59 and the whole character goes.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
        text.resize(cut);
        text += "...";
    }
    return text;
}

std::string range(std::int64_t lo, std::int64_t hi) { return std::to_string(lo) + " to " + std::to_string(hi); }

// A JSON integer within lo..hi; floats (1.5, 1e3, 1.0), strings, booleans
// and integers out of range are not.
std::optional<std::int64_t> wholeNumber(const Json& value, std::int64_t lo, std::int64_t hi) {
    // This test comes first because nlohmann also reports unsigned numbers as integers, and
    // reading one above the signed 64-bit maximum as signed would wrap. The upper bound is cast to
    // unsigned for the comparison, so callers must not pass a negative one.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        const auto v = static_cast<std::int64_t>(u);
        return v >= lo ? std::optional(v) : std::nullopt;
    }
    // In a parsed document this branch sees the negative numbers, since non-negative ones are
    // stored as unsigned.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return (v >= lo && v <= hi) ? std::optional(v) : std::nullopt;
    }
    return std::nullopt;
}

// Decides whether a key is an address or a label. An empty text is neither digits nor a number,
// and a sign or prefix makes it a name: "-4" and "0x10" are treated as labels.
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
    // Callers test allDigits first, so there is no sign and the result is never negative. Leading
    // zeros are harmless: "020" is 20.
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::numeric_limits<std::int64_t>::max();
    return v;
}

// "%r0" .. "%r31", written the one way the assembler's listings write them.
std::optional<int> registerNumber(std::string_view key) {
    // The length test comes before substr and the digit tests, and limits the number to one or two
    // digits.
    if (key.size() < 3 || key.size() > 4 || key.substr(0, 2) != "%r") return std::nullopt;
    const std::string_view digits = key.substr(2);
    // "%r05" is refused, so each register has exactly one spelling. That lets the repeated-key
    // test in readDocument, which compares text, catch a register given twice in one object.
    if (!allDigits(digits) || (digits.size() == 2 && digits[0] == '0')) return std::nullopt;
    const std::int64_t n = digitsValue(digits);
    // Two digits reach up to 99, so %r32 to %r99 are turned away here.
    return n <= 31 ? std::optional(static_cast<int>(n)) : std::nullopt;
}

// Applied to an until given as a number or as digits. The multiple-of-4 rule follows from
// instructions being one 4-byte word each.
bool instructionAddress(std::int64_t a) { return a >= 0 && a <= kLastWordAddress && a % 4 == 0; }

std::string instructionAddressRule() {
    return "is not an instruction address (a multiple of 4 from 0 to " + std::to_string(kLastWordAddress) + ")";
}

}  // namespace

// Quotes and escapes a name for a message, and shortens it as shown does. It sits outside the
// unnamed namespace because ExpectationCheck.cpp calls it too.
std::string jsonString(std::string_view text) { return shown(Json(std::string(text))); }

namespace {

// Reads one JSON object into one Expectation. Each method returns true, or false with `error` set,
// and the first failure ends the parse, so the Expectation may then be half filled and must be
// thrown away. Use a new Parser for each object.
class Parser {
public:
    // Empty until fail sets it. parseRandom relies on that to tell whether parsePlace has already
    // explained a failure.
    std::string error;

    bool parseUntil(const Json& value, Expectation& e) {
        ExpectedPlace place;
        if (value.is_string()) {
            place.key = value.get<std::string>();
            if (place.key.empty()) return fail("until: an empty label");
            // A string of digits is an address just as a JSON number is, so "40" and 40 mean the
            // same. Anything else stays a name until resolveLabels finds its address.
            place.isLabel = !allDigits(place.key);
            if (!place.isLabel) {
                const std::int64_t address = digitsValue(place.key);
                if (!instructionAddress(address)) return fail("until: " + shown(value) + " " + instructionAddressRule());
                place.address = static_cast<std::int32_t>(address);
            }
        } else if (value.is_number_integer()) {
            // wholeNumber refuses negative and too large numbers before the narrowing cast below.
            // A float such as 40.0 does not get here: it falls to the last branch.
            const auto address = wholeNumber(value, 0, kLastWordAddress);
            if (!address || !instructionAddress(*address)) {
                return fail("until: " + shown(value) + " " + instructionAddressRule());
            }
            // The key is set for a number as well, so later code finds the place's text there
            // whichever way it was written.
            place.key = std::to_string(*address);
            place.address = static_cast<std::int32_t>(*address);
        } else {
            return fail("until: must be a label or a decimal byte address, not " + shown(value));
        }
        e.until = std::move(place);
        return true;
    }

    // Leaves `target` untouched on failure. `where` is the path to the value, such as `registers:
    // "%r3"`, and begins the message.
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
        // The narrowing below is exact only if lo and hi lie within 32 bits, which is up to the
        // caller.
        std::int64_t v = 0;
        if (!parseValue(key, value, lo, hi, v)) return false;
        target = static_cast<std::int32_t>(v);
        return true;
    }

    // The object form, with the values written out; the array form goes to parseRegisterList.
    // Register %r0 may be checked here although parseSetRegisters does not let it be set.
    bool parseRegisters(const Json& value, Expectation& e) {
        if (!value.is_object()) return fail("registers: must be an object such as {\"%r3\": 17}, not " + shown(value));
        // The ordered JSON type keeps the keys as the file has them, so the checks are later
        // reported in the file's order.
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

    // Serves both "words" and "bytes", which differ in the last address and the value range passed
    // in.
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
                // No lower bound is needed because a text of digits cannot be negative. A number
                // too long for 64 bits reads as the maximum and is refused here too.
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

    // The array form names registers without values. The caller has already made sure that the
    // value is an array; an empty one adds no checks.
    bool parseRegisterList(const Json& value, Expectation& e) {
        for (const Json& item : value) {
            const auto number = item.is_string() ? registerNumber(item.get<std::string>()) : std::nullopt;
            if (!number) {
                return fail("registers: must be an object such as {\"%r3\": 17}, not an array holding " + shown(item) +
                            " (a list of registers such as [\"%r3\"] takes the values of \"reference\")");
            }
            // The 0 is a placeholder. The true marks the entry for takeReferenceValues, which
            // overwrites the value once the model answer has run.
            e.registers.push_back({*number, 0, true});
        }
        return true;
    }

    // The counterpart of parseRegisterList for memory: each item is a label or an address as a
    // string, so a bare JSON number in the list is refused.
    bool parseMemoryList(std::string_view name, const Json& value, std::int32_t lastAddress,
                         std::vector<MemoryExpectation>& target) {
        for (const Json& item : value) {
            if (!item.is_string() || item.get<std::string>().empty()) {
                return fail(std::string(name) + ": must be an object such as {\"20\": 17}, not an array holding " +
                            shown(item) + " (a list of data labels or addresses takes the values of \"reference\")");
            }
            MemoryExpectation m;
            if (!parsePlace(name, item.get<std::string>(), lastAddress, m.place)) return false;
            // The value is filled in by takeReferenceValues. The mark also makes
            // takesReferenceValues true, and with it the file must name a reference.
            m.fromReference = true;
            target.push_back(std::move(m));
        }
        return true;
    }

    // A key of "words", "bytes" or "setWords": a data label or digits.
    bool parsePlace(std::string_view name, const std::string& key, std::int32_t lastAddress, ExpectedPlace& place) {
        // Nothing is looked up here. A label leaves with its address unset, and whether the name
        // exists is decided by resolveLabels against the assembled program.
        place.key = key;
        place.isLabel = !allDigits(key);
        if (!place.isLabel) {
            const std::int64_t address = digitsValue(key);
            if (address > lastAddress) {
                return fail(std::string(name) + ": address " + key + " is outside data memory (0 to " +
                            std::to_string(lastAddress) + ")");
            }
            place.address = static_cast<std::int32_t>(address);
        }
        return true;
    }

    bool parseSetRegisters(const Json& value, Expectation& e) {
        if (!value.is_object())
            return fail("setRegisters: must be an object such as {\"%r1\": 5}, not " + shown(value));
        for (const auto& [key, v] : value.items()) {
            const auto number = registerNumber(key);
            // Register %r0 is a valid register name but is refused as a setting, so the message
            // gives the range from %r1.
            if (!number || *number == 0)
                return fail("setRegisters: " + jsonString(key) + " is not a register (%r1 to %r31)");
            RegisterSetting r;
            r.number = *number;
            if (!parseValue("setRegisters: " + jsonString(key), v, kMinValue, kMaxValue, r.value)) return false;
            e.setRegisters.push_back(r);
        }
        return true;
    }

    // Reads the keys in any order first and applies the rules between them afterwards, since one
    // key can change what another may be. The result only describes the values to draw; nothing is
    // drawn here.
    bool parseRandom(std::string_view where, const Json& value, RandomValues& random) {
        if (!value.is_object())
            return fail(std::string(where) +
                        ": must be an object such as {\"seed\": 7, \"min\": -100, \"max\": 100, \"count\": 5}, not " +
                        shown(value));
        // The flags record which keys were present, which the stored numbers cannot tell: a min of
        // 0 in the file is different from no min at all.
        bool seed = false;
        bool min = false;
        bool max = false;
        for (const auto& [key, v] : value.items()) {
            const std::string at = std::string(where) + "." + key;
            std::int64_t n = 0;
            if (key == "seed") {
                // Checked separately from parseValue because a seed may use the full unsigned
                // 64-bit range, beyond what the signed bounds of wholeNumber can express.
                if (!v.is_number_unsigned())
                    return fail(at + ": " + shown(v) + " is not a whole number from 0 to " +
                                std::to_string(std::numeric_limits<std::uint64_t>::max()));
                random.seed = v.get<std::uint64_t>();
                seed = true;
            } else if (key == "min") {
                if (!parseValue(at, v, kMinValue, kMaxValue, n)) return false;
                random.min = n;
                min = true;
            } else if (key == "max") {
                if (!parseValue(at, v, kMinValue, kMaxValue, n)) return false;
                random.max = n;
                max = true;
            } else if (key == "count") {
                if (v.is_object()) {
                    // With -1 outside the accepted range, a bound that is still negative after the
                    // loop was not given. The test below then covers a missing bound and a
                    // reversed range at once.
                    std::int64_t lo = -1;
                    std::int64_t hi = -1;
                    for (const auto& [bound, b] : v.items()) {
                        if (bound != "min" && bound != "max")
                            return fail(at + ": a range is {\"min\": 1, \"max\": 8}, not " + shown(v));
                        // The key's name picks the variable to fill. A lower bound of 0 is
                        // accepted at this point, and the rule after the loop refuses it for
                        // values that are not packed.
                        if (!parseValue(at + "." + bound, b, 0, Memory::kSize, bound == "min" ? lo : hi)) return false;
                    }
                    if (lo < 0 || hi < 0 || lo > hi) return fail(at + ": needs \"min\" up to \"max\"");
                    random.count = static_cast<std::int32_t>(lo);
                    random.countMax = static_cast<std::int32_t>(hi);
                } else {
                    // A plain count starts at 1, while a range may start at 0.
                    if (!parseValue(at, v, 1, Memory::kSize, n)) return false;
                    random.count = static_cast<std::int32_t>(n);
                }
            } else if (key == "countTo") {
                ExpectedPlace place;
                // There are two kinds of failure here. A wrong type or an empty string has set no
                // error yet and gets the general message; an address outside memory was already
                // described by parsePlace, and that message is kept.
                if (!v.is_string() || v.get<std::string>().empty() ||
                    !parsePlace(at, v.get<std::string>(), kLastWordAddress, place))
                    return error.empty() ? fail(at + ": must be a data label or a decimal address, not " + shown(v))
                                         : false;
                random.countTo = std::move(place);
            } else if (key == "text") {
                // An empty text is refused because there would be no character to draw.
                if (!v.is_string() || v.get<std::string>().empty())
                    return fail(at + ": must be the characters to draw from, such as \"abc\", not " + shown(v));
                random.text = v.get<std::string>();
            } else if (key == "bytes") {
                if (!v.is_boolean()) return fail(at + ": must be true or false, not " + shown(v));
                random.bytes = v.get<bool>();
            } else if (key == "terminator") {
                // The terminator is one byte, so 0 to 255. How it relates to the text or the byte
                // range is checked after the loop, when those are known.
                if (!parseValue(at, v, 0, 255, n)) return false;
                random.terminator = static_cast<std::int32_t>(n);
            } else if (key == "perSubmission") {
                if (!v.is_boolean()) return fail(at + ": must be true or false, not " + shown(v));
                random.perSubmission = v.get<bool>();
            } else {
                return fail(std::string(where) + ": unknown key " + jsonString(key) +
                            " (the keys are seed, min, max, count, countTo, text, bytes, terminator, perSubmission)");
            }
        }
        // Text is handled apart and returns early: its characters define what can be drawn, so min
        // and max are refused and the rules below on the number range do not apply.
        if (random.text) {
            if (random.bytes || min || max) return fail(std::string(where) + ": text draws characters: no bytes, min or max");
            // A terminator among the characters would make the drawn text seem to end early. With
            // text "abc" and terminator 98, the code of "b", the setting is refused.
            if (random.text->find(static_cast<char>(random.terminator)) != std::string::npos)
                return fail(std::string(where) + ": the terminator is one of the text's characters");
            if (!seed) return fail(std::string(where) + ": needs \"seed\"");
            random.min = 0;
            random.max = 255;
            return checkCount(where, random);
        }
        // Bytes without either bound take the full range 0 to 255, and the flags are set so that
        // the later test for missing keys passes. With just one bound given, the defaults stay
        // away and that test refuses the setting.
        if (random.bytes && !min && !max) {
            random.min = 0;
            random.max = 255;
            min = max = true;
        }
        if (random.bytes && (random.min < 0 || random.max > 255))
            return fail(std::string(where) + ": bytes take min and max from 0 to 255");
        // With min, max and terminator all 0, for example, no byte could be drawn that is not the
        // end mark.
        if (random.bytes && random.min == random.max && random.min == random.terminator)
            return fail(std::string(where) + ": the only byte allowed is the terminator");
        // This is where a range such as {"min": 0, "max": 8} is refused for values that are not
        // packed.
        if (!random.packed() && random.count < 1) return fail(std::string(where) + ".count: at least 1");
        if (!seed || !min || !max) return fail(std::string(where) + ": needs \"seed\", \"min\" and \"max\"");
        // Equal bounds are accepted; only a reversed pair is an error.
        if (random.min > random.max)
            return fail(std::string(where) + ": min " + std::to_string(random.min) + " is above max " +
                        std::to_string(random.max));
        return checkCount(where, random);
    }

    // A first limit that does not depend on where the words start: the longest possible draw must
    // fit in the whole memory, kSize bytes at 4 bytes a word. The test against the actual start
    // follows in parseSetWords or, for a label, in resolveLabels.
    bool checkCount(std::string_view where, const RandomValues& random) {
        if (random.maxWords() > Memory::kSize / 4)
            return fail(std::string(where) + ": up to " + std::to_string(random.maxWords()) +
                        " words do not fit in data memory");
        return true;
    }

    bool parseSetWords(const Json& value, Expectation& e) {
        if (!value.is_object()) return fail("setWords: must be an object such as {\"count\": 5}, not " + shown(value));
        for (const auto& [key, v] : value.items()) {
            if (key.empty()) return fail("setWords: an empty key (a decimal address or a data label)");
            WordSetting w;
            if (!parsePlace("setWords", key, kLastWordAddress, w.place)) return false;
            const std::string where = "setWords: " + jsonString(key);
            // The object must hold "random" and nothing else. This branch has to come before the
            // general object branch further down, which refuses every other object.
            if (v.is_object() && v.size() == 1 && v.contains("random")) {
                RandomValues random;
                if (!parseRandom(where + ".random", v["random"], random)) return false;
                w.random = random;
            } else if (v.is_array()) {
                // An empty list would set nothing, so it is reported as a mistake and not quietly
                // skipped.
                if (v.empty()) return fail(where + ": an empty list");
                for (const Json& item : v) {
                    std::int64_t n = 0;
                    if (!parseValue(where, item, kMinValue, kMaxValue, n)) return false;
                    w.values.push_back(n);
                }
            } else if (v.is_object()) {
                // Without this branch a misspelt {"randon": {...}} would be reported as not being
                // a whole number, which hides the real mistake.
                return fail(where + ": an object must be {\"random\": {...}}");
            } else {
                // A single number is stored as a list of one, so the setting is used the same way
                // as a written list.
                std::int64_t n = 0;
                if (!parseValue(where, v, kMinValue, kMaxValue, n)) return false;
                w.values.push_back(n);
            }
            // A label has no address yet, so its fit is tested in resolveLabels. For a numeric
            // start it can be done now: a list of two words starting at the last word address is
            // refused.
            if (!w.place.isLabel && !Memory::wordsInside(w.place.address, w.count())) {
                return fail(where + ": " + std::to_string(w.count()) + " words from " + key +
                            " run past the end of data memory (" + std::to_string(kLastWordAddress) + ")");
            }
            e.setWords.push_back(std::move(w));
        }
        return true;
    }

    // One row per key: what it is called and how it is read.
    using KeyReader = bool (Parser::*)(std::string_view key, const Json& value, Expectation& e);
    // Pairs a key with the method that reads it. The shared signature passes the key along, so one
    // reader can serve several keys, and readers that need no key leave the parameter unnamed.
    struct KeyRule {
        std::string_view key;
        KeyReader read;
    };

    bool readUntil(std::string_view, const Json& v, Expectation& e) { return parseUntil(v, e); }
    bool readMaxCycles(std::string_view k, const Json& v, Expectation& e) {
        return parseCount(k, v, 0, kMaxCount, e.maxCycles);
    }
    bool readNsPerCycle(std::string_view k, const Json& v, Expectation& e) {
        return parseCount(k, v, Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle, e.nsPerCycle);
    }
    // The JSON type picks the meaning: an array names registers whose values come from the model
    // answer, while an object gives the values itself. "words" and "bytes" work the same way.
    bool readRegisters(std::string_view, const Json& v, Expectation& e) {
        return v.is_array() ? parseRegisterList(v, e) : parseRegisters(v, e);
    }
    bool readWords(std::string_view k, const Json& v, Expectation& e) {
        return v.is_array() ? parseMemoryList(k, v, kLastWordAddress, e.words)
                            : parseMemory(k, v, kLastWordAddress, kMinValue, kMaxValue, e.words);
    }
    // Differs from readWords in the last address, which is that of a byte, and in the value range
    // of -128 to 255.
    bool readBytes(std::string_view k, const Json& v, Expectation& e) {
        return v.is_array() ? parseMemoryList(k, v, kLastByteAddress, e.bytes)
                            : parseMemory(k, v, kLastByteAddress, kMinByte, kMaxByte, e.bytes);
    }
    bool readPc(std::string_view k, const Json& v, Expectation& e) {
        std::int64_t pc = 0;
        if (!parseValue(k, v, kMinValue, kMaxValue, pc)) return false;
        e.pc = pc;
        return true;
    }
    bool readNoWarnings(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_boolean()) return fail("noWarnings: must be true or false, not " + shown(v));
        e.noWarnings = v.get<bool>();
        return true;
    }
    // A count bound: a whole number, or "reference" / "reference+N".
    bool readBound(std::string_view k, const Json& v, Expectation& e, Count count) {
        // A non-string goes straight to parseCount, so a wrong type such as true gets the plain
        // message about whole numbers. The limit is stored through Expectation::bound, which picks
        // the member for this count.
        if (!v.is_string()) return parseCount(k, v, 0, kMaxCount, e.bound(count));
        constexpr std::string_view kReference = "reference";
        const std::string text = v.get<std::string>();
        std::int64_t margin = 0;
        bool ok = text.starts_with(kReference);
        if (ok && text.size() > kReference.size()) {
            // The text is longer than "reference" here, so skipping one more character stays
            // within the string and substr cannot throw. For "reference+" the digits are empty and
            // allDigits refuses them.
            const std::string_view digits = std::string_view(text).substr(kReference.size() + 1);
            // Ten digits are enough for the largest count, 2147483647; the test on the next lines
            // then refuses larger ten-digit numbers. For "reference+10" the margin is 10.
            ok = text[kReference.size()] == '+' && allDigits(digits) && digits.size() <= 10;
            margin = ok ? digitsValue(digits) : 0;
            ok = ok && margin <= kMaxCount;
        }
        if (!ok) {
            return fail(std::string(k) + ": must be a whole number from " + range(0, kMaxCount) +
                        ", \"reference\" or \"reference+N\" (the model answer's count plus N), not " + shown(v));
        }
        // Storing a 0 also makes the optional present, which the rules at the end of parse depend
        // on when they ask whether the limit needs until.
        e.bound(count) = 0;  // until the model answer has run
        // This entry is what tells takeReferenceBounds to replace the placeholder, and what makes
        // parse insist on a "reference" file.
        e.referenceBounds.push_back({count, static_cast<std::int32_t>(margin)});
        return true;
    }
    bool readMaxCyclesToFinish(std::string_view k, const Json& v, Expectation& e) {
        return readBound(k, v, e, Count::CyclesToFinish);
    }
    bool readMaxInstructions(std::string_view k, const Json& v, Expectation& e) {
        return readBound(k, v, e, Count::Instructions);
    }
    bool readMaxJumps(std::string_view k, const Json& v, Expectation& e) { return readBound(k, v, e, Count::Jumps); }
    bool readMaxMemoryWrites(std::string_view k, const Json& v, Expectation& e) {
        return readBound(k, v, e, Count::MemoryWrites);
    }
    bool readLabelsFrom(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_string() || (v.get<std::string>() != "reference" && v.get<std::string>() != "program"))
            return fail("labelsFrom: must be \"reference\" (the model answer's data labels) or \"program\", not " +
                        shown(v));
        e.labelsFromReference = v.get<std::string>() == "reference";
        return true;
    }
    bool readMaxCpi(std::string_view, const Json& v, Expectation& e) {
        // A whole number such as 2 is accepted as well as 1.5. Zero is refused, and the upper
        // limit keeps the printed number short.
        if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > kMaxCount)
            return fail("maxCpi: must be a number above 0 such as 1.5, not " + shown(v));
        e.maxCpi = v.get<double>();
        return true;
    }
    // Serves "icache" and "dcache"; the key decides which of the two configurations is filled.
    bool readCache(std::string_view k, const Json& v, Expectation& e) {
        // A local text that hides the member of the same name: parseCacheConfig writes its reason
        // here, and fail then stores it in the member with the key in front.
        std::string error;
        std::optional<CacheConfig> c = v.is_string() ? parseCacheConfig(v.get<std::string>(), error) : std::nullopt;
        if (!c) {
            return fail(std::string(k) + ": " +
                        (v.is_string() ? error : "must be a cache description such as \"sets=16,ways=2,miss=10\", not " +
                                                     shown(v)));
        }
        (k == "icache" ? e.caches.instruction : e.caches.data) = c;
        return true;
    }
    bool readMachine(std::string_view, const Json& v, Expectation& e) {
        // The name is checked at once against the known machines, so a later step can look it up
        // again by the stored name.
        if (!v.is_string() || findMachine(v.get<std::string>()) == nullptr)
            return fail("machine: must be one of " + machineNames() + ", not " + shown(v));
        e.machine = v.get<std::string>();
        return true;
    }
    bool readDelays(std::string_view, const Json& v, Expectation& e) {
        std::string reason;
        // The list starts empty so that it holds exactly what this key gives.
        e.delays.clear();
        if (!delaysFromJson(v, e.delays, reason)) return fail("delays: " + reason);
        return true;
    }
    bool readMaxMissRate(std::string_view, const Json& v, Expectation& e) {
        // The object may name one cache or both. An empty one is refused, since it would look like
        // a limit while checking nothing.
        if (!v.is_object() || v.empty())
            return fail("maxMissRate: must be an object such as {\"data\": 0.1}, not " + shown(v));
        for (const auto& [cache, rate] : v.items()) {
            if (cache != "data" && cache != "instruction")
                return fail("maxMissRate: the caches are \"data\" and \"instruction\", not " + jsonString(cache));
            // A rate is a fraction, not a percentage: 0.1 allows one miss in ten accesses. Both
            // ends are accepted, and 0 means that no miss is allowed.
            if (!rate.is_number() || rate.get<double>() < 0 || rate.get<double>() > 1)
                return fail("maxMissRate: " + cache + ": must be a number from 0 to 1, not " + shown(rate));
            (cache == "data" ? e.maxDataMissRate : e.maxInstructionMissRate) = rate.get<double>();
        }
        return true;
    }
    bool readMaxStallCycles(std::string_view k, const Json& v, Expectation& e) {
        return readBound(k, v, e, Count::StallCycles);
    }
    bool readInitRegisters(std::string_view, const Json& v, Expectation& e) {
        // A value that is not a string and a string without a valid seed both end up as an empty
        // optional, so one message covers the two cases.
        e.initRegistersSeed = v.is_string() ? randomRegistersSeed(v.get<std::string>()) : std::nullopt;
        if (!e.initRegistersSeed) {
            return fail("initRegisters: expected \"random:SEED\" with SEED a decimal number from 0 to " +
                        std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", not " + shown(v));
        }
        return true;
    }
    bool readSetRegisters(std::string_view, const Json& v, Expectation& e) { return parseSetRegisters(v, e); }
    bool readFillMemory(std::string_view, const Json& v, Expectation& e) {
        // Plain "random" means seed 0 and is tested before the form with a seed, so the memory
        // contents repeat from run to run either way.
        if (v.is_string() && v.get<std::string>() == "random") {
            e.fillMemorySeed = 0;
            return true;
        }
        e.fillMemorySeed = v.is_string() ? randomRegistersSeed(v.get<std::string>()) : std::nullopt;
        if (!e.fillMemorySeed)
            return fail("fillMemory: expected \"random\" or \"random:SEED\", not " + shown(v));
        return true;
    }
    bool readSetWords(std::string_view, const Json& v, Expectation& e) { return parseSetWords(v, e); }
    bool readName(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_string() || v.get<std::string>().empty())
            return fail("name: must be a non-empty text, not " + shown(v));
        e.name = v.get<std::string>();
        return true;
    }
    bool readPoints(std::string_view k, const Json& v, Expectation& e) {
        // parseCount fills an optional, while the points are a plain number that keeps its default
        // when the key is absent; the local variable bridges the two.
        std::optional<std::int32_t> points;
        if (!parseCount(k, v, 0, kMaxPoints, points)) return false;
        e.points = *points;
        return true;
    }
    bool readLint(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_boolean()) return fail("lint: must be true or false, not " + shown(v));
        e.lint = v.get<bool>();
        return true;
    }
    bool readFeedback(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_string() || (v.get<std::string>() != "detailed" && v.get<std::string>() != "plain"))
            return fail("feedback: must be \"detailed\" or \"plain\", not " + shown(v));
        e.detailedFeedback = v.get<std::string>() == "detailed";
        return true;
    }
    bool readHidden(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_boolean()) return fail("hidden: must be true or false, not " + shown(v));
        e.hidden = v.get<bool>();
        return true;
    }
    // Stores the name and nothing more; the file is not opened here. An empty name is refused
    // because parse uses emptiness to mean that no reference was given.
    bool readReference(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_string() || v.get<std::string>().empty())
            return fail("reference: must be a file name, not " + shown(v));
        e.reference = v.get<std::string>();
        return true;
    }

    bool readHarness(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_string() || v.get<std::string>().empty())
            return fail("harness: must be a file name, not " + shown(v));
        e.harness = v.get<std::string>();
        return true;
    }
    // The order of the list matters later: evaluateExpectation matches the recorded values to
    // these registers by position.
    bool readPreserved(std::string_view, const Json& v, Expectation& e) {
        if (!v.is_array()) return fail("preserved: must be a list of registers such as [\"%r16\"], not " + shown(v));
        for (const Json& item : v) {
            const auto number = item.is_string() ? registerNumber(item.get<std::string>()) : std::nullopt;
            if (!number) return fail("preserved: must name registers %r0..%r31, not " + shown(item));
            e.preserved.push_back(*number);
        }
        return true;
    }

    // A key is accepted if and only if it has a row here, and the same table supplies the list in
    // the unknown-key message. The order affects that list alone, as the keys of a file are read
    // in the file's order.
    static constexpr KeyRule kKeys[] = {
        {"until", &Parser::readUntil},
        {"maxCycles", &Parser::readMaxCycles},
        {"nsPerCycle", &Parser::readNsPerCycle},
        {"registers", &Parser::readRegisters},
        {"words", &Parser::readWords},
        {"bytes", &Parser::readBytes},
        {"pc", &Parser::readPc},
        {"noWarnings", &Parser::readNoWarnings},
        {"maxCyclesToFinish", &Parser::readMaxCyclesToFinish},
        {"maxCpi", &Parser::readMaxCpi},
        {"maxStallCycles", &Parser::readMaxStallCycles},
        {"maxInstructions", &Parser::readMaxInstructions},
        {"maxJumps", &Parser::readMaxJumps},
        {"maxMemoryWrites", &Parser::readMaxMemoryWrites},
        {"machine", &Parser::readMachine},
        {"delays", &Parser::readDelays},
        {"icache", &Parser::readCache},
        {"dcache", &Parser::readCache},
        {"maxMissRate", &Parser::readMaxMissRate},
        {"labelsFrom", &Parser::readLabelsFrom},
        {"initRegisters", &Parser::readInitRegisters},
        {"setRegisters", &Parser::readSetRegisters},
        {"setWords", &Parser::readSetWords},
        {"fillMemory", &Parser::readFillMemory},
        {"name", &Parser::readName},
        {"points", &Parser::readPoints},
        {"hidden", &Parser::readHidden},
        {"lint", &Parser::readLint},
        {"feedback", &Parser::readFeedback},
        {"reference", &Parser::readReference},
        {"harness", &Parser::readHarness},
        {"preserved", &Parser::readPreserved},
    };

    static std::string knownKeys() {
        std::string keys;
        for (const KeyRule& rule : kKeys) {
            keys += keys.empty() ? "" : ", ";
            keys += rule.key;
        }
        // "cases" has no row because parseExpectationFile takes it out before a case is parsed, so
        // it is added to the list by hand.
        return keys + ", cases";
    }

    // Works in two passes: first each key is read on its own, then the rules between keys are
    // tested. The second pass has to wait, because the file may put maxCpi before the until it
    // depends on.
    bool parse(const Json& doc, Expectation& e) {
        if (!doc.is_object()) return fail("the expectation must be one JSON object, not " + shown(doc));
        for (const auto& [key, value] : doc.items()) {
            const KeyRule* rule = nullptr;
            // Each key occurs once in the table, so running on after a match does no harm.
            for (const KeyRule& candidate : kKeys) {
                if (candidate.key == key) rule = &candidate;
            }
            if (rule == nullptr) return fail("unknown key " + jsonString(key) + " (the keys are " + knownKeys() + ")");
            if (!(this->*rule->read)(key, value, e)) return false;
        }
        // The tests from here on ask whether an optional is present, not whether its number is
        // above 0: a "maxCyclesToFinish" of 0 is still a limit and still needs until.
        if (e.maxCyclesToFinish && !e.until) return fail("maxCyclesToFinish: needs \"until\" to say what finishing is");
        // Without a model answer the placeholder zeros in those entries would be compared as if
        // they were real values.
        if (e.takesReferenceValues() && e.reference.empty()) {
            return fail(
                "a list of names in registers, words or bytes takes its values from \"reference\", which is missing");
        }
        if (e.maxCpi && !e.until) return fail("maxCpi: needs \"until\" to say what finishing is");
        if (e.maxStallCycles && !e.until) return fail("maxStallCycles: needs \"until\" to say what finishing is");
        if ((e.maxDataMissRate || e.maxInstructionMissRate) && !e.until)
            return fail("maxMissRate: needs \"until\" to say what finishing is");
        // The pairs hold copies of the three optionals, so that one loop can test them and name
        // the key in its message.
        for (const auto& [key, count] : {std::pair{"maxInstructions", e.maxInstructions},
                                         std::pair{"maxJumps", e.maxJumps},
                                         std::pair{"maxMemoryWrites", e.maxMemoryWrites}}) {
            if (count && !e.until) return fail(std::string(key) + ": needs \"until\" to say what finishing is");
        }
        if (!e.referenceBounds.empty() && e.reference.empty())
            return fail("a count given as \"reference\" is the model answer's, and \"reference\" is missing");
        // Only an explicit "reference" sets this flag in the parser; resolveLabels then reads data
        // labels from the model answer's image.
        if (e.labelsFromReference && e.reference.empty())
            return fail("labelsFrom: \"reference\" takes the model answer's labels, and \"reference\" is missing");
        // Preservation compares a register at the call with the same register at the return, so it
        // has no meaning without a driver that makes the call.
        if (!e.preserved.empty() && e.harness.empty())
            return fail("preserved: the registers a subroutine keeps are checked across the driver's call, and \"harness\" is missing");
        return true;
    }

private:
    // Returns false so that a reader can store the message and leave in a single return statement.
    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }
};


// The JSON document, or empty with `error` set.
std::optional<Json> readDocument(std::string_view text, std::string& error) {
    // Objects being read, innermost last, with the keys seen in each: a
    // repeated key is refused rather than silently keeping one of the values.
    // Nesting deeper than any expectation needs is refused while reading, so
    // that no deep document is ever built (copies and messages recurse).
    std::vector<std::set<std::string>> objects;
    // Holds the first repeated key and is looked at after the parse. Reading goes on meanwhile, so
    // a syntax error further down is reported in preference to it.
    std::string repeated;
    // Thrown out of the callback to stop at once. Returning false would not do: nlohmann then
    // drops the value but keeps reading the document.
    struct TooDeep {};
    const Json::parser_callback_t watchKeys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        // The outermost value is at depth 0, so 32 levels are accepted and the 33rd throws before
        // it is built.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxDepth) {
            throw TooDeep{};
        }
        switch (event) {
            // One set per open object, so the same key may appear in two different objects, such
            // as "min" in two random settings, without counting as repeated.
            case Json::parse_event_t::object_start: objects.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!objects.empty()) objects.pop_back();
                break;
            case Json::parse_event_t::key:
                // insert reports false in `second` when the key is already in the innermost
                // object's set. The last condition keeps the first repeat found.
                if (parsed.is_string() && !objects.empty() && !objects.back().insert(parsed.get<std::string>()).second &&
                    repeated.empty()) {
                    repeated = parsed.get<std::string>();
                }
                break;
            default: break;
        }
        // Returning true keeps the value: the callback watches and never filters the document.
        return true;
    };
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end(), watchKeys);
    } catch (const TooDeep&) {
        error = "the document nests arrays and objects more than " + std::to_string(kMaxDepth) + " deep";
        return std::nullopt;
    } catch (const Json::exception& e) {
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, ..."
        if (const auto close = what.find("] "); !what.empty() && what[0] == '[' && close != std::string::npos) {
            // The library's bracketed prefix names its exception class and number, which mean
            // nothing to someone editing an expectation file.
            what.erase(0, close + 2);
        }
        // "...; last read: '<the token so far>'": a token can be long.
        constexpr std::string_view kLastRead = "; last read: '";
        // The extra 1 in the test below stands for the closing quote: a token of 40 characters is
        // left whole, and one of 41 is cut to 40 with "...'" closing the quote again.
        constexpr std::size_t kLongestToken = 40;
        if (const auto at = what.find(kLastRead);
            at != std::string::npos && what.size() > at + kLastRead.size() + kLongestToken + 1) {
            what.resize(at + kLastRead.size() + kLongestToken);
            what += "...'";
        }
        constexpr std::size_t kLongest = 240;  // "number overflow parsing '<all the digits>'"
        // A second limit on the whole message, for errors that quote the input in some other form
        // than the last token read.
        if (what.size() > kLongest) {
            what.resize(kLongest);
            what += "...";
        }
        error = "malformed JSON: " + what;
        return std::nullopt;
    }
    // Tested only once the document has parsed. The document itself no longer shows the repeat,
    // which is why the callback had to note it.
    if (!repeated.empty()) {
        error = "the key " + jsonString(repeated) + " appears twice in one object";
        return std::nullopt;
    }
    return doc;
}

}  // namespace

// Reads a document as a single expectation. The result holds either an expectation or an error,
// and the half-filled Expectation of a failed parse is never handed out.
ExpectationParse parseExpectation(std::string_view text) {
    ExpectationParse result;
    const std::optional<Json> doc = readDocument(text, result.error);
    if (!doc) return result;
    Parser parser;
    Expectation expectation;
    if (!parser.parse(*doc, expectation)) {
        result.error = std::move(parser.error);
        return result;
    }
    result.expectation = std::move(expectation);
    return result;
}

// Accepts two forms: a plain expectation, which becomes a list of one case, or an object with
// "cases", whose other keys are shared by each case. `file` is set in the result only when the
// whole document is good, so one bad case refuses the file.
ExpectationFileParse parseExpectationFile(std::string_view text) {
    ExpectationFileParse result;
    const std::optional<Json> doc = readDocument(text, result.error);
    if (!doc) return result;
    ExpectationFile file;
    // A document that is not an object takes this branch too, so that Parser::parse gives its
    // usual message about needing one JSON object.
    if (!doc->is_object() || !doc->contains("cases")) {
        Parser parser;
        Expectation expectation;
        if (!parser.parse(*doc, expectation)) {
            result.error = std::move(parser.error);
            return result;
        }
        // hasCases is not set here, and the case gets no default name, so a caller can tell this
        // form from a list with one case.
        file.cases.push_back(std::move(expectation));
        result.file = std::move(file);
        return result;
    }
    file.hasCases = true;
    // The const operator[] requires the key to exist, which the test for "cases" above has
    // ensured.
    const Json& cases = (*doc)["cases"];
    if (!cases.is_array() || cases.empty()) {
        result.error = "cases: must be a non-empty list of objects, not " + shown(cases);
        return result;
    }
    // A copy of everything but the list, used as the starting point of each case. Its keys are not
    // checked by themselves, so a mistake in a shared key is reported under the first case,
    // cases[0].
    Json shared = *doc;
    shared.erase("cases");
    // Copied into the cases, a shared name would give several of them the same one and run into
    // the test for unique names, with a misleading message.
    if (shared.contains("name")) {
        result.error = "name: names a case; at the top level of a file with \"cases\" it means nothing";
        return result;
    }
    std::set<std::string> names;
    std::int64_t totalPoints = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string where = "cases[" + std::to_string(i) + "]";
        if (!cases[i].is_object()) {
            result.error = where + ": must be an object, not " + shown(cases[i]);
            return result;
        }
        // Without this test the inner "cases" would be copied into the merged object and reported
        // as an unknown key.
        if (cases[i].contains("cases")) {
            result.error = where + ": cases do not nest";
            return result;
        }
        Json merged = shared;
        // A key in the case replaces the shared value whole; objects are not merged. With shared
        // registers {"%r3": 1} and a case's registers {"%r4": 2}, that case checks %r4 and not
        // %r3.
        for (const auto& [key, value] : cases[i].items()) merged[key] = value;
        Parser parser;
        Expectation expectation;
        // The rules between keys run on the merged object, so a case may give maxCpi while until
        // stands at the top level.
        if (!parser.parse(merged, expectation)) {
            // The index in the message counts from 0 as in JSON paths, whereas the default name
            // below counts from 1: cases[0] becomes "case 1".
            result.error = where + ": " + parser.error;
            return result;
        }
        if (expectation.name.empty()) expectation.name = "case " + std::to_string(i + 1);
        totalPoints += expectation.points;
        // Each case is limited to 1000000 points, but the sum needs its own test: 2147 such cases
        // give 2147000000, which fits in 32 bits, and one more gives 2148000000, which does not.
        // The 64-bit total cannot overflow before this test stops it.
        if (totalPoints > std::numeric_limits<std::int32_t>::max()) {
            result.error = where + ": the points of the cases add up to more than " +
                           std::to_string(std::numeric_limits<std::int32_t>::max());
            return result;
        }
        // Default names take part as well: if the first case is named "case 2" and the second has
        // no name, the second is refused.
        if (!names.insert(expectation.name).second) {
            result.error = where + ": the name " + jsonString(expectation.name) + " is taken by an earlier case";
            return result;
        }
        file.cases.push_back(std::move(expectation));
    }
    result.file = std::move(file);
    return result;
}

// Tells whether some register, word or byte was listed without a value. Limits given as
// "reference" do not count here; parse tests those through referenceBounds.
bool Expectation::takesReferenceValues() const {
    for (const RegisterExpectation& r : registers) {
        if (r.fromReference) return true;
    }
    // Words and bytes are held in lists of the same type, so one loop over two pointers covers
    // both without copying them.
    for (const auto* list : {&words, &bytes}) {
        for (const MemoryExpectation& m : *list) {
            if (m.fromReference) return true;
        }
    }
    return false;
}

}  // namespace velatrix::cli
