// An expectation against a program and a machine: label names to addresses
// from the assembled image, the model answer's values, and the checks on
// the machine after the run (CheckExpectation.h).
#include "cli/CheckExpectation.h"
#include "cli/ExpectationText.h"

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
    if (!place.isLabel) return {};
    const auto address = image.labelAddressIn(place.key, inCode);
    const std::string what = std::string(where) + ": " + jsonString(place.key);
    if (!address) {
        if (image.labelAddressIn(place.key, !inCode)) {
            return what + (inCode ? " is a data label; until takes a code label or an instruction address"
                                  : " is a code label; words and bytes take data labels or decimal addresses");
        }
        return what + " is not a label of the program";
    }
    if (*address < 0 || *address > lastAddress) {
        return what + " is at " + std::to_string(*address) + ", outside the memory (0 to " +
               std::to_string(lastAddress) + ")";
    }
    place.address = *address;
    return {};
}

// The actual value shown the way the expected one was written.
std::int64_t shown32(std::int64_t written, std::uint32_t bits) {
    return written > std::numeric_limits<std::int32_t>::max() ? static_cast<std::int64_t>(bits)
                                                              : static_cast<std::int32_t>(bits);
}

std::string placeItem(std::string_view what, const ExpectedPlace& place) {
    std::string item = std::string(what) + " at ";
    item += place.isLabel ? place.key + " (" + std::to_string(place.address) + ")" : std::to_string(place.address);
    return item;
}

}  // namespace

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
    for (WordSetting& w : expectation.setWords) {
        const std::int32_t last = kLastWordAddress - 4 * (w.count() - 1);
        std::string error = resolvePlace("setWords", w.place, image, false, kLastWordAddress);
        if (!error.empty()) return error;
        if (w.place.address > last) {
            return "setWords: " + jsonString(w.place.key) + ": " + std::to_string(w.count()) + " words from " +
                   std::to_string(w.place.address) + " run past the end of data memory (" +
                   std::to_string(kLastWordAddress) + ")";
        }
    }
    return {};
}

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
        expectation.bytes[i].value = data.storage[static_cast<std::size_t>(reference.bytes[i].place.address)];
    }
}

std::vector<CheckResult> evaluateExpectation(const Expectation& expectation, const Processor& processor,
                                             const RunOutcome& outcome) {
    std::vector<CheckResult> checks;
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
        const std::int64_t actual = m.value < 0 ? static_cast<std::int8_t>(byte) : byte;
        checks.push_back({placeItem("byte", m.place), m.value, actual, static_cast<std::uint8_t>(m.value) == byte, false});
    }
    if (expectation.pc) {
        add32("pc", *expectation.pc, processor.component(processor.pcId).out(0));
    }
    if (expectation.noWarnings) {
        checks.push_back({"warnings", 0, outcome.warnings, outcome.warnings == 0, false});
    }
    if (expectation.maxCyclesToFinish && expectation.until && outcome.untilReached) {
        checks.push_back({"cycles to finish", *expectation.maxCyclesToFinish, outcome.cycles,
                          outcome.cycles <= *expectation.maxCyclesToFinish, true});
    }
    if (expectation.maxCpi && expectation.until && outcome.untilReached) {
        CheckResult cpi{"cpi", 0, 0, outcome.cpi && *outcome.cpi <= *expectation.maxCpi, true};
        cpi.decimal = true;
        cpi.expectedDecimal = *expectation.maxCpi;
        cpi.actualDecimal = outcome.cpi;
        checks.push_back(cpi);
    }
    if (expectation.maxStallCycles && expectation.until && outcome.untilReached) {
        checks.push_back({"stall cycles", *expectation.maxStallCycles, static_cast<std::int64_t>(outcome.stallCycles),
                          outcome.stallCycles <= static_cast<std::uint64_t>(*expectation.maxStallCycles), true});
    }
    return checks;
}

std::string describeFailure(const CheckResult& check) {
    if (check.decimal) {
        const auto three = [](double v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", v);
            return std::string(text);
        };
        return check.item + ": expected " + (check.atMost ? "at most " : "") + three(check.expectedDecimal) +
               ", got " + (check.actualDecimal ? three(*check.actualDecimal) : std::string("none (nothing completed)"));
    }
    return check.item + ": expected " + (check.atMost ? "at most " : "") + std::to_string(check.expected) +
           ", got " + std::to_string(check.actual);
}

}  // namespace velatrix::cli
