/*
 * Renders a run's results in two forms, text blocks and JSON documents, from values that are
 * handed in already computed. The state, chart, stop, check and critical path writers are
 * independent of each other and keep no state between calls; JsonNotices is the one accumulator,
 * filled before stateDocument reads it. Json is an ordered type, so keys come out in the order in
 * which they are assigned, and moving an assignment changes the output. Optional facts are mostly
 * shown by leaving their key out, while null marks an empty stage or a decimal that was not
 * obtained.
 */
#include "cli/RunReport.h"

#include <ostream>

#include "cli/CliRun.h"
#include "datapath/Layout.h"
#include "display/StateText.h"
#include "kernel/Processor.h"
#include "render/PipelineChartText.h"
#include "render/StatisticsText.h"
#include "trace/Statistics.h"

namespace velatrix::cli {

namespace {

// Two lowercase digits a byte, high half first, without separators: the bytes 0x0a 0xff give
// "0aff". Byte i is therefore found at character 2 * i.
std::string hexBytes(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0f]);
    }
    return text;
}

// Any cause other than a breakpoint or a watch is reported as "cycles".
const char* stopReasonName(Session::StopCause cause) {
    switch (cause) {
        case Session::StopCause::Breakpoint: return "breakpoint";
        case Session::StopCause::Watch: return "watch";
        default: break;
    }
    return "cycles";
}

// Builds "cycle 7 at 240 ns: 31 ns (warning): CHAIN", where 240 is the cycle's start and 31 its
// settle time; the bracket appears only for a path with a warning.
std::string cycleLine(const trace::CriticalPath& path, const trace::TraceNetlist& netlist) {
    std::string line = "cycle " + std::to_string(path.cycle) + " at " + std::to_string(path.start) +
                       " ns: " + std::to_string(path.settleNs) + " ns";
    if (path.warning) {
        line += " (warning)";
    }
    return line + ": " + trace::describeChain(path, netlist);
}

}  // namespace

void printBlock(std::ostream& out, std::string_view title, std::span<const std::string> lines) {
    out << "=== " << title << " ===\n";
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

// Past the limit a notice is only counted, so a long run cannot make the document grow without
// bound.
void JsonNotices::add(std::string_view notice) {
    if (kept.size() < kMaxJsonNotices) {
        kept.emplace_back(notice);
    } else {
        ++dropped;
    }
}

Json stateDocument(const Session::State& state, const JsonNotices* notices) {
    Json doc;
    doc["registers"] = state.registers;
    doc["pc"] = state.pc;
    Json pipeline = Json::object();
    for (const Session::State::Register& reg : state.pipeline) {
        // Starts as an explicit object, so that a register without slots is written as {} and not
        // as null.
        Json slots = Json::object();
        for (const Session::State::Slot& slot : reg.slots) slots[slot.name] = slot.value;
        pipeline[reg.name] = std::move(slots);
    }
    doc["pipeline"] = std::move(pipeline);
    doc["dataWords"] = state.dataWords;
    doc["dataMemory"] = hexBytes(state.dataMemory);
    doc["cyclesExecuted"] = state.cyclesExecuted;
    doc["timeNs"] = state.timeNs;
    if (notices != nullptr) {
        // With a non-null `notices` the key is present even when the list is empty;
        // "noticesDropped" appears only when something was left out.
        doc["notices"] = notices->kept;
        if (notices->dropped > 0) {
            doc["noticesDropped"] = notices->dropped;
        }
    }
    doc["instructionWords"] = state.instructionWords;
    return doc;
}

Json chartCycleJson(const PipelineChart& chart, std::uint64_t k, const Processor& p) {
    // The result of at() is dereferenced unchecked, so the caller must pass a cycle that the chart
    // still holds.
    const PipelineChart::Cycle c = *chart.at(k);
    Json cycle;
    cycle["cycle"] = k;
    // The loop below uses one index for both the chart's stages and the schematic's stage names,
    // so the two counts have to agree.
    static_assert(schematic::kStageCount == PipelineChart::kStages);
    for (int s = 0; s < PipelineChart::kStages; ++s) {
        const std::uint16_t a = c.stage[static_cast<std::size_t>(s)];
        // holds() tells an address from the markers that share the same 16 bits; without it a
        // marker would be printed as an address.
        cycle[std::string(schematic::stageName(static_cast<schematic::Stage>(s)))] =
            PipelineChart::Cycle::holds(a) ? Json(a) : Json(nullptr);
    }
    cycle["stall"] = c.stalled();
    // Looks at the EX stage only; a bubble in another stage shows there just as null.
    cycle["bubble"] = c.stage[PipelineChart::EX] == PipelineChart::kBubble;
    cycle["redirect"] = c.redirected();
    cycle["warning"] = c.warned();
    Json forwarding = Json::object();
    // Adds a key only for an operand that was forwarded, so a cycle without forwarding gets an
    // empty object.
    const auto add = [&forwarding](const char* key, PipelineChart::Source from) {
        if (from != PipelineChart::Source::None) forwarding[key] = sourceLabel(from);
    };
    add("aluA", c.aluA());
    add("aluB", c.aluB());
    add("storeData", c.storeData());
    add("jumpTarget", c.jumpTarget());
    cycle["forwarding"] = std::move(forwarding);
    if (const auto stale = Statistics::staleReadOf(c, p))
        cycle["staleRead"] = {{"register", stale->reg},
                              {"producer", stale->producer},
                              {"consumer", stale->consumer},
                              {"text", staleReadSentence(*stale, p)}};
    return cycle;
}

void addStopKeys(Json& state, const Session::RunResult& run) {
    state["stopReason"] = stopReasonName(run.cause);
    // "stop" carries the readable description and is left out when there is none, while
    // "stopReason" is always set.
    if (!run.description.empty()) state["stop"] = run.description;
}

std::string stopLine(const Session::RunResult& run, const Processor& processor, std::int32_t cycles) {
    // An empty description means that no stop was hit, so the requested number is printed.
    // Otherwise the count is taken from the processor, since the run may have ended earlier.
    if (run.description.empty()) {
        return "cycles: all " + std::to_string(cycles) + " run";
    }
    return run.description + ", after cycle " + std::to_string(cyclesExecutedCount(processor));
}

Json checksJson(const std::vector<CheckResult>& checks) {
    Json list = Json::array();
    for (const CheckResult& check : checks) {
        // A decimal check keeps its numbers in fields of its own. When there is no actual value,
        // "actual" is null, so the key is still there for a reader.
        if (check.decimal) {
            list.push_back({{"item", check.item}, {"expected", check.expectedDecimal},
                            {"actual", check.actualDecimal ? Json(*check.actualDecimal) : Json(nullptr)},
                            {"ok", check.ok}});
        } else {
            list.push_back(
                {{"item", check.item}, {"expected", check.expected}, {"actual", check.actual}, {"ok", check.ok}});
        }
        // Added to the entry just pushed, whichever branch made it.
        if (!check.message.empty()) list.back()["message"] = check.message;
    }
    return list;
}

void printCriticalPath(std::ostream& out, const trace::CriticalPathSummary& summary,
                       const trace::TraceNetlist& netlist, std::int32_t nsPerCycle) {
    out << "=== Critical Path ===\n";
    out << "Clock period: " << nsPerCycle << " ns\n";
    out << "Cycles: " << summary.cycles() << "; slowest: " << summary.slowestNs()
        << " ns; longer than the period: " << summary.longerThanPeriod() << '\n';
    out << "Settle times:";
    // The first entry follows the colon after a space and later ones a comma: "Settle times: 12 ns
    // x 3, 15 ns x 1".
    const char* separator = " ";
    for (const auto& [ns, cycles] : summary.histogram()) {
        out << separator << ns << " ns x " << cycles;
        separator = ", ";
    }
    out << '\n';
    // The summary may list only the slowest cycles, though the totals above come from the summary
    // as a whole. The text says which case it is, so that a short list is not taken for the full
    // run.
    if (summary.complete()) {
        out << "Listed: every cycle\n";
    } else {
        out << "Listed: the " << summary.listLimit() << " slowest of " << summary.cycles()
            << " cycles (the earliest of equally slow ones), in cycle order\n";
    }
    for (const trace::CriticalPath& path : summary.listed()) {
        out << cycleLine(path, netlist) << '\n';
    }
}

Json criticalPathDocument(const trace::CriticalPathSummary& summary, const trace::TraceNetlist& netlist,
                          std::int32_t nsPerCycle) {
    Json doc;
    doc["nsPerCycle"] = nsPerCycle;
    doc["cycles"] = summary.cycles();
    doc["slowestNs"] = summary.slowestNs();
    doc["longerThanPeriod"] = summary.longerThanPeriod();
    Json settleTimes = Json::array();
    for (const auto& [ns, cycles] : summary.histogram()) {
        settleTimes.push_back(Json{{"ns", ns}, {"cycles", cycles}});
    }
    doc["settleTimes"] = std::move(settleTimes);
    // Tells a reader of the document whether "paths" covers each cycle or only the slowest ones;
    // compare its length with "cycles".
    doc["listed"] = summary.complete() ? "all" : "slowest";
    Json paths = Json::array();
    for (const trace::CriticalPath& path : summary.listed()) {
        Json chain = Json::array();
        for (const trace::PathStep& step : path.steps) {
            // A step holds only a component reference, resolved through `netlist`, so this must be
            // the netlist the paths were traced on.
            chain.push_back(Json{{"component", netlist.part(step.component).name},
                                 {"kind", trace::stepKindName(step.kind)},
                                 {"from", step.from},
                                 {"to", step.to}});
        }
        // `chain` is moved into the entry to save a copy, and must not be used after this.
        paths.push_back(Json{{"cycle", path.cycle},
                             {"start", path.start},
                             {"edge", path.edge},
                             {"settleNs", path.settleNs},
                             {"warning", path.warning},
                             {"origin", trace::originName(path.origin)},
                             {"originTime", path.originTime},
                             {"chain", std::move(chain)}});
    }
    doc["paths"] = std::move(paths);
    return doc;
}

}  // namespace velatrix::cli
