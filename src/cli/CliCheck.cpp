#include "cli/CliCheck.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <memory>
#include <ostream>
#include <random>

#include "assembler/Assembler.h"
#include "cli/CheckExpectation.h"
#include "cli/CliRun.h"
#include "cli/DecimalRange.h"
#include "cli/StatisticsJson.h"
#include "components/RegisterFile.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"
#include "trace/WriteBackStop.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kRandomPrefix = "random:";

int usage(std::ostream& err, std::string_view message) {
    err << kToolName << ": " << message << '\n';
    return kCheckUsage;
}

struct CheckRun {
    RunOutcome outcome;
    std::vector<CheckResult> checks;
    Json statistics;  // for the JSON report, when asked for
};

// Loads the assembled image, runs it and evaluates the expectation.
CheckRun runChecked(const Assembler& image, const Expectation& expectation, std::int32_t nsPerCycle,
                    std::int32_t maxCycles, std::optional<std::uint64_t> seed, bool statistics,
                    std::string_view name, std::ostream& err) {
    auto processor = std::make_unique<Processor>();
    processor->nsPerCycle = nsPerCycle;

    // Only a run with "until" watches the stages: the chart (keeping the
    // least history it can) records them, the stop reads its newest cycle.
    std::unique_ptr<PipelineChart> chart;
    std::unique_ptr<WriteBackStop> stop;
    ObserverList observers;
    if (expectation.until) {
        chart = std::make_unique<PipelineChart>(PipelineChart::kChunkCycles);
        stop = std::make_unique<WriteBackStop>(*chart, static_cast<std::uint16_t>(expectation.until->address));
        observers.add(chart.get());
        observers.add(stop.get());
    }
    std::optional<Statistics> stats;
    if (statistics || expectation.needsStatistics()) observers.add(&stats.emplace());
    if (!observers.empty()) processor->setObserver(&observers);

    CheckRun result;
    HostServices host;
    host.warningNotice = [&result](std::string_view) { ++result.outcome.warnings; };
    processor->setHostServices(std::move(host));

    const LoadResult loaded = loadProgram(*processor, image.m_code.data(), image.m_instructionCount,
                                          image.m_data.data(), image.m_dataSize);
    if (loaded.truncated) {
        err << kToolName << ": warning: " << name << " does not fit the memories; loaded " << loaded.wordsLoaded
            << " of " << image.m_instructionCount << " instruction words and " << loaded.bytesLoaded << " of "
            << image.m_dataSize << " data bytes\n";
    }
    if (seed) {
        randomizeRegisters(*processor, *seed);
    }
    result.outcome.cycles = processor->run(maxCycles, 0);
    result.outcome.untilReached = stop && stop->reached();
    processor->setObserver(nullptr);
    processor->setHostServices({});
    if (stats) {
        result.outcome.cpi = stats->totals().cpi();
        result.outcome.stallCycles = stats->totals().stallCycles;
        if (statistics) result.statistics = statisticsJson(*stats, *processor);
    }
    result.checks = evaluateExpectation(expectation, *processor, result.outcome);
    return result;
}

void printReport(std::ostream& out, const Expectation& expectation, const CheckRun& run, std::int32_t maxCycles,
                 bool json, int status) {
    const bool unfinished = expectation.until && !run.outcome.untilReached;
    std::size_t holding = 0;
    for (const CheckResult& check : run.checks) {
        holding += check.ok ? 1 : 0;
    }
    if (json) {
        Json report;
        report["passed"] = status == kCheckPassed;
        report["cycles"] = run.outcome.cycles;
        report["stopReason"] = run.outcome.untilReached ? "until" : "maxCycles";
        Json checks = Json::array();
        for (const CheckResult& check : run.checks) {
            if (check.decimal) {
                checks.push_back({{"item", check.item}, {"expected", check.expectedDecimal},
                                  {"actual", check.actualDecimal ? Json(*check.actualDecimal) : Json(nullptr)},
                                  {"ok", check.ok}});
                continue;
            }
            checks.push_back({{"item", check.item}, {"expected", check.expected}, {"actual", check.actual},
                              {"ok", check.ok}});
        }
        report["checks"] = std::move(checks);
        report["warnings"] = run.outcome.warnings;
        report["statistics"] = run.statistics;
        out << report.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        return;
    }
    if (unfinished) {
        const ExpectedPlace& until = *expectation.until;
        out << "until: " << until.key;
        if (until.isLabel) out << " (" << until.address << ")";
        out << " did not reach write-back within " << maxCycles << " cycles\n";
    }
    for (const CheckResult& check : run.checks) {
        if (!check.ok) out << describeFailure(check) << '\n';
    }
    out << (status == kCheckPassed ? "passed: " : "failed: ") << (unfinished ? "until not reached; " : "")
        << holding << " of " << run.checks.size() << " checks hold, " << run.outcome.cycles << " cycles\n";
}

}  // namespace

CLI::App* addCheckCommand(CLI::App& app, CheckOptions& options) {
    CLI::App* command = app.add_subcommand(
        "check", "Run a program and check it against an expectation file; the exit status is the verdict.");
    command->add_option("FILE", options.file, "assembly source file")->required();
    command->add_option("--expect", options.expect, "the expectation file (JSON)")->required();
    command->add_flag("--json", options.json, "print one JSON report");
    command->add_option("--ns-per-cycle", options.nsPerCycle, "nanoseconds per clock cycle (default: the file's nsPerCycle, else 5)")
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    command->add_option("--max-cycles", options.maxCycles, "the cycle budget (default: the file's maxCycles, else 100000)")
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    command->add_option("--init-registers", options.initRegisters,
                        "random:SEED fills %r1..%r31 with seeded random values after loading");
    return command;
}

std::optional<std::uint64_t> randomRegistersSeed(std::string_view spec) {
    if (!spec.starts_with(kRandomPrefix)) return std::nullopt;
    const std::string_view digits = spec.substr(kRandomPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return seed;
}

void randomizeRegisters(Processor& processor, std::uint64_t seed) {
    // mt19937_64's sequence is fixed by the standard, so a seed means the
    // same values on every machine; distributions are not, so none is used.
    std::mt19937_64 generator(seed);
    auto& registers = static_cast<RegisterFile&>(processor.component(processor.registerFileId));
    for (std::size_t r = 1; r < 32; ++r) {
        registers.storage[r] = static_cast<std::int32_t>(static_cast<std::uint32_t>(generator() >> 32));
    }
    processor.wakeAll();
}

int checkSource(std::string_view name, std::string_view text, std::string_view expectName,
                std::string_view expectText, const CheckOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<std::uint64_t> seed;
    if (!options.initRegisters.empty()) {
        seed = randomRegistersSeed(options.initRegisters);
        if (!seed) {
            return usage(err, "--init-registers: expected random:SEED with SEED a decimal number from 0 to " +
                                  std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got \"" +
                                  options.initRegisters + "\"");
        }
    }

    ExpectationParse parsed = parseExpectation(expectText);
    if (!parsed.expectation) {
        return usage(err, std::string(expectName) + ": " + parsed.error);
    }
    Expectation& expectation = *parsed.expectation;

    const std::int32_t nsPerCycle =
        options.nsPerCycle.value_or(expectation.nsPerCycle.value_or(Processor::kDefaultNsPerCycle));
    const std::int32_t maxCycles = options.maxCycles.value_or(expectation.maxCycles.value_or(kDefaultMaxCycles));
    if (nsPerCycle < Processor::kMinNsPerCycle || nsPerCycle > Processor::kMaxNsPerCycle) {
        return usage(err, "--ns-per-cycle must be from " + std::to_string(Processor::kMinNsPerCycle) + " to " +
                              std::to_string(Processor::kMaxNsPerCycle) + " (got " + std::to_string(nsPerCycle) + ")");
    }
    if (maxCycles < 0) {
        return usage(err, "--max-cycles must be 0 or more (got " + std::to_string(maxCycles) + ")");
    }
    // The simulated time counts nanoseconds in a signed 32-bit number.
    if (static_cast<std::int64_t>(maxCycles) * nsPerCycle > std::numeric_limits<std::int32_t>::max()) {
        return usage(err, std::to_string(maxCycles) + " cycles of " + std::to_string(nsPerCycle) +
                              " ns would run past the simulated clock's range of " +
                              std::to_string(std::numeric_limits<std::int32_t>::max()) + " ns");
    }

    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kCheckAssemblyError;
    }
    if (const std::string error = resolveLabels(expectation, *assembler); !error.empty()) {
        return usage(err, std::string(expectName) + ": " + error);
    }

    const CheckRun run = runChecked(*assembler, expectation, nsPerCycle, maxCycles, seed, options.json, name, err);
    int status = kCheckPassed;
    if (expectation.until && !run.outcome.untilReached) {
        status = kCheckUnfinished;
    } else {
        for (const CheckResult& check : run.checks) {
            if (!check.ok) status = kCheckFailed;
        }
    }
    printReport(out, expectation, run, maxCycles, options.json, status);
    return status;
}

int checkCommand(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string expectText;
    std::string error;
    if (!readSourceFile(options.file, text, error) || !readSourceFile(options.expect, expectText, error)) {
        return usage(err, error);
    }
    return checkSource(options.file, text, options.expect, expectText, options, out, err);
}

}  // namespace velatrix::cli
