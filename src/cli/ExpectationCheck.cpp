// An expectation against a program and a machine: label names to addresses
// from the assembled image, the model answer's values, and the checks on
// the machine after the run (CheckExpectation.h).
#include "cli/CheckExpectation.h"
#include "cli/ExpectationText.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "assembler/Assembler.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix::cli {

namespace {

// The first label of this name in the code or the data section.
std::string resolvePlace(std::string_view where, ExpectedPlace& place, const Assembler& image, bool inCode,
                         std::int32_t lastAddress) {
    // A numeric place got its address while the file was parsed, so there is nothing to look up
    // and the empty string means no error.
    if (!place.isLabel) return {};
    const auto address = image.labelAddressIn(place.key, inCode);
    const std::string what = std::string(where) + ": " + jsonString(place.key);
    if (!address) {
        // The name is looked up in the other section purely to word the message: a label that
        // exists on the wrong side is a different mistake from one that does not exist at all.
        if (image.labelAddressIn(place.key, !inCode)) {
            return what + (inCode ? " is a data label; until takes a code label or an instruction address"
                                  : " is a code label; words and bytes take data labels or decimal addresses");
        }
        return what + " is not a label of the program";
    }
    // Later steps use the address as an index into memory without testing it again, so a label
    // that lies beyond the last address must be turned away here.
    if (*address < 0 || *address > lastAddress) {
        return what + " is at " + std::to_string(*address) + ", outside the memory (0 to " +
               std::to_string(lastAddress) + ")";
    }
    // From here on a label and a numeric place look the same to the checks: both carry a usable
    // address, and the key serves for messages.
    place.address = *address;
    return {};
}

// The actual value shown the way the expected one was written.
std::int64_t shown32(std::int64_t written, std::uint32_t bits) {
    // A written value above 2147483647 can only have meant the unsigned reading. With the bits
    // 0xFFFFFFFF, an expected 4294967290 shows the actual value as 4294967295, while an expected 5
    // shows it as -1.
    return written > std::numeric_limits<std::int32_t>::max() ? static_cast<std::int64_t>(bits)
                                                              : static_cast<std::int32_t>(bits);
}

// A label is shown with its resolved address, as in "word at total (20)", and a numeric place as
// "word at 20". Labels must be resolved first, or the number shown is not the label's.
std::string placeItem(std::string_view what, const ExpectedPlace& place) {
    std::string item = std::string(what) + " at ";
    item += place.isLabel ? place.key + " (" + std::to_string(place.address) + ")" : std::to_string(place.address);
    return item;
}

}  // namespace

// Fills in the address of each label in place and returns the first error, or an empty string when
// every label was found. It has to run before evaluateExpectation and takeReferenceValues, which
// read the addresses without looking at isLabel.
std::string resolveLabels(Expectation& expectation, const Assembler& image, const Assembler* dataLabels) {
    // Data labels come from the other image only when the expectation asks for that and the caller
    // supplied one; otherwise the program's own labels count. The label of until is looked up in
    // the program either way, since it names a place in the code that runs.
    const Assembler& data = expectation.labelsFromReference && dataLabels != nullptr ? *dataLabels : image;
    if (expectation.until) {
        std::string error = resolvePlace("until", *expectation.until, image, true, kLastWordAddress);
        if (!error.empty()) return error;
    }
    for (MemoryExpectation& m : expectation.words) {
        std::string error = resolvePlace("words", m.place, data, false, kLastWordAddress);
        if (!error.empty()) return error;
    }
    for (MemoryExpectation& m : expectation.bytes) {
        std::string error = resolvePlace("bytes", m.place, data, false, kLastByteAddress);
        if (!error.empty()) return error;
    }
    for (WordSetting& w : expectation.setWords) {
        std::string error = resolvePlace("setWords", w.place, data, false, kLastWordAddress);
        if (!error.empty()) return error;
        // A random setting may also name a second place through countTo, and that place can be a
        // label of its own that needs an address.
        if (w.random && w.random->countTo) {
            std::string countError = resolvePlace("setWords", *w.random->countTo, data, false, kLastWordAddress);
            if (!countError.empty()) return countError;
        }
        // The parser makes this same test for numeric addresses, but for a label the start is
        // known only now. It comes after the label is resolved because it needs the address as
        // well as the number of words.
        if (!Memory::wordsInside(w.place.address, w.count())) {
            return "setWords: " + jsonString(w.place.key) + ": " + std::to_string(w.count()) + " words from " +
                   std::to_string(w.place.address) + " run past the end of data memory (" +
                   std::to_string(kLastWordAddress) + ")";
        }
    }
    return {};
}

// Ties each Count to the member that holds its limit, so that the parser, takeReferenceBounds and
// evaluateExpectation can work with any count through one call. It returns a reference, so
// assigning to it sets the limit.
std::optional<std::int32_t>& Expectation::bound(Count count) {
    switch (count) {
        case Count::CyclesToFinish: return maxCyclesToFinish;
        case Count::StallCycles: return maxStallCycles;
        case Count::Instructions: return maxInstructions;
        case Count::Jumps: return maxJumps;
        case Count::MemoryWrites: return maxMemoryWrites;
    }
    // Reached only by a value outside the enumerators handled above; the function returns a
    // reference and so must name some member.
    return maxCyclesToFinish;
}

const std::optional<std::int32_t>& Expectation::bound(Count count) const {
    // The cast lets both overloads share one switch. The other overload merely picks a member and
    // changes nothing, and the result is const again for the caller.
    return const_cast<Expectation&>(*this).bound(count);
}

// The measured side of Expectation::bound: the same Count picks the limit there and the number to
// hold against it here, so a new enumerator needs a case in both.
std::uint64_t RunOutcome::count(Count which) const {
    switch (which) {
        case Count::CyclesToFinish: return static_cast<std::uint64_t>(cycles);
        case Count::StallCycles: return stallCycles;
        case Count::Instructions: return completed;
        case Count::Jumps: return jumps;
        case Count::MemoryWrites: return memoryWrites;
    }
    return 0;
}

// Replaces the 0 the parser stored for a limit given as "reference" or "reference+N". It must run
// after the model answer's run and before evaluateExpectation, or the limit stays at 0.
void takeReferenceBounds(Expectation& expectation, const RunOutcome& referenceRun) {
    for (const ReferenceBound& b : expectation.referenceBounds) {
        // The sum is made in 64 bits and then capped at the largest 32-bit value, so a big count
        // plus a margin cannot wrap to a negative limit. A count of 120 with margin 10 gives 130.
        const std::uint64_t bound = referenceRun.count(b.count) + static_cast<std::uint64_t>(b.margin);
        expectation.bound(b.count) =
            static_cast<std::int32_t>(std::min<std::uint64_t>(bound, std::numeric_limits<std::int32_t>::max()));
    }
}

// Copies values from the model answer's machine into the entries that asked for them. The lists of
// both expectations are matched by index, so they must hold the same entries in the same order.
// The address is taken from the `reference` entry, because a label may lie elsewhere in the model
// answer than in the checked program.
void takeReferenceValues(Expectation& expectation, const Expectation& reference, const Processor& referenceMachine) {
    const Memory& data = dataMemory(referenceMachine);
    for (std::size_t i = 0; i < reference.registers.size(); ++i) {
        if (!reference.registers[i].fromReference) continue;
        expectation.registers[i].value =
            registerFile(referenceMachine).storage[static_cast<std::size_t>(reference.registers[i].number)];
    }
    for (std::size_t i = 0; i < reference.words.size(); ++i) {
        if (!reference.words[i].fromReference) continue;
        expectation.words[i].value = data.readWord(reference.words[i].place.address);
    }
    for (std::size_t i = 0; i < reference.bytes.size(); ++i) {
        if (!reference.bytes[i].fromReference) continue;
        // Read from byte storage, so the value is compared and shown as 0 to 255.
        expectation.bytes[i].value = data.storage[static_cast<std::size_t>(reference.bytes[i].place.address)];
    }
}

// Builds one result per check, passed or not, in a fixed order: final state first, then the limits
// that need until. Labels must be resolved and reference values and limits taken before the call.
std::vector<CheckResult> evaluateExpectation(const Expectation& expectation, const Processor& processor,
                                             const RunOutcome& outcome) {
    std::vector<CheckResult> checks;
    // Passing is decided on the 32 bits alone, so an expected -1 and an expected 4294967295 both
    // match 0xFFFFFFFF. The parser's value range keeps the narrowing cast from dropping anything
    // but the sign extension.
    const auto add32 = [&checks](std::string item, std::int64_t written, std::int32_t actual) {
        const auto bits = static_cast<std::uint32_t>(actual);
        checks.push_back({std::move(item), written, shown32(written, bits),
                          static_cast<std::uint32_t>(written) == bits, false});
    };
    for (const RegisterExpectation& r : expectation.registers) {
        add32("%r" + std::to_string(r.number), r.value,
              registerFile(processor).storage[static_cast<std::size_t>(r.number)]);
    }
    // Entry i of the outcome belongs to register i of the expectation's list; stopping at the
    // shorter list keeps both accesses inside their vectors.
    for (std::size_t i = 0; i < expectation.preserved.size() && i < outcome.preserved.size(); ++i) {
        const int r = expectation.preserved[i];
        const RunOutcome::Preserved& kept = outcome.preserved[i];
        // The value at the call is what is expected. If no value at the return was recorded, the
        // register's value at the end of the run stands in for it.
        add32("%r" + std::to_string(r) + " preserved", kept.atCall,
              kept.atReturn.value_or(registerFile(processor).storage[static_cast<std::size_t>(r)]));
        if (outcome.calls > 1 && kept.call > 0) {
            checks.back().note = "at call " + std::to_string(kept.call) + " of " + std::to_string(outcome.calls);
        }
    }
    // With a harness, one more check covers how the subroutine was entered and left. A run with no
    // call fails even though no wrong way was counted, because otherwise nothing would have been
    // tested.
    if (outcome.harnessed) {
        CheckResult calls{"call and return", 0, outcome.wrongWays, outcome.calls > 0 && outcome.wrongWays == 0, false};
        if (outcome.calls == 0) {
            calls.message = "the driver never called student";
        } else if (outcome.wrongWays > 0) {
            calls.message = outcome.wrongWay;
            // The first wrong way is told in full and the rest are counted: 3 wrong ways add "(and
            // 2 more wrong ways in or out)".
            if (outcome.wrongWays > 1)
                calls.message += " (and " + std::to_string(outcome.wrongWays - 1) + " more wrong ways in or out)";
        }
        checks.push_back(std::move(calls));
    }
    const Memory& data = dataMemory(processor);
    for (const MemoryExpectation& m : expectation.words) {
        add32(placeItem("word", m.place), m.value, data.readWord(m.place.address));
    }
    for (const MemoryExpectation& m : expectation.bytes) {
        const std::uint8_t byte = data.storage[static_cast<std::size_t>(m.place.address)];
        // A negative expectation shows the byte as signed, others as unsigned: 0xFF appears as -1
        // beside an expected -2 and as 255 beside an expected 7. The verdict compares the 8 bits,
        // so -1 and 255 both match 0xFF.
        const std::int64_t actual = m.value < 0 ? static_cast<std::int8_t>(byte) : byte;
        checks.push_back({placeItem("byte", m.place), m.value, actual, static_cast<std::uint8_t>(m.value) == byte, false});
    }
    if (expectation.pc) {
        add32("pc", *expectation.pc, processor.component(processor.pcId).out(0));
    }
    if (expectation.noWarnings) {
        checks.push_back({"warnings", 0, outcome.warnings, outcome.warnings == 0, false});
    }
    // Without until there is no point to count up to, and a run that never got there has no
    // meaningful counts. No result is added for the missed until itself, so a caller must look at
    // untilReached as well as at this list.
    if (!expectation.until || !outcome.untilReached) return checks;
    // The counts up to until; one from the model answer says so.
    const auto addCount = [&](std::string item, Count count) {
        const std::optional<std::int32_t>& bound = expectation.bound(count);
        if (!bound) return;
        const std::uint64_t actual = outcome.count(count);
        CheckResult check{std::move(item), *bound, static_cast<std::int64_t>(actual),
                          actual <= static_cast<std::uint64_t>(*bound), true};
        for (const ReferenceBound& b : expectation.referenceBounds) {
            if (b.count != count) continue;
            // Taking the margin off again recovers the model answer's own count for the note: a
            // limit of 130 with margin 10 reads "the model answer's 120 + 10".
            const std::int64_t model = *bound - b.margin;
            check.note = "the model answer's " + std::to_string(model) +
                         (b.margin > 0 ? " + " + std::to_string(b.margin) : std::string());
        }
        checks.push_back(std::move(check));
    };
    addCount("cycles to finish", Count::CyclesToFinish);
    if (expectation.maxCpi) {
        // A run without a CPI fails this check, and the empty actualDecimal makes describeFailure
        // print "none" in place of a number.
        CheckResult cpi{"cpi", 0, 0, outcome.cpi && *outcome.cpi <= *expectation.maxCpi, true};
        cpi.decimal = true;
        cpi.expectedDecimal = *expectation.maxCpi;
        cpi.actualDecimal = outcome.cpi;
        checks.push_back(cpi);
    }
    addCount("stall cycles", Count::StallCycles);
    addCount("instructions completed", Count::Instructions);
    addCount("jumps", Count::Jumps);
    addCount("memory writes", Count::MemoryWrites);
    // Unlike the CPI check, a missing rate is taken as 0.0 and so passes any limit the parser
    // accepts.
    const auto addRate = [&](const char* item, const std::optional<double>& bound, const std::optional<double>& rate) {
        if (!bound) return;
        // No access at all: nothing missed.
        CheckResult r{item, 0, 0, rate.value_or(0.0) <= *bound, true};
        r.decimal = true;
        r.expectedDecimal = *bound;
        r.actualDecimal = rate.value_or(0.0);
        checks.push_back(r);
    };
    addRate("instruction cache miss rate", expectation.maxInstructionMissRate, outcome.instructionMissRate);
    addRate("data cache miss rate", expectation.maxDataMissRate, outcome.dataMissRate);
    return checks;
}

// Turns one result into a line of text. A message, when set, replaces the expected and actual
// numbers, which would say little for a check such as "call and return".
std::string describeFailure(const CheckResult& check) {
    if (!check.message.empty()) return check.item + ": " + check.message;
    const std::string expected = check.note.empty() ? std::string() : " (" + check.note + ")";
    if (check.decimal) {
        // Three places, or as many more as it takes to tell the two apart.
        const auto text = [](double v, int places) {
            // The parser's limit on maxCpi has at most 10 digits before the point; with the point
            // and 17 places that is 28 characters. snprintf would shorten a longer text, not
            // overrun the buffer.
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.*f", places, v);
            return std::string(buffer);
        };
        // A limit of 1.5 and a result of 1.5004 both print as 1.500, so a fourth place is added
        // and the line shows 1.5000 against 1.5004. Equal values skip the loop, and 17 places end
        // it.
        int places = 3;
        if (check.actualDecimal) {
            while (places < 17 && *check.actualDecimal != check.expectedDecimal &&
                   text(*check.actualDecimal, places) == text(check.expectedDecimal, places)) {
                ++places;
            }
        }
        return check.item + ": expected " + (check.atMost ? "at most " : "") + text(check.expectedDecimal, places) +
               expected + ", got " +
               (check.actualDecimal ? text(*check.actualDecimal, places) : std::string("none (nothing completed)"));
    }
    // The whole-number form, for example "cycles to finish: expected at most 130 (the model
    // answer's 120 + 10), got 145".
    return check.item + ": expected " + (check.atMost ? "at most " : "") + std::to_string(check.expected) + expected +
           ", got " + std::to_string(check.actual);
}

}  // namespace velatrix::cli
