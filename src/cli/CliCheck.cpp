/*
 * Registers the check subcommand, gets its two input texts ready, and carries out one run of a
 * case. checkCommand reads the files, checkSource refuses a malformed register seed, and
 * checkCases then grades and picks the exit status. runExpectation is the engine for a single run:
 * it configures a session, loads the image, applies the starting state, runs, and copies what a
 * report needs into a RunOutcome. Its order matters: machine, period and stop point are set before
 * the load, registers and data words after it.
 */
#include "cli/CliCheck.h"
#include "cli/MachineOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <random>

#include "cli/CheckExpectation.h"
#include "cli/CliCheckCases.h"
#include "cli/CliRun.h"
#include "cli/HarnessCalls.h"
#include "cli/DecimalRange.h"
#include "assembler/Disassembler.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "render/StatisticsText.h"
#include "trace/Statistics.h"
#include "session/Session.h"

namespace velatrix::cli {

namespace {

constexpr std::string_view kRandomPrefix = "random:";

// Returns the status as well as printing, so a caller can report and leave in one statement.
int usage(std::ostream& err, std::string_view message) {
    err << kToolName << ": " << message << '\n';
    return kCheckUsage;
}

}  // namespace

// CLI11 keeps references into options and writes through them while parsing, so options must
// outlive the parse of app.
CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options) {
    CLI::App* command = app.add_subcommand(
        "check", "Run a program and check it against an expectation file; the exit status is the verdict.");
    command->add_option("FILE", options.file, "assembly source file")->required();
    command->add_option("--expect", options.expect, "the expectation file (JSON)")->required();
    command->add_flag("--json", options.json, "print one JSON report");
    // Without the flag the optional stays empty, which is how the expectation file's value gets
    // its turn.
    command->add_option("--ns-per-cycle", options.nsPerCycle, "nanoseconds per clock cycle (default: the file's nsPerCycle, else 5)")
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    command->add_option("--max-cycles", options.maxCycles, "the cycle budget (default: the file's maxCycles, else 100000)")
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    // Stored as plain text here; checkSource tests its form after parsing.
    command->add_option("--init-registers", options.initRegisters,
                        "random:SEED fills %r1..%r31 with seeded random values after loading");
    command->add_flag("--lint", options.lint, "lint the program (velatrix-cli lint), its warnings before the report");
    command->add_option("--icache", options.icache, "give the machine an instruction cache (docs/caches.md)");
    command->add_option("--dcache", options.dcache, "give the machine a data cache (docs/caches.md)");
    addMachineOptions(*command, options.machine);
    return command;
}

// runExpectation reads registers, counters and statistics but no history, chart or timeline, so
// recording of those three is turned off.
std::unique_ptr<Session> caseSession(bool statistics, const CacheChoice& caches) {
    Session::Options recording;
    recording.caches = caches;
    recording.history = false;
    recording.chartCycles = 0;
    recording.timelineCycles = 0;
    recording.statistics = statistics;
    return std::make_unique<Session>(recording);
}

RunOutcome runExpectation(Session& session, const Assembler& image, const Expectation& e,
                          std::string_view submission, LoadResult* loaded, const HarnessPlacement* harness) {
    RunOutcome outcome;
    // A case that names no machine runs on "standard".
    const MachineDesign* machine = findMachine(e.machine.empty() ? std::string("standard") : e.machine);
    // The null test comes first, so chooseMachine is not called for an unknown name. The same test
    // then picks the message: the unknown name, or the reason chooseMachine gave.
    if (std::string reason; machine == nullptr || !session.chooseMachine(machine->name, e.delays, reason)) {
        outcome.setupError = machine == nullptr ? "no machine " + e.machine : reason;
        // Falls back to the session's current machine so that the default period below can be read
        // without a null pointer. The function goes on through the load, filling loaded and the
        // inputs, and returns before any cycle runs.
        machine = &session.machine();
    }
    session.setClockPeriod(e.nsPerCycle.value_or(machine->defaultNsPerCycle));
    session.runUntilWriteBack(e.until ? std::optional<std::int32_t>(e.until->address) : std::nullopt);
    HostServices host;
    // The handler holds a reference to the local outcome, so both returns below first replace the
    // host services with empty ones.
    host.warningNotice = [&outcome](std::string_view) { ++outcome.warnings; };
    session.setHostServices(std::move(host));
    std::optional<HarnessCalls> calls;
    if (harness != nullptr) {
        calls.emplace(*harness, e.preserved);
        session.startCompletionTrace(*calls);
    }
    // (The trace reads `calls`, which ends with this call.)
    struct EndTrace {
        Session& session;
        // Runs on either return. endTrace is declared after calls, so it is destroyed first and
        // the trace ends while calls still exists.
        ~EndTrace() { session.finishCompletionTrace(); }
    } endTrace{session};

    const LoadResult result = session.load(image);
    if (loaded != nullptr) *loaded = result;
    const StartingState start = startingState(e, submission, image.m_dataSize);
    outcome.inputs = start.shown;
    for (const auto& [r, value] : start.registers) session.setRegister(r, value);
    for (const auto& [address, value] : start.words) {
        // setDataWord is evaluated first, so every word is attempted even after a failure, but
        // only the first problem is kept as the message.
        if (!session.setDataWord(address, value) && outcome.setupError.empty()) {
            outcome.setupError = "setWords: the word at " + std::to_string(address) + " cannot be set";
        }
    }
    // Catches a refused machine, refused delays and a refused word alike. The outcome then carries
    // the error and the inputs but no run.
    if (!outcome.setupError.empty()) {
        session.setHostServices({});
        return outcome;
    }
    // ran is the number of cycles executed, which can be less than the budget when "until" ends
    // the run.
    outcome.cycles = session.runCycles(e.maxCycles.value_or(kDefaultMaxCycles)).ran;
    outcome.untilReached = session.writeBackReached();
    session.setHostServices({});
    if (calls) {
        outcome.harnessed = true;
        outcome.calls = calls->calls();
        outcome.wrongWays = calls->wrongWays();
        outcome.wrongWay = calls->firstWrongWay();
        const RegisterFile& registers = registerFile(session.processor());
        // kept() and e.preserved run in parallel: calls was built from e.preserved, so index i
        // means the same register in both.
        for (std::size_t i = 0; i < e.preserved.size(); ++i) {
            const HarnessCalls::Kept& kept = calls->kept()[i];
            RunOutcome::Preserved p;
            p.call = kept.call;
            // Never called: nothing to compare but the end with itself.
            p.atCall = kept.call > 0 ? kept.atCall : registers.storage[static_cast<std::size_t>(e.preserved[i])];
            // Left unset for a call that did not return.
            if (kept.returned) p.atReturn = kept.atReturn;
            outcome.preserved.push_back(p);
        }
    }
    // A session that counts no statistics gives null here, and the fields below keep their initial
    // values.
    if (const Statistics* stats = session.statistics()) {
        outcome.cpi = stats->totals().cpi();
        outcome.stallCycles = stats->totals().stallCycles;
        outcome.completed = stats->totals().completed;
        outcome.jumps = stats->totals().jumps;
        outcome.memoryWrites = stats->totals().memoryWrites;
        for (const Statistics::StallCount& stall : stats->stalls()) {
            std::string why = stallSentence(stall.stall, session.processor());
            // Cuts at the last semicolon. If there is none, rfind gives npos and substr keeps the
            // whole sentence.
            why = why.substr(0, why.rfind(';'));  // the count says how many bubbles
            outcome.stallReasons.push_back(std::to_string(stall.cycles) + (stall.cycles == 1 ? " cycle: " : " cycles: ") +
                                           why);
        }
        std::vector<std::pair<std::uint64_t, std::uint32_t>> counts;
        for (std::uint32_t a = 0; a < stats->addressLimit(); a += 4) {
            const std::uint64_t done = stats->line(static_cast<std::uint16_t>(a)).completed;
            if (done > 1) counts.emplace_back(done, a);  // (only what ran more than once says where)
        }
        constexpr std::size_t kBusiest = 3;
        // counts was filled in address order and the sort is stable, so equal counts keep the
        // lower address first: 5 at 4, 5 at 8 and 9 at 12 come out as 12, 4, 8.
        std::stable_sort(counts.begin(), counts.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        const Memory& code = instructionMemory(session.processor());
        for (std::size_t i = 0; i < counts.size() && i < kBusiest; ++i) {
            const auto [done, address] = counts[i];
            // A harnessed program's place is the line of the file it came
            // from, the student's or the driver's.
            outcome.busiest.push_back((harness != nullptr ? harness->where(static_cast<std::int32_t>(address))
                                                          : std::to_string(address)) +
                                      " " +
                                      disassemble(code.readWord(static_cast<std::int32_t>(address)),
                                                  static_cast<std::int32_t>(address)) +
                                      ": " + std::to_string(done) + (done == 1 ? " time" : " times"));
        }
    }
    // A machine without this cache gives null, and its miss rate stays as it was initialised.
    if (const Cache* c = instructionCache(session.processor())) outcome.instructionMissRate = c->counters().missRate();
    if (const Cache* c = dataCache(session.processor())) outcome.dataMissRate = c->counters().missRate();
    return outcome;
}

// "random:42" gives 42; "random:", "random:-1" and "random:1x" give nothing.
std::optional<std::uint64_t> randomRegistersSeed(std::string_view spec) {
    if (!spec.starts_with(kRandomPrefix)) return std::nullopt;
    const std::string_view digits = spec.substr(kRandomPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    // A number can be all digits and still not fit: 18446744073709551616 is 2^64, from_chars
    // reports it as out of range, and the result is nothing.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return seed;
}

void randomizeRegisters(Session& session, std::uint64_t seed) {
    const std::vector<std::int32_t> values = seededRegisterValues(seed);
    // %r0 is skipped, and values is indexed by register number, so it must hold at least 32
    // entries and entry 0 goes unused.
    for (int r = 1; r < 32; ++r) {
        session.setRegister(r, values[static_cast<std::size_t>(r)]);
    }
}

int checkSource(std::string_view name, std::string_view text, std::string_view expectName,
                std::string_view expectText, const CheckOptions& options, std::ostream& out, std::ostream& err) {
    // One path for every expectation file: the cases as grade grades them.
    if (!options.initRegisters.empty()) {
        // Tested before grading because checkCases passes the parsed seed on as an optional, where
        // a malformed text would look the same as no seed at all.
        if (!randomRegistersSeed(options.initRegisters)) {
            return usage(err, "--init-registers: expected random:SEED with SEED a decimal number from 0 to " +
                                  std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got \"" +
                                  options.initRegisters + "\"");
        }
    }
    return checkCases(name, text, expectName, expectText, options, out, err);
}

int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string expectText;
    std::string error;
    // The program is read first and the test stops at the first failure, so when both files are
    // unreadable only the program is named.
    if (!readSourceFile(options.file, text, error) || !readRegularFile(options.expect, expectText, error)) {
        return usage(err, error);
    }
    return checkSource(options.file, text, options.expect, expectText, options, out, err);
}

}  // namespace velatrix::cli
