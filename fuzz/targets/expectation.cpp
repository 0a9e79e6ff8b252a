// Fuzz target: the expectation file of `velatrix-cli check`.
//
// parseExpectationFile takes any bytes: it either gives one or more cases
// that keep the file's rules, or a one-line reason. Each accepted case then
// has its labels resolved against a small program with code and data labels,
// its starting state set (every word it sets inside data memory) and is
// evaluated on that program after a few cycles; every place it names lies
// inside the memories and every report is one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CheckExpectation.h"
#include "session/Session.h"
#include "components/Memory.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace {

using velatrix::cli::ExpectedPlace;

// Has labels in both its data and its code, so a fuzzed case can name either kind. The loop counts
// %r1 down to zero, which gives a short run changing registers to evaluate.
constexpr std::string_view kProgram =
    ".data\n"
    "count:  .word 2\n"
    "values: .word 3\n"
    "        .word -7\n"
    "total:  .word 0\n"
    ".org\n"
    "        ld %r0, 0, %r1\n"
    "loop:   subcc %r1, 1, %r1\n"
    "        bne loop\n"
    "        add %r2, 1, %r2\n"
    "done:   ba done\n"
    "        add %r0, %r0, %r0\n";

// Aborting is what makes the fuzzer keep the input as a finding. Since this does not return,
// callers can go on as if the rule held.
[[noreturn]] void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_expectation: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The brackets in the report make an empty text visible.
void checkLine(const char* what, const std::string& text) {
    if (text.empty() || text.find('\n') != std::string::npos) fail(what, "not one line: [" + text + "]");
}

// Checks that width bytes starting at the place fit in memory. A label has no address to judge
// until it is resolved, so only its key is checked before that. The last address allowed for a
// 4-byte word is kSize - 4; subtracting from the size also avoids overflow in address + width.
void checkPlace(const ExpectedPlace& place, std::int32_t width, bool resolved) {
    if (place.key.empty()) fail("place", "empty key");
    if (place.isLabel && !resolved) return;
    if (place.address < 0 || place.address > velatrix::Memory::kSize - width)
        fail("place outside the memory", place.key + " at " + std::to_string(place.address));
}

// Runs twice for a case: on the parsed form, then with resolved set, when label places are held to
// the memory range too.
void checkRules(const velatrix::cli::Expectation& e, bool resolved) {
    if (e.nsPerCycle && (*e.nsPerCycle < 1 || *e.nsPerCycle > 100)) fail("nsPerCycle", std::to_string(*e.nsPerCycle));
    if (e.maxCycles && *e.maxCycles < 0) fail("maxCycles", std::to_string(*e.maxCycles));
    if (e.maxCyclesToFinish && !e.until) fail("maxCyclesToFinish", "without until");
    for (const auto& r : e.registers)
        if (r.number < 0 || r.number > 31) fail("register", std::to_string(r.number));
    for (const auto& w : e.words) checkPlace(w.place, 4, resolved);
    for (const auto& b : e.bytes) checkPlace(b.place, 1, resolved);
    if (e.until) checkPlace(*e.until, 4, resolved);
    // Starts at 1, unlike the expected registers above: a case may expect a value in register 0
    // but not set it.
    for (const auto& r : e.setRegisters)
        if (r.number < 1 || r.number > 31) fail("setRegisters", std::to_string(r.number));
    // The whole run of values must fit, not just the first: three values take 12 bytes, so they
    // may start no later than kSize - 12. A count below 1 is caught first, as a zero width would
    // let a place start at the very end of memory.
    for (const auto& w : e.setWords) {
        if (w.count() < 1) fail("setWords", "no values");
        checkPlace(w.place, 4 * w.count(), resolved);
        if (w.random && w.random->min > w.random->max) fail("setWords", "min above max");
    }
    if (e.takesReferenceValues() && e.reference.empty()) fail("reference", "a list of names without a reference");
    if (!e.referenceBounds.empty() && e.reference.empty()) fail("reference", "a bound from no model answer");
    if (e.labelsFromReference && e.reference.empty()) fail("labelsFrom", "no model answer");
    // A bound must name a count that the case really limits, and its margin may be zero but not
    // negative.
    for (const auto& b : e.referenceBounds)
        if (!e.bound(b.count) || b.margin < 0) fail("reference bound", std::to_string(b.margin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    velatrix::cli::ExpectationFileParse parsed = velatrix::cli::parseExpectationFile(text);
    // Refusing the bytes is a normal outcome, provided the reason is one line.
    if (!parsed.file) {
        checkLine("parse error", parsed.error);
        return 0;
    }
    if (!parsed.error.empty()) fail("accepted with an error", parsed.error);
    if (parsed.file->cases.empty()) fail("accepted", "no case");

    // Assembled once, at the first accepted input, and reused for later ones to keep each fuzz run
    // short.
    static const auto image = [] {
        auto assembler = std::make_unique<velatrix::Assembler>();
        if (assembler->Assemble(velatrix::TextLineSource(kProgram)) != 0) std::abort();
        return assembler;
    }();
    for (velatrix::cli::Expectation& expectation : parsed.file->cases) {
        checkRules(expectation, false);
        if (parsed.file->hasCases && expectation.name.empty()) fail("case", "no name");
        const std::string problem = velatrix::cli::resolveLabels(expectation, *image, image.get());
        // A case may name a label the program lacks; that is reported, not a finding, and the next
        // case still gets its turn.
        if (!problem.empty()) {
            checkLine("label problem", problem);
            continue;
        }
        checkRules(expectation, true);

        // A new session for each case keeps registers and memory set by one from reaching the
        // next.
        velatrix::Session session;
        session.load(*image);
        const velatrix::cli::StartingState start = velatrix::cli::startingState(expectation, "fuzz");
        for (const auto& [r, value] : start.registers) session.setRegister(r, value);
        // The places passed the range check above, so a refused word means the two disagree.
        for (const auto& [address, value] : start.words)
            if (!session.setDataWord(address, value)) fail("setWords refused", std::to_string(address));
        session.runCycles(6);
        velatrix::cli::RunOutcome outcome;
        outcome.cycles = 6;
        // Taken as reached whenever the case has an until, without looking at where the six cycles
        // ended. The evaluation is tested here, not the stopping.
        outcome.untilReached = expectation.until.has_value();
        for (const auto& check : velatrix::cli::evaluateExpectation(expectation, session.processor(), outcome)) {
            checkLine("check item", check.item);
            // A failed check is expected with fuzzed values; only the form of its report matters.
            if (!check.ok) checkLine("failure report", velatrix::cli::describeFailure(check));
        }
    }
    return 0;
}
