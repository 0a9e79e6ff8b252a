#pragma once
// The report writers of velatrix-cli run: the tool windows as text blocks,
// the JSON document and JSON Lines, the stop, the critical paths and the
// pipeline chart. They read a Session and write; they run nothing.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/CheckExpectation.h"
#include "session/Session.h"

namespace velatrix::cli {

using Json = nlohmann::ordered_json;

// "=== TITLE ===" and the lines.
void printBlock(std::ostream& out, std::string_view title, std::span<const std::string> lines);


// The notices a --json document lists: the first kMaxJsonNotices, and how
// many more there were.
struct JsonNotices {
    std::vector<std::string> kept;
    std::uint64_t dropped = 0;
    void add(std::string_view notice);
};

// The machine's state as the JSON document's keys (registers, pc, pipeline,
// dataWords, dataMemory, cyclesExecuted, timeNs, [notices], instructionWords).
// notices: null leaves the "notices" key out (JSON Lines gave them already).
Json stateDocument(const Session::State& state, const JsonNotices* notices);

// One cycle of the pipeline chart: the address in each stage (null when
// empty or a bubble) and what happened at the cycle's edge; on a machine
// without a hazard unit, "staleRead" when the instruction in ID read a
// register before its producer had made it (the key is left out otherwise).
Json chartCycleJson(const PipelineChart& chart, std::uint64_t k, const Processor& p);

// Why a run with breakpoints or watches ended.
void addStopKeys(Json& state, const Session::RunResult& run);
std::string stopLine(const Session::RunResult& run, const Processor& processor, std::int32_t cycles);

// The checks of a case as the reports list them: item, expected, actual, ok
// (a decimal check, the CPI, with decimal numbers; null when none was got).
Json checksJson(const std::vector<CheckResult>& checks);

void printCriticalPath(std::ostream& out, const trace::CriticalPathSummary& summary,
                       const trace::TraceNetlist& netlist, std::int32_t nsPerCycle);
Json criticalPathDocument(const trace::CriticalPathSummary& summary, const trace::TraceNetlist& netlist,
                          std::int32_t nsPerCycle);

}  // namespace velatrix::cli
