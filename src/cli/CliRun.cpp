/*
 * Turns assembly source into a listing or into a simulated run with its reports. runCommand and
 * assembleCommand check the options, read the source and pass the text to runSource or
 * assembleSource, which return the exit status. runSource settles the machine and clock, builds a
 * Session, assembles, sets stops, opens the output files, loads and runs, and then prints the
 * final state as text, JSON or JSON Lines. Callbacks given to the assembler or session refer to
 * local variables of the function that set them, so they are cleared once the step that uses them
 * is over. Assembly diagnostics from both routes meet in reportAssembly.
 */
#include "cli/CliRun.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CliOutput.h"
#include "cli/RunReport.h"
#include "cli/StatisticsJson.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "kernel/Processor.h"
#include "session/Exports.h"
#include "cli/MachineOptions.h"
#include "session/Narration.h"
#include "session/Session.h"
#include "render/PipelineChartText.h"
#include "render/StatisticsText.h"
#include "Version.h"

namespace velatrix::cli {

namespace {

// The Event Manager list as last published during a run. The strings keep
// their storage from one nanosecond to the next, with room for a line of
// any component name and time, so a long run does not allocate once the
// longest list has been seen.
class EventListSnapshot {
public:
    // Copies the lines into strings that already exist and adds strings only when the list is
    // longer than any before. After a list of 5 and then one of 2, lines_ still holds 5 strings
    // while count_ is 2, so the three old ones stay allocated but are not shown.
    void set(std::span<const std::string_view> lines) {
        while (lines_.size() < lines.size()) {
            lines_.emplace_back().reserve(kLineRoom);
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines_[i].assign(lines[i]);
        }
        count_ = lines.size();
    }
    // The span covers the current lines and not the leftovers behind them. It refers to the stored
    // strings, so the next set() changes or invalidates it.
    std::span<const std::string> lines() const { return {lines_.data(), count_}; }

private:
    static constexpr std::size_t kLineRoom = 64;  // "Instruction Memory ,2147483647" is 30
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

// Checks the numbers and the options that depend on one another, and reports the first problem
// found. It expects nsPerCycle to be the period the run will use, since both the clock range and
// the --at-ns range are measured against it.
bool validRunNumbers(const RunOptions& options, std::ostream& err) {
    if (!validClock(options.cycles, options.nsPerCycle, err)) {
        return false;
    }
    if (!options.gtkwPath.empty() && options.vcdPath.empty()) {
        err << kToolName << ": --gtkw needs --vcd: the save file opens that dump\n";
        return false;
    }
    // Zero means that --at-ns was not given, so the default passes without --svg. A negative value
    // does enter the block and is refused by the range test.
    if (options.atNs != 0) {
        if (options.svg.empty()) {
            err << kToolName << ": --at-ns needs --svg\n";
            return false;
        }
        // runSource computes the moment of the picture from cycles - 1, which would be negative
        // for a run of zero cycles.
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

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // If the current folder cannot be determined, the path is used as it was given. Otherwise "."
    // and ".." are removed from the text without looking at the file system.
    return ec ? path : absolute.lexically_normal().string();
}

// The datapath after nanosecond `atNs` of cycle `cycle` of a fresh run of the
// same program: the picture --at-ns asks for when a stop ended the run before
// the last cycle asked for.
trace::DatapathFrame frameOfCycle(std::string_view source, const Session& first, const CacheChoice& caches,
                                  std::int32_t nsPerCycle,
                                  std::int32_t cycle, std::int32_t atNs) {
    Session::Options options;
    options.caches = caches;
    // The second run exists for one picture, so it keeps neither history nor a timeline.
    options.history = false;
    options.timelineCycles = 0;
    Session again(options);
    std::string reason;
    // The machine and its delays come from the first session, and the caches and clock period from
    // the caller, so that the second run goes through the same cycles. Breakpoints and watches are
    // not carried over, so they cannot stop it before the wanted cycle.
    again.chooseMachine(first.machine().name, first.delays(), reason);  // accepted once already
    again.setClockPeriod(nsPerCycle);
    static_cast<void>(again.assemble(source));  // it assembled once already
    again.load();
    again.watchDatapath(true);
    // Whole cycles first, then the part of the last one: for cycle 7 and atNs 3 this runs 6 cycles
    // and then 3 nanoseconds. cycle must be at least 1; the caller makes sure of it by asking only
    // when run.ran is above 0.
    again.runCycles(cycle - 1);
    again.runNanoseconds(atNs);
    return again.datapathFrame();
}

// run --narrate: one paragraph per cycle (or nanosecond), then where and
// why the run stopped early, if it did.
int narrateRun(Session& session, const RunOptions& options, std::ostream& out, std::ostream& err) {
    HostServices host;
    // A warning raised during a step is printed as it occurs, so it stands above the paragraph for
    // that step.
    host.warningNotice = [&](std::string_view notice) { out << notice << '\n'; };
    session.setHostServices(std::move(host));
    if (options.nanoseconds) session.watchDatapath(true);
    // Widened before multiplying, so the product is not formed in 32 bits. Narrating 5 cycles of
    // 100 ns by nanosecond gives 500 steps.
    const std::int64_t steps =
        options.nanoseconds ? static_cast<std::int64_t>(options.cycles) * options.nsPerCycle : options.cycles;
    Session::RunResult run;
    // The stream is tested before each step, so a closed pipe ends the narration instead of
    // letting the simulation go on unheard.
    for (std::int64_t k = 0; k < steps && out; ++k) {
        // Taken before the step, because the step changes the session and the narration needs the
        // state it started from.
        const NarrationBefore before = narrationBefore(session);
        run = options.nanoseconds ? session.runNanoseconds(1) : session.runCycles(1);
        out << (options.nanoseconds ? narrateNanosecond(session, before) : narrateCycles(session, before)) << '\n';
        if (run.cause != Session::StopCause::None) {
            out << "Stopped: " << run.description << ".\n";
            break;
        }
    }
    // The notice callback refers to out, which belongs to the caller, so it must not stay in the
    // session after this function.
    session.setHostServices({});
    if (!out) return reportOutputFailure(err, errno);
    return kExitOk;
}

}  // namespace

bool parseCacheOptions(const std::string& icache, const std::string& dcache, CacheChoice& caches, std::ostream& err) {
    // The table pairs each option's text with the place its result goes. The entries hold
    // references, so assigning through g.into fills in the caller's caches although the table is
    // const.
    const struct {
        const std::string& text;
        const char* option;
        std::optional<CacheConfig>& into;
    } given[] = {{icache, "--icache", caches.instruction}, {dcache, "--dcache", caches.data}};
    for (const auto& g : given) {
        // An option that was not given leaves its cache as it was in caches.
        if (g.text.empty()) continue;
        std::string error;
        g.into = parseCacheConfig(g.text, error);
        // A failure can leave caches half filled: a good --icache followed by a bad --dcache has
        // already been stored. The caller should drop the value when this returns false.
        if (!g.into) {
            err << kToolName << ": " << g.option << " " << g.text << ": " << error << '\n';
            return false;
        }
    }
    return true;
}

// cyclesOption is the name put into the message, so a command that calls its cycle count something
// else can still report it properly.
bool validClock(std::int64_t cycles, std::int32_t nsPerCycle, std::ostream& err, std::string_view cyclesOption) {
    if (cycles < 0) {
        err << kToolName << ": " << cyclesOption << " must be 0 or more (got " << cycles << ")\n";
        return false;
    }
    if (nsPerCycle < Processor::kMinNsPerCycle || nsPerCycle > Processor::kMaxNsPerCycle) {
        err << kToolName << ": --ns-per-cycle must be from " << Processor::kMinNsPerCycle << " to "
            << Processor::kMaxNsPerCycle << " (got " << nsPerCycle << ")\n";
        return false;
    }
    // The simulated time counts nanoseconds in a signed 32-bit number.
    if (cycles * nsPerCycle > std::numeric_limits<std::int32_t>::max()) {
        err << kToolName << ": " << cycles << " cycles of " << nsPerCycle
            << " ns would run past the simulated clock's range of " << std::numeric_limits<std::int32_t>::max()
            << " ns\n";
        return false;
    }
    return true;
}

LinePlace linesOf(std::string_view name) {
    return [name = std::string(name)](std::int32_t line) {
        return line > 0 ? name + ':' + std::to_string(line) : name;
    };
}

std::int32_t assembleInto(Assembler& assembler, std::string_view name, std::string_view text, std::ostream& err,
                          bool reasons) {
    return assembleInto(assembler, linesOf(name), text, err, reasons);
}

// Returns the failed line, or 0 on success. The assembler's own messages go to err while it works,
// and shown records whether there was one, so that reportAssembly adds the general error message
// only when nothing has been said yet.
std::int32_t assembleInto(Assembler& assembler, const LinePlace& place, std::string_view text, std::ostream& err,
                          bool reasons) {
    bool shown = false;
    assembler.setMessageService([&](std::string_view message) {
        err << message << '\n';
        shown = true;
    });
    // Clearing first lets a caller use one Assembler for several sources without carrying over the
    // previous program.
    assembler.Clear();
    const std::int32_t failedLine = assembler.Assemble(TextLineSource(text));
    // The callback refers to shown and err, so it has to be removed before this function returns.
    assembler.setMessageService({});
    reportAssembly(failedLine, shown, place, err, &assembler.report(), reasons);
    return failedLine;
}

std::string assemblyReasons(std::string_view name, const AssemblyReport& report) {
    return assemblyReasons(linesOf(name), report);
}

// Builds the text without printing it: warnings in the order of the report, then the count of
// those left out, then the reason for a failed line. With no warnings and no such failure the
// result is empty.
std::string assemblyReasons(const LinePlace& place, const AssemblyReport& report) {
    std::string lines;
    for (const AssemblyReport::Warning& w : report.warnings) lines += place(w.line) + ": warning: " + w.text + '\n';
    if (report.warningsLeftOut > 0) {
        lines += place(0) + ": warning: " + std::to_string(report.warningsLeftOut) + " more warnings not shown\n";
    }
    // Failure::Limit is left out because reportAssembly prints that reason itself; adding it here
    // would show it twice.
    if (report.failure == AssemblyReport::Failure::Line) lines += place(report.line) + ": " + report.reason + '\n';
    return lines;
}

void reportAssembly(std::int32_t failedLine, bool messageShown, std::string_view name, std::ostream& err,
                    const AssemblyReport* report, bool reasons) {
    reportAssembly(failedLine, messageShown, linesOf(name), err, report, reasons);
}

// After a failure the order is the general message, the place of the failure, and then the
// detailed reasons if they were asked for. After a success the reasons are the sole output, which
// is how warnings about a program that assembled are shown.
void reportAssembly(std::int32_t failedLine, bool messageShown, const LinePlace& place, std::ostream& err,
                    const AssemblyReport* report, bool reasons) {
    if (reasons && report != nullptr && failedLine == 0) err << assemblyReasons(place, *report);
    if (failedLine == 0) return;
    if (!messageShown) err << kAssemblyError << '\n';
    // A full label table or image is no fault of the line: its limit is named
    // in place of "this line could not be assembled".
    if (report != nullptr && report->failure == AssemblyReport::Failure::Limit) {
        err << place(failedLine) << ": " << report->reason << '\n';
    } else {
        err << place(failedLine) << ": this line could not be assembled\n";
    }
    if (reasons && report != nullptr) err << assemblyReasons(place, *report);
}

// The Session counterpart of assembleInto: the same capture of messages and the same meaning of
// the result, but the detailed reasons are requested unconditionally.
std::int32_t assembleSession(Session& session, std::string_view name, std::string_view text, std::ostream& err) {
    bool shown = false;
    session.setAssemblerMessages([&](std::string_view message) {
        err << message << '\n';
        shown = true;
    });
    const std::int32_t failedLine = session.assemble(text);
    session.setAssemblerMessages({});
    reportAssembly(failedLine, shown, name, err, &session.assembler().report(), true);
    return failedLine;
}

void reportTruncatedLoad(const LoadResult& loaded, const Assembler& image, std::string_view what,
                         std::ostream& err) {
    // This is a warning and not a failure: the caller goes on with the part that was loaded.
    if (!loaded.truncated) return;
    err << kToolName << ": warning: " << what << " does not fit the memories; loaded " << loaded.wordsLoaded
        << " of " << image.m_instructionCount << " instruction words and " << loaded.bytesLoaded << " of "
        << image.m_dataSize << " data bytes\n";
}

// listing is assigned after the assembly has succeeded, so a failure leaves it as the caller
// passed it.
int assembleSource(std::string_view name, std::string_view text, std::string& listing, std::ostream& err) {
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }
    // A listing that an earlier Assemble appended is replaced, not repeated.
    const std::optional<AppendedListing> earlier = FindAppendedListing(text);
    // If the source is 500 bytes long and an earlier listing starts at offset 420, the first 420
    // bytes are kept and the new listing follows them. Without an earlier listing the whole text
    // is kept.
    listing.assign(text.substr(0, earlier ? earlier->offset : text.size()));
    listing += assemblyListing(assembler->m_code.data(), assembler->m_instructionCount);
    return kExitOk;
}

int runSource(std::string_view name, std::string_view text, const RunOptions& given, std::ostream& out,
              std::ostream& err) {
    const MachineDesign* machine = nullptr;
    DelayChanges delays;
    if (!resolveMachine(given.machine, machine, delays, err)) return kExitUsage;
    // Worked on as a copy, because the period may be replaced by the machine's default while the
    // caller's options are const.
    RunOptions options = given;
    if (!options.periodGiven) options.nsPerCycle = machine->defaultNsPerCycle;
    // Checked after the default period is known: runCommand tested the period in the options, and
    // another one can change the result of the clock range and --at-ns tests.
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    // What the run records: only what was asked for (a run without it pays
    // nothing). The schematic takes the instruction in each stage from the
    // chart.
    Session::Options recording;
    recording.history = false;
    recording.chartCycles =
        options.pipeline || options.narrate || !options.svg.empty() ? PipelineChart::kDefaultCapacity : 0;
    recording.timelineCycles = 0;
    recording.criticalPaths = options.criticalPath;
    recording.statistics = options.stats;
    if (!parseCacheOptions(options.icache, options.dcache, recording.caches, err)) return kExitUsage;
    // A cache trace has nothing to record without a cache, so this is tested as soon as both cache
    // options have been parsed.
    if (!options.cacheTrace.empty() && !recording.caches.any()) {
        err << kToolName << ": --cache-trace needs --icache or --dcache\n";
        return kExitUsage;
    }
    auto session = std::make_unique<Session>(recording);
    // The machine is chosen before the source is assembled, the same order that frameOfCycle uses
    // when it repeats the run.
    if (std::string reason; !session->chooseMachine(machine->name, delays, reason)) {
        err << kToolName << ": " << reason << '\n';
        return kExitUsage;
    }
    if (assembleSession(*session, name, text, err) != 0) {
        return kExitAssemblyError;
    }

    // Breakpoints and watches name the program's own labels and memories.
    for (const std::string& b : options.breaks) {
        if (std::string reason; !session->addBreakpoint(b, reason)) {
            err << kToolName << ": --break " << b << ": " << reason << '\n';
            return kExitUsage;
        }
    }
    for (const std::string& w : options.watches) {
        if (std::string reason; !session->addWatch(w, reason)) {
            err << kToolName << ": --watch " << w << ": " << reason << '\n';
            return kExitUsage;
        }
    }
    // Decides whether the reports get their stop section. It depends on what was asked for and not
    // on whether a stop occurred.
    const bool stopsAsked = !options.breaks.empty() || !options.watches.empty();

    // The output files are opened before the run: a path that cannot be
    // written stops the command before it prints anything.
    OutputFile vcdFile;
    OutputFile gtkwFile;
    OutputFile svgFile;
    OutputFile cacheTraceFile;
    // The conditions are tried in order and stop at the first failure, so one message is printed
    // and the remaining files are not opened.
    if ((!options.cacheTrace.empty() && !openOutput(options.cacheTrace, cacheTraceFile, err)) ||
        (!options.vcdPath.empty() && !openOutput(options.vcdPath, vcdFile, err)) ||
        (!options.gtkwPath.empty() && !openOutput(options.gtkwPath, gtkwFile, err)) ||
        (!options.svg.empty() && !openOutput(options.svg, svgFile, err))) {
        return kExitUsage;
    }

    session->setClockPeriod(options.nsPerCycle);
    if (svgFile.is_open()) {
        session->watchDatapath(true);
        if (options.atNs != 0) {
            // Moments are counted from 0 over the whole run. For 5 cycles of 100 ns and --at-ns 30
            // this gives 4 * 100 + 30 - 1 = 429. The cast to 32 bits loses nothing, because
            // validRunNumbers has limited the whole run to that range and atNs to one cycle.
            const std::int64_t t = static_cast<std::int64_t>(options.cycles - 1) * options.nsPerCycle + options.atNs - 1;
            session->captureDatapathAfter(static_cast<std::int32_t>(t));
        }
    }
    if (vcdFile.is_open()) session->startVcdStream(vcdFile, std::string(kToolName) + " " + std::string(kVersion));
    if (cacheTraceFile.is_open()) session->startCacheTrace(cacheTraceFile);

    const LoadResult loaded = session->load();
    reportTruncatedLoad(loaded, session->assembler(), "the program", err);
    if (options.narrate) return narrateRun(*session, options, out, err);

    // The Load command: list the instruction memory, then refresh.
    TextWindows windows;
    // Listed before the run, so that the windows hold the program; the state is refreshed here and
    // again after the run.
    session->listProgram(windows, options.format);
    session->refreshWindows(windows, options.format);

    // Notices go out as they occur; only --json keeps some for its document.
    // The Event Manager list is shown only with the nanosecond notices of
    // the text and JSON Lines outputs, so only they subscribe to it: the
    // list is formatted after every simulated nanosecond.
    const bool streaming = !options.json;
    JsonNotices notices;
    EventListSnapshot eventList;
    HostServices host;
    if (options.nanoseconds && streaming) {
        // The lines are copied into the snapshot, from which the nanosecond notice prints them
        // later.
        host.eventList = [&eventList](std::span<const std::string_view> lines) { eventList.set(lines); };
    }
    // Once the output has failed, the run ends after the cycle under way
    // rather than simulating on for output nobody receives.
    bool outputFailed = false;
    int outputError = 0;
    const Processor& processor = session->processor();
    // Keeps the errno of the first failure, because later calls may overwrite it, and asks the
    // processor to stop. Further failures change nothing, so callbacks may call this after every
    // write.
    const auto checkOutput = [&] {
        if (!out && !outputFailed) {
            outputFailed = true;
            outputError = errno;
            processor.requestStop();
        }
    };
    // Under --json the notice is stored for the final document and nothing is printed during the
    // run. The other two formats write the notice together with the current Event Manager list,
    // and then test the stream.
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
    // Takes the same three routes as the nanosecond notice, but without the Event Manager list.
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
    session->setHostServices(std::move(host));
    errno = 0;  // from here on a failure's reason comes from writing the output
    const Session::RunResult run = session->runCycles(options.cycles, options.nanoseconds);
    // The callbacks refer to local variables such as notices and eventList, so they are detached
    // as soon as the run is over.
    session->setHostServices({});
    // Returns before the final reports, and before the output files are closed, so none of them is
    // put in place for a run that was cut short.
    if (outputFailed) {
        return reportOutputFailure(err, outputError);
    }
    // The blocks printed below are taken from the windows, which would otherwise still show the
    // state before the first cycle.
    session->refreshWindows(windows, options.format);

    bool filesWritten = true;
    if (cacheTraceFile.is_open()) {
        // The trace has to be finished before the file is closed, since closing puts the file in
        // place as it then is.
        session->finishCacheTrace();
        filesWritten = closeOutput(options.cacheTrace, cacheTraceFile, err);
    }
    if (vcdFile.is_open()) {
        session->finishVcdStream();
        filesWritten = closeOutput(options.vcdPath, vcdFile, err);
    }
    if (gtkwFile.is_open()) {
        // The save file names the dump by its absolute path, so that the dump can be found when
        // the save file is opened from another folder.
        writeGtkw(*session, gtkwFile, absolutePath(options.vcdPath));
        // closeOutput stands to the left of &&, so this file is still put in place when an earlier
        // one has failed.
        filesWritten = closeOutput(options.gtkwPath, gtkwFile, err) && filesWritten;
    }
    if (svgFile.is_open()) {
        // Stays empty when --at-ns was not given, or when not a single cycle ran; schematicSvg is
        // then called without a captured frame.
        std::optional<trace::DatapathFrame> frame;
        if (options.atNs != 0) {
            frame = session->capturedDatapath();
            // A stop ended the run before the last cycle asked for: the
            // picture is of nanosecond T of the last cycle that ran.
            if (!frame && run.ran > 0)
                frame = frameOfCycle(text, *session, recording.caches, options.nsPerCycle, run.ran, options.atNs);
        }
        svgFile << schematicSvg(*session, frame);
        filesWritten = closeOutput(options.svg, svgFile, err) && filesWritten;
    }

    // The chart is also recorded for the schematic, so its presence in the session does not mean
    // that it should be printed; the option decides.
    const PipelineChart* chart = options.pipeline ? session->chart() : nullptr;
    const trace::CriticalPathSummary* criticalPaths = session->criticalPaths();
    const Statistics* stats = session->statistics();
    if (options.json) {
        Json state = stateDocument(session->state(), &notices);
        // The stop keys are added to the document before it is turned into text, as are the
        // critical path and the statistics.
        if (stopsAsked) addStopKeys(state, run);
        if (criticalPaths != nullptr) {
            state["criticalPath"] = criticalPathDocument(*criticalPaths, session->timeline()->netlist(), options.nsPerCycle);
        }
        if (stats != nullptr) state["statistics"] = statisticsJson(*stats, processor);
        std::string document = state.dump(2);
        if (chart != nullptr) {
            // The chart goes last, one cycle at a time, so that its size
            // never sits in memory twice.
            document.pop_back();  // the closing brace
            while (!document.empty() && document.back() == '\n') document.pop_back();
            out << document << ",\n  \"pipelineChart\": [";
            for (std::uint64_t k = chart->firstHeld(); k <= chart->cycles(); ++k)
                out << (k == chart->firstHeld() ? "\n    " : ",\n    ") << chartCycleJson(*chart, k, processor).dump();
            // With cycles in the chart the bracket gets a line of its own; with none the array
            // closes at once as [], which keeps the document valid.
            out << (chart->cycles() > 0 ? "\n  ]\n}\n" : "]\n}\n");
        } else {
            out << document << '\n';
        }
    } else if (options.jsonLines) {
        // No notices are passed, because in this format they have already gone out as lines of
        // their own during the run.
        Json state = stateDocument(session->state(), nullptr);
        if (stopsAsked) addStopKeys(state, run);
        out << state.dump() << '\n';
        // Critical path, chart cycles and statistics follow the state as separate one-line
        // objects, so a reader can handle the output line by line without holding the whole chart.
        if (criticalPaths != nullptr) {
            out << Json{{"criticalPath",
                         criticalPathDocument(*criticalPaths, session->timeline()->netlist(), options.nsPerCycle)}}
                       .dump()
                << '\n';
        }
        if (chart != nullptr)
            for (std::uint64_t k = chart->firstHeld(); k <= chart->cycles(); ++k)
                out << Json{{"pipelineChart", chartCycleJson(*chart, k, processor)}}.dump() << '\n';
        if (stats != nullptr) out << Json{{"statistics", statisticsJson(*stats, processor)}}.dump() << '\n';
    } else {
        printBlock(out, "Registers", windows.lines(ToolList::Registers));
        printBlock(out, "Pipeline Registers", windows.lines(ToolList::PipelineRegisters));
        printBlock(out, "Data Memory: Word List", windows.lines(ToolList::DataMemoryWords));
        printBlock(out, "Data Memory: Char Format", charFormatDisplayLines(windows.charFormat()));
        printBlock(out, "Instruction Memory", windows.lines(ToolList::InstructionMemory));
        printBlock(out, "Event Manager", windows.lines(ToolList::EventManager));
        // Kept in a named variable because printBlock takes a span: the string must exist for as
        // long as the span refers to it. The stop line below is handled the same way.
        const std::string cycles = std::to_string(windows.cyclesExecuted());
        printBlock(out, "Cycles Executed", std::span<const std::string>(&cycles, 1));
        if (stopsAsked) {
            const std::string stop = stopLine(run, processor, options.cycles);
            printBlock(out, "Stop", std::span<const std::string>(&stop, 1));
        }
        if (criticalPaths != nullptr) {
            printCriticalPath(out, *criticalPaths, session->timeline()->netlist(), options.nsPerCycle);
        }
        if (chart != nullptr) {
            out << "=== Pipeline Chart ===\n";
            writePipelineChart(out, *chart, processor);
        }
        if (stats != nullptr) {
            out << "=== Statistics ===\n";
            writeStatistics(out, *stats, processor);
        }
    }
    const int status = finishOutput(out, err);
    return status == kExitOk && !filesWritten ? kExitUsage : status;
}

int assembleCommand(const AssembleOptions& options, std::ostream& out, std::ostream& err) {
    // Checked before the source is read, so that "prog.s -o prog.s" is refused with the source
    // untouched. An empty output means standard output and passes.
    if (const std::string refused = outputOverInput("-o", options.output, {options.file}); !refused.empty()) {
        err << kToolName << ": " << refused << '\n';
        return kExitUsage;
    }
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    std::string listing;
    const int status = assembleSource(options.file, text, listing, err);
    // Returning here keeps an existing file at the output path as it was when the source does not
    // assemble.
    if (status != kExitOk) {
        return status;  // nothing is written
    }
    return writeResult(options.output, listing, out, err);
}

int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err) {
    // Number errors are reported before the source is read, so a bad option is named even when the
    // file is missing as well.
    if (!validRunNumbers(options, err)) {
        return kExitUsage;
    }
    // The paths are held by pointer, so no string is copied. An option that was not given has an
    // empty path, which outputOverInput lets through.
    for (const auto& [option, path] : {std::pair{"--vcd", &options.vcdPath}, std::pair{"--gtkw", &options.gtkwPath},
                                       std::pair{"--svg", &options.svg}}) {
        if (const std::string refused = outputOverInput(option, *path, {options.file}); !refused.empty()) {
            err << kToolName << ": " << refused << '\n';
            return kExitUsage;
        }
    }
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    return runSource(options.file, text, options, out, err);
}

}  // namespace velatrix::cli
