#include "cli/CliRun.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <system_error>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CliCheck.h"
#include "cli/CliDisassemble.h"
#include "cli/DecimalRange.h"
#include "cli/StatisticsJson.h"
#include "cli/StopOptions.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "datapath/Machine.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"
#include "trace/CriticalPath.h"
#include "trace/DatapathFrame.h"
#include "trace/GtkwSave.h"
#include "trace/PipelineChart.h"
#include "trace/PipelineChartText.h"
#include "trace/RunStops.h"
#include "trace/SchematicSvg.h"
#include "trace/Statistics.h"
#include "trace/StatisticsText.h"
#include "trace/TimelineRecorder.h"
#include "trace/Vcd.h"
#include "Version.h"

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;


// Cycles the recorder behind --critical-path keeps: each cycle is analysed at
// its edge, which looks back at most the longest delay (2 ns) plus a cycle.
constexpr std::int32_t kCriticalPathHistory = 16;

}  // namespace

std::int32_t assembleInto(Assembler& assembler, std::string_view name, std::string_view text, std::ostream& err) {
    bool shown = false;
    assembler.setMessageService([&](std::string_view message) {
        err << message << '\n';
        shown = true;
    });
    assembler.Clear();
    const std::int32_t failedLine = assembler.Assemble(TextLineSource(text));
    assembler.setMessageService({});
    if (failedLine != 0) {
        if (!shown) {
            err << kAssemblyError << '\n';
        }
        err << name << ':' << failedLine << ": this line could not be assembled\n";
    }
    return failedLine;
}

namespace {

void printBlock(std::ostream& out, std::string_view title, std::span<const std::string> lines) {
    out << "=== " << title << " ===\n";
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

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

// "PC + 4 : " -> "PC + 4", "Memdataout: " -> "Memdataout".
std::string jsonKey(std::string_view label) {
    while (!label.empty() && (label.back() == ' ' || label.back() == ':')) {
        label.remove_suffix(1);
    }
    return std::string(label);
}

// The notices a --json document lists: the first kMaxJsonNotices, and how
// many more there were.
struct JsonNotices {
    std::vector<std::string> kept;
    std::uint64_t dropped = 0;

    void add(std::string_view notice) {
        if (kept.size() < kMaxJsonNotices) {
            kept.emplace_back(notice);
        } else {
            ++dropped;
        }
    }
};

// The Event Manager list as last published during a run. The strings keep
// their storage from one nanosecond to the next, with room for a line of
// any component name and time, so a long run does not allocate once the
// longest list has been seen.
class EventListSnapshot {
public:
    void set(std::span<const std::string_view> lines) {
        while (lines_.size() < lines.size()) {
            lines_.emplace_back().reserve(kLineRoom);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines_[i].assign(lines[i]);
        }
        count_ = lines.size();
    }
    std::span<const std::string> lines() const { return {lines_.data(), count_}; }

private:
    static constexpr std::size_t kLineRoom = 64;  // "Instruction Memory ,2147483647" is 30
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

int reportOutputFailure(std::ostream& err, int error) {
    err << kToolName << ": cannot write to standard output";
    if (error != 0) {
        err << " (" << std::strerror(error) << ')';
    }
    err << '\n';
    return kExitUsage;
}

// Flushes `out`; on a failed write reports it and returns kExitUsage.
int finishOutput(std::ostream& out, std::ostream& err) {
    out.flush();
    return out ? kExitOk : reportOutputFailure(err, errno);
}

// notices: null leaves the "notices" key out (JSON Lines gave them already).
// One cycle of the pipeline chart: the address in each stage (null when
// empty or a bubble) and what happened at the cycle's edge.
Json chartCycleJson(const PipelineChart& chart, std::uint64_t k) {
    const PipelineChart::Cycle c = *chart.at(k);
    Json cycle;
    cycle["cycle"] = k;
    static constexpr const char* kNames[] = {"IF", "ID", "EX", "MEM", "WB"};
    for (int s = 0; s < PipelineChart::kStages; ++s) {
        const std::uint16_t a = c.stage[static_cast<std::size_t>(s)];
        cycle[kNames[s]] = PipelineChart::Cycle::holds(a) ? Json(a) : Json(nullptr);
    }
    cycle["stall"] = c.stalled();
    cycle["bubble"] = c.stage[PipelineChart::EX] == PipelineChart::kBubble;
    cycle["redirect"] = c.redirected();
    cycle["warning"] = c.warned();
    Json forwarding = Json::object();
    const auto add = [&forwarding](const char* key, PipelineChart::Source from) {
        if (from != PipelineChart::Source::None) forwarding[key] = sourceLabel(from);
    };
    add("aluA", c.aluA());
    add("aluB", c.aluB());
    add("storeData", c.storeData());
    add("jumpTarget", c.jumpTarget());
    cycle["forwarding"] = std::move(forwarding);
    return cycle;
}

// Why a run with breakpoints or watches ended: "cycles" (it ran them all),
// "breakpoint" or "watch", and in words.
const char* stopReasonName(RunStops::Reason reason) {
    switch (reason) {
        case RunStops::Reason::Breakpoint: return "breakpoint";
        case RunStops::Reason::Watch: return "watch";
        case RunStops::Reason::None: break;
    }
    return "cycles";
}

std::string stopLine(const RunStops& stops, const Processor& processor, std::int32_t cycles) {
    if (stops.stopReason() == RunStops::Reason::None) {
        return "cycles: all " + std::to_string(cycles) + " run";
    }
    return stops.stopDescription() + ", after cycle " + std::to_string(processor.cyclesExecuted());
}

void addStopKeys(Json& state, const RunStops& stops) {
    state["stopReason"] = stopReasonName(stops.stopReason());
    if (stops.stopReason() != RunStops::Reason::None) state["stop"] = stops.stopDescription();
}

Json stateDocument(const Processor& processor, const JsonNotices* notices, std::int32_t wordsLoaded) {
    Json doc;
    Json registers = Json::array();
    for (int r = 0; r < kShownRegisters; ++r) {
        registers.push_back(registerFile(processor).storage[static_cast<std::size_t>(r)]);
    }
    doc["registers"] = std::move(registers);
    doc["pc"] = processor.component(processor.pcId).out(0);

    Json pipeline = Json::object();
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (reg.heading.empty()) {
            continue;  // the PC is reported on its own
        }
        const Component& component = processor.component(processor.*reg.id);
        Json slots = Json::object();
        for (const PipelineSlotLabel& slot : reg.slots) {
            slots[jsonKey(slot.label)] = component.out(slot.slot);
        }
        pipeline[std::string(reg.name)] = std::move(slots);
    }
    doc["pipeline"] = std::move(pipeline);

    const auto& data = dataMemory(processor).storage;
    Json words = Json::array();
    for (int i = 0; i < kDataWordLineCount; ++i) {
        words.push_back(dataMemory(processor).readWord(4 * i));
    }
    doc["dataWords"] = std::move(words);
    doc["dataMemory"] = hexBytes(data);
    doc["cyclesExecuted"] = processor.cyclesExecuted();
    doc["timeNs"] = processor.timeNs;
    if (notices != nullptr) {
        doc["notices"] = notices->kept;
        if (notices->dropped > 0) {
            doc["noticesDropped"] = notices->dropped;
        }
    }
    Json instructionWords = Json::array();
    for (std::int32_t i = 0; i < wordsLoaded && i < kMaxListedInstructionWords; ++i) {
        instructionWords.push_back(static_cast<std::uint32_t>(instructionMemory(processor).readWord(4 * i)));
    }
    doc["instructionWords"] = std::move(instructionWords);
    return doc;
}

bool validRunNumbers(const RunOptions& options, std::ostream& err) {
    if (options.cycles < 0) {
        err << kToolName << ": --cycles must be 0 or more (got " << options.cycles << ")\n";
        return false;
    }
    if (options.nsPerCycle < Processor::kMinNsPerCycle || options.nsPerCycle > Processor::kMaxNsPerCycle) {
        err << kToolName << ": --ns-per-cycle must be from " << Processor::kMinNsPerCycle << " to "
            << Processor::kMaxNsPerCycle << " (got " << options.nsPerCycle << ")\n";
        return false;
    }
    if (!options.gtkwPath.empty() && options.vcdPath.empty()) {
        err << kToolName << ": --gtkw needs --vcd: the save file opens that dump\n";
        return false;
    }
    // The simulated time counts nanoseconds in a signed 32-bit number.
    const std::int64_t totalNs = static_cast<std::int64_t>(options.cycles) * options.nsPerCycle;
    if (totalNs > std::numeric_limits<std::int32_t>::max()) {
        err << kToolName << ": " << options.cycles << " cycles of " << options.nsPerCycle
            << " ns would run past the simulated clock's range of " << std::numeric_limits<std::int32_t>::max()
            << " ns\n";
        return false;
    }
    if (options.atNs != 0) {
        if (options.svg.empty()) {
            err << kToolName << ": --at-ns needs --svg\n";
            return false;
        }
        if (options.cycles < 1) {
            err << kToolName << ": --at-ns needs at least one cycle to run\n";
            return false;
        }
        if (options.atNs < 1 || options.atNs > options.nsPerCycle) {
            err << kToolName << ": --at-ns must be from 1 to the " << options.nsPerCycle
                << " nanoseconds of a cycle (got " << options.atNs << ")\n";
            return false;
        }
    }
    return true;
}

bool openOutput(const std::string& path, std::ofstream& file, std::ostream& err) {
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << kToolName << ": " << path << ": cannot be written (" << std::strerror(errno) << ")\n";
        return false;
    }
    return true;
}

bool closeOutput(const std::string& path, std::ofstream& file, std::ostream& err) {
    file.close();
    if (!file) {
        err << kToolName << ": " << path << ": write error\n";
        return false;
    }
    return true;
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string cycleLine(const trace::CriticalPath& path, const trace::TraceNetlist& netlist) {
    std::string line = "cycle " + std::to_string(path.cycle) + " at " + std::to_string(path.start) +
                       " ns: " + std::to_string(path.settleNs) + " ns";
    if (path.warning) {
        line += " (warning)";
    }
    return line + ": " + trace::describeChain(path, netlist);
}

void printCriticalPath(std::ostream& out, const trace::CriticalPathSummary& summary,
                       const trace::TraceNetlist& netlist, std::int32_t nsPerCycle) {
    out << "=== Critical Path ===\n";
    out << "Clock period: " << nsPerCycle << " ns\n";
    out << "Cycles: " << summary.cycles() << "; slowest: " << summary.slowestNs()
        << " ns; longer than the period: " << summary.longerThanPeriod() << '\n';
    out << "Settle times:";
    const char* separator = " ";
    for (const auto& [ns, cycles] : summary.histogram()) {
        out << separator << ns << " ns x " << cycles;
        separator = ", ";
    }
    out << '\n';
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
    doc["listed"] = summary.complete() ? "all" : "slowest";
    Json paths = Json::array();
    for (const trace::CriticalPath& path : summary.listed()) {
        Json chain = Json::array();
        for (const trace::PathStep& step : path.steps) {
            chain.push_back(Json{{"component", netlist.part(step.component).name},
                                 {"kind", trace::stepKindName(step.kind)},
                                 {"from", step.from},
                                 {"to", step.to}});
        }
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

}  // namespace

bool readSourceFile(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = path + ": cannot be read (" + ec.message() + ")";
        return false;
    }
    if (!fs::exists(status)) {
        error = path + ": no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        error = path + ": is a directory, not a source file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    // Read one byte past the limit, so an over-size file is seen even when
    // its size is not known in advance (a pipe, a device).
    std::string content;
    std::array<char, 65536> buffer{};
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxSourceBytes) {
            error = path + ": file too large (more than " + std::to_string(kMaxSourceBytes) + " bytes)";
            return false;
        }
    }
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    text = std::move(content);
    return true;
}

int assembleSource(std::string_view name, std::string_view text, std::string& listing, std::ostream& err) {
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }
    listing.assign(text);
    listing += assemblyListing(assembler->m_code.data(), assembler->m_instructionCount);
    return kExitOk;
}

int runSource(std::string_view name, std::string_view text, const RunOptions& options, std::ostream& out,
              std::ostream& err) {
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }

    // Breakpoints and watches name the program's own labels and memories.
    RunStops stops;
    if (std::string error; !addStopOptions(*assembler, options.breaks, options.watches, stops, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    const bool stopsAsked = !options.breaks.empty() || !options.watches.empty();

    // The output files are opened before the run: a path that cannot be
    // written stops the command before it prints anything.
    std::ofstream vcdFile;
    std::ofstream gtkwFile;
    std::ofstream svgFile;
    if ((!options.vcdPath.empty() && !openOutput(options.vcdPath, vcdFile, err)) ||
        (!options.gtkwPath.empty() && !openOutput(options.gtkwPath, gtkwFile, err)) ||
        (!options.svg.empty() && !openOutput(options.svg, svgFile, err))) {
        return kExitUsage;
    }

    auto processor = std::make_unique<Processor>();
    processor->nsPerCycle = options.nsPerCycle;

    // Watchers of the run, attached before the load so that they see it. Each
    // is recorded only when asked for: a run without them pays nothing.
    std::unique_ptr<PipelineChart> chart;
    trace::TimelineRecorder recorder(kCriticalPathHistory);
    trace::CriticalPathSummary criticalPaths;
    trace::CriticalPathCollector collector(recorder, criticalPaths);
    std::optional<trace::VcdStream> vcd;
    ObserverList observers;
    // The schematic takes the instruction in each stage from the chart.
    std::optional<schematic::Schematic> drawing;
    std::optional<trace::DatapathWatcher> watcher;
    if (options.pipeline || svgFile.is_open()) {
        chart = std::make_unique<PipelineChart>();
        observers.add(chart.get());
    }
    if (svgFile.is_open()) {
        drawing = schematic::buildSchematic(*processor);
        watcher.emplace(*processor, *chart);
        if (options.atNs != 0) {
            const std::int64_t t = static_cast<std::int64_t>(options.cycles - 1) * options.nsPerCycle + options.atNs - 1;
            watcher->captureAfterNanosecond(static_cast<std::int32_t>(t));
        }
        observers.add(&*watcher);
    }
    if (options.criticalPath) {
        observers.add(&recorder);
        observers.add(&collector);
    }
    if (stopsAsked) {
        observers.add(&stops);
    }
    std::optional<Statistics> stats;
    if (options.stats) {
        observers.add(&stats.emplace());
    }
    if (vcdFile.is_open()) {
        observers.add(&vcd.emplace(vcdFile, std::string(kToolName) + " " + std::string(kVersion)));
    }
    if (!observers.empty()) {
        processor->setObserver(&observers);
    }

    const LoadResult loaded = loadProgram(*processor, assembler->m_code.data(), assembler->m_instructionCount,
                                                     assembler->m_data.data(), assembler->m_dataSize);
    if (loaded.truncated) {
        err << kToolName << ": warning: the program does not fit the memories; loaded " << loaded.wordsLoaded
            << " of " << assembler->m_instructionCount << " instruction words and " << loaded.bytesLoaded << " of "
            << assembler->m_dataSize << " data bytes\n";
    }

    // The Load command: list the instruction memory, then refresh.
    TextWindows windows;
    listLoadedProgram(*processor, assembler->m_instructionCount, windows, options.format);
    refreshStateWindows(*processor, windows, options.format);

    // Notices go out as they occur; only --json keeps some for its document.
    // The Event Manager list is shown only with the nanosecond notices of
    // the text and JSON Lines outputs, so only they subscribe to it: the
    // list is formatted after every simulated nanosecond.
    const bool streaming = !options.json;
    JsonNotices notices;
    EventListSnapshot eventList;
    HostServices host;
    if (options.nanoseconds && streaming) {
        host.eventList = [&eventList](std::span<const std::string_view> lines) { eventList.set(lines); };
    }
    // Once the output has failed, the run ends after the cycle under way
    // rather than simulating on for output nobody receives.
    bool outputFailed = false;
    int outputError = 0;
    const auto checkOutput = [&] {
        if (!out && !outputFailed) {
            outputFailed = true;
            outputError = errno;
            processor->requestStop();
        }
    };
    host.nanosecondNotice = [&](std::string_view notice) {
        if (options.json) {
            notices.add(notice);
        } else if (options.jsonLines) {
            Json line = {{"notice", notice}, {"eventManager", Json::array()}};
            for (const std::string& event : eventList.lines()) {
                line["eventManager"].push_back(event);
            }
            out << line.dump() << '\n';
            checkOutput();
        } else {
            out << notice << '\n';
            printBlock(out, "Event Manager", eventList.lines());
            checkOutput();
        }
    };
    host.warningNotice = [&](std::string_view notice) {
        if (options.json) {
            notices.add(notice);
        } else if (options.jsonLines) {
            out << Json{{"notice", notice}}.dump() << '\n';
            checkOutput();
        } else {
            out << notice << '\n';
            checkOutput();
        }
    };
    processor->setHostServices(std::move(host));
    errno = 0;  // from here on a failure's reason comes from writing the output
    processor->run(options.cycles, options.nanoseconds ? 1 : 0);
    processor->setObserver(nullptr);
    processor->setHostServices({});
    if (outputFailed) {
        return reportOutputFailure(err, outputError);
    }
    refreshStateWindows(*processor, windows, options.format);

    bool filesWritten = true;
    if (vcd) {
        vcd->finish();
        filesWritten = closeOutput(options.vcdPath, vcdFile, err);
    }
    if (gtkwFile.is_open()) {
        trace::writeGtkwSave(gtkwFile, *processor, absolutePath(options.vcdPath));
        filesWritten = closeOutput(options.gtkwPath, gtkwFile, err) && filesWritten;
    }
    if (watcher) {
        const trace::DatapathFrame frame =
            options.atNs != 0 && watcher->captured() ? *watcher->captured() : watcher->frame(*processor);
        svgFile << trace::schematicSvg(*drawing, frame);
        filesWritten = closeOutput(options.svg, svgFile, err) && filesWritten;
    }

    if (options.json) {
        Json state = stateDocument(*processor, &notices, loaded.wordsLoaded);
        if (stopsAsked) addStopKeys(state, stops);
        if (options.criticalPath) {
            state["criticalPath"] = criticalPathDocument(criticalPaths, recorder.netlist(), options.nsPerCycle);
        }
        if (stats) state["statistics"] = statisticsJson(*stats, *processor);
        std::string document = state.dump(2);
        if (options.pipeline) {
            // The chart goes last, one cycle at a time, so that its size
            // never sits in memory twice.
            document.pop_back();  // the closing brace
            while (!document.empty() && document.back() == '\n') document.pop_back();
            out << document << ",\n  \"pipelineChart\": [";
            for (std::uint64_t k = chart->firstHeld(); k <= chart->cycles(); ++k)
                out << (k == chart->firstHeld() ? "\n    " : ",\n    ") << chartCycleJson(*chart, k).dump();
            out << (chart->cycles() > 0 ? "\n  ]\n}\n" : "]\n}\n");
        } else {
            out << document << '\n';
        }
    } else if (options.jsonLines) {
        Json state = stateDocument(*processor, nullptr, loaded.wordsLoaded);
        if (stopsAsked) addStopKeys(state, stops);
        out << state.dump() << '\n';
        if (options.criticalPath) {
            out << Json{{"criticalPath", criticalPathDocument(criticalPaths, recorder.netlist(), options.nsPerCycle)}}.dump()
                << '\n';
        }
        if (options.pipeline)
            for (std::uint64_t k = chart->firstHeld(); k <= chart->cycles(); ++k)
                out << Json{{"pipelineChart", chartCycleJson(*chart, k)}}.dump() << '\n';
        if (stats) out << Json{{"statistics", statisticsJson(*stats, *processor)}}.dump() << '\n';
    } else {
        printBlock(out, "Registers", windows.lines(ToolList::Registers));
        printBlock(out, "Pipeline Registers", windows.lines(ToolList::PipelineRegisters));
        printBlock(out, "Data Memory: Word List", windows.lines(ToolList::DataMemoryWords));
        printBlock(out, "Data Memory: Char Format", charFormatDisplayLines(windows.charFormat()));
        printBlock(out, "Instruction Memory", windows.lines(ToolList::InstructionMemory));
        printBlock(out, "Event Manager", windows.lines(ToolList::EventManager));
        const std::string cycles = std::to_string(windows.cyclesExecuted());
        printBlock(out, "Cycles Executed", std::span<const std::string>(&cycles, 1));
        if (stopsAsked) {
            const std::string stop = stopLine(stops, *processor, options.cycles);
            printBlock(out, "Stop", std::span<const std::string>(&stop, 1));
        }
        if (options.criticalPath) {
            printCriticalPath(out, criticalPaths, recorder.netlist(), options.nsPerCycle);
        }
        if (options.pipeline) {
            out << "=== Pipeline Chart ===\n";
            writePipelineChart(out, *chart, *processor);
        }
        if (stats) {
            out << "=== Statistics ===\n";
            writeStatistics(out, *stats, *processor);
        }
    }
    const int status = finishOutput(out, err);
    return status == kExitOk && !filesWritten ? kExitUsage : status;
}

int writeTextFile(const std::string& path, std::string_view text, std::ostream& err) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << kToolName << ": " << path << ": cannot be written (" << std::strerror(errno) << ")\n";
        return kExitUsage;
    }
    errno = 0;
    file << text;
    file.close();
    if (!file) {
        err << kToolName << ": " << path << ": write error";
        if (errno != 0) {
            err << " (" << std::strerror(errno) << ')';
        }
        err << '\n';
        return kExitUsage;
    }
    return kExitOk;
}

int assembleCommand(const AssembleOptions& options, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    std::string listing;
    const int status = assembleSource(options.file, text, listing, err);
    if (status != kExitOk) {
        return status;  // nothing is written
    }
    if (options.output.empty()) {
        errno = 0;
        out << listing;
        return finishOutput(out, err);
    }
    return writeTextFile(options.output, listing, err);
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    return runSource(options.file, text, options, out, err);
}

int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App app{"Assemble and run programs on the Velatrix five-stage pipelined processor.", std::string(kToolName)};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(kToolName) + " " + std::string(kVersion));

    AssembleOptions assembleOptions;
    CLI::App* assemble = app.add_subcommand(
        "assemble", "Print the source followed by the binary listing of its instruction words.");
    assemble->add_option("FILE", assembleOptions.file, "assembly source file")->required();
    assemble->add_option("-o,--output", assembleOptions.output, "write the text to this file instead")
        ->check([](const std::string& path) { return path.empty() ? std::string("the path is empty") : std::string(); });

    RunOptions runOptions;
    CLI::App* run = app.add_subcommand("run", "Assemble, load and run a program, then print the tool windows.");
    run->add_option("FILE", runOptions.file, "assembly source file")->required();
    run->add_option("--cycles", runOptions.cycles, "clock cycles to run (0 runs nothing)")
        ->capture_default_str()
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    run->add_option("--ns-per-cycle", runOptions.nsPerCycle, "nanoseconds per clock cycle")
        ->capture_default_str()
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    run->add_flag("--nanoseconds", runOptions.nanoseconds,
                  "stop before each nanosecond: print the notice and the Event Manager list");
    CLI::Option* json = run->add_flag("--json", runOptions.json, "print one JSON document instead of the windows");
    run->add_flag("--jsonl", runOptions.jsonLines,
                  "print JSON Lines instead: one object per notice as it occurs, then the state")
        ->excludes(json);
    run->add_flag("--pipeline", runOptions.pipeline,
                  "also print the pipeline chart: the stage of every instruction in every cycle");
    CLI::Option* vcdOption =
        run->add_option("--vcd", runOptions.vcdPath, "write a value change dump of the run (1 ns steps) to this file");
    run->add_option("--gtkw", runOptions.gtkwPath,
                    "write a GTKWave save file for the dump: clock, PC, pipeline registers, ALU by stage")
        ->needs(vcdOption);
    run->add_flag("--stats", runOptions.stats,
                  "also print the run statistics: CPI, stalls by cause, forwarded operands, a profile by address");
    run->add_flag("--critical-path", runOptions.criticalPath,
                  "after the run, print each cycle's settle time and the chain of components that settled last");
    CLI::Option* svg = run->add_option(
        "--svg", runOptions.svg, "also write the datapath schematic with the values after the run to this SVG file");
    run->add_option("--at-ns", runOptions.atNs,
                    "with --svg: the values after the settle of this nanosecond (1..K) of the last cycle instead")
        ->transform(DecimalRange(1, Processor::kMaxNsPerCycle))
        ->needs(svg);
    run->add_option("--format", runOptions.format,
                    "the number format of the text blocks' values: bin (the default), hex, dec or udec")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, NumberFormat>{{"bin", NumberFormat::Binary},
                                                {"hex", NumberFormat::Hexadecimal},
                                                {"dec", NumberFormat::Signed},
                                                {"udec", NumberFormat::Unsigned}}));
    run->add_option("--break", runOptions.breaks,
                    "stop after the first clock edge that leaves the PC here: an address or a code label (repeatable)")
        ->allow_extra_args(false);
    run->add_option("--watch", runOptions.watches,
                    "stop after the first cycle that changes %rN or the data word at ADDR; %rN=V or ADDR=V: when it "
                    "becomes V (repeatable)")
        ->allow_extra_args(false);

    DisassembleOptions disassembleOptions;
    CLI::App* disassemble = addDisassembleCommand(app, disassembleOptions);

    CheckOptions checkOptions;
    CLI::App* check = addCheckCommand(app, checkOptions);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {  // --help
            errno = 0;
            app.exit(e, out, err);
            return finishOutput(out, err);
        }
        err << kToolName << ": " << e.what() << "\nRun with --help for more information.\n";
        return kExitUsage;
    }
    if (assemble->parsed()) {
        return assembleCommand(assembleOptions, out, err);
    }
    if (disassemble->parsed()) {
        errno = 0;
        const int status = disassembleCommand(disassembleOptions, out, err);
        return status == kExitOk ? finishOutput(out, err) : status;
    }
    if (check->parsed()) {
        return checkCommand(checkOptions, out, err);
    }
    return runCommand(runOptions, out, err);
}

std::vector<std::string> charFormatDisplayLines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty()) {
        return lines;
    }
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            ++i;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            line.push_back(static_cast<char>(byte));
        } else {
            line.push_back('.');
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace velatrix::cli
