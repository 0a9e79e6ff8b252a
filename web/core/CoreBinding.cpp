// The simulator core as the page's Web Worker sees it: one Session, exposed
// to JavaScript with embind as the class `Core`. Everything the page shows
// comes from here: the window texts from the display code, the pipeline chart
// from the session's chart, the datapath from the core's SVG writer, and the
// notices from the processor's host services.
//
// Values cross as plain JavaScript objects and arrays. Nothing here keeps
// more than one call's worth of notices: a run's notices are capped at
// kMaxNotices, and the rest are only counted.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/Disassembler.h"
#include "assembler/Listing.h"
#include "datapath/Layout.h"
#include "display/CacheText.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "kernel/Processor.h"
#include "session/Exports.h"
#include "session/LineMap.h"
#include "session/MachineCompare.h"
#include "session/Narration.h"
#include "session/RunSentences.h"
#include "session/Session.h"
#include "trace/CriticalPath.h"
#include "trace/PipelineChart.h"
#include "render/PipelineChartText.h"
#include "trace/Statistics.h"
#include "render/StatisticsText.h"

namespace velatrix::web {

namespace {

using emscripten::val;

// The notices one call hands over at most; a run of a million cycles with a
// too-short clock period would otherwise warn a million times.
constexpr std::size_t kMaxNotices = 1000;

val stringArray(const std::vector<std::string>& lines) {
    val array = val::array();
    for (const std::string& line : lines) array.call<void>("push", line);
    return array;
}

// Bytes as an array of numbers 0..255 (the Char Format text holds raw
// memory, which need not be UTF-8).
val byteArray(std::string_view bytes) {
    val array = val::array();
    for (const char c : bytes) array.call<void>("push", static_cast<int>(static_cast<unsigned char>(c)));
    return array;
}

NumberFormat formatOf(int code) {
    switch (code) {
        case 1: return NumberFormat::Hexadecimal;
        case 2: return NumberFormat::Signed;
        case 3: return NumberFormat::Unsigned;
        default: return NumberFormat::Binary;
    }
}

const char* causeName(Session::StopCause cause) {
    switch (cause) {
        case Session::StopCause::Breakpoint: return "breakpoint";
        case Session::StopCause::Watch: return "watch";
        case Session::StopCause::WriteBack: return "writeBack";
        case Session::StopCause::Cancelled: return "cancelled";
        case Session::StopCause::Refused: return "refused";
        case Session::StopCause::None: break;
    }
    return "none";
}

val stageValue(std::uint16_t address) {
    if (PipelineChart::Cycle::holds(address)) return val(static_cast<int>(address));
    return val::null();
}

// One cycle of the chart with the keys and order of velatrix-cli's JSON chart
// (RunReport's chartCycleJson): on a machine without a hazard unit also
// "staleRead", the register the instruction in ID read before its producer
// had made it.
val chartCycle(const PipelineChart& chart, std::uint64_t k, const Processor& p) {
    const PipelineChart::Cycle c = *chart.at(k);
    val cycle = val::object();
    cycle.set("cycle", static_cast<double>(k));
    static_assert(schematic::kStageCount == PipelineChart::kStages);
    for (int s = 0; s < PipelineChart::kStages; ++s) {
        cycle.set(std::string(schematic::stageName(static_cast<schematic::Stage>(s))),
                  stageValue(c.stage[static_cast<std::size_t>(s)]));
    }
    cycle.set("stall", c.stalled());
    cycle.set("bubble", c.stage[PipelineChart::EX] == PipelineChart::kBubble);
    cycle.set("redirect", c.redirected());
    cycle.set("warning", c.warned());
    val forwarding = val::object();
    const auto add = [&forwarding](const char* key, PipelineChart::Source from) {
        if (from != PipelineChart::Source::None) forwarding.set(key, std::string(sourceLabel(from)));
    };
    add("aluA", c.aluA());
    add("aluB", c.aluB());
    add("storeData", c.storeData());
    add("jumpTarget", c.jumpTarget());
    cycle.set("forwarding", forwarding);
    if (const std::optional<Statistics::Stall> stale = Statistics::staleReadOf(c, p)) {
        val read = val::object();
        read.set("register", static_cast<int>(stale->reg));
        read.set("producer", static_cast<int>(stale->producer));
        read.set("consumer", static_cast<int>(stale->consumer));
        read.set("text", staleReadSentence(*stale, p));
        cycle.set("staleRead", read);
    }
    return cycle;
}

}  // namespace

class Core {
public:
    Core() : session_(options()) {
        session_.setAssemblerMessages([this](std::string_view message) { messages_.emplace_back(message); });
        installHostServices(false);
    }

    // The status sentence of a run that ended early (RunSentences.h), from
    // the fields of a run result; `line` from 1, 0 for none.
    std::string stopSentence(const std::string& cause, const std::string& description, double ran,
                             double asked, double pc, double line) const {
        Session::RunResult run;
        run.ran = static_cast<std::int32_t>(ran);
        run.description = description;
        for (const Session::StopCause c : {Session::StopCause::Breakpoint, Session::StopCause::Watch,
                                           Session::StopCause::Cancelled, Session::StopCause::WriteBack,
                                           Session::StopCause::Refused}) {
            if (cause == causeName(c)) run.cause = c;
        }
        return runStopSentence(run, static_cast<std::int64_t>(asked), static_cast<std::int32_t>(pc),
                               static_cast<int>(line));
    }

    // The status sentence of a Run to Breakpoint that reached none in `ran`
    // cycles (RunSentences.h); `anyBreakpoint`: the text has breakpoints.
    std::string noBreakpointSentence(double ran, bool anyBreakpoint) const {
        return velatrix::noBreakpointSentence(static_cast<std::int64_t>(ran),
                                              anyBreakpoint && session_.breakpointAddresses().empty());
    }

    // --- the program ---------------------------------------------------------
    // {line, messages, listing, status, reason, warnings}:
    // line 0 when it assembled, else the failing line; the listing is the
    // text the Assemble command appends to the source (it does so after a
    // failure too).
    val assemble(const std::string& source) {
        messages_.clear();
        lines_.reset();
        const std::int32_t line = session_.assemble(source);
        val result = val::object();
        result.set("line", line);
        result.set("messages", stringArray(messages_));
        result.set("listing", session_.listing());
        result.set("words", session_.assembler().m_instructionCount);
        result.set("dataBytes", session_.assembler().m_dataSize);
        // The same words as the desktop's status bar.
        const AssemblyReport& report = session_.assembler().report();
        result.set("status", AssemblyStatus(session_.assembler()));
        result.set("reason", report.reason);
        std::vector<std::string> warnings;
        for (const AssemblyReport::Warning& w : report.warnings) warnings.push_back(AssemblyWarningText(w));
        result.set("warnings", stringArray(warnings));
        return result;
    }

    // The byte offset at which `source` ends with the listing of an earlier
    // Assemble, or -1 when it does not.
    double appendedListing(const std::string& source) const {
        const std::optional<AppendedListing> listing = FindAppendedListing(source);
        return listing ? static_cast<double>(listing->offset) : -1.0;
    }

    // {wordsLoaded, bytesLoaded, truncated, words, dataBytes}
    val load() {
        const LoadResult loaded = session_.load();
        val result = val::object();
        result.set("wordsLoaded", loaded.wordsLoaded);
        result.set("bytesLoaded", loaded.bytesLoaded);
        result.set("truncated", loaded.truncated);
        result.set("words", session_.assembler().m_instructionCount);
        result.set("dataBytes", session_.assembler().m_dataSize);
        return result;
    }
    bool loaded() const { return session_.loadedWords() >= 0; }
    // The line of the editor's text now that holds the instruction at
    // `address`; -1 when none (or when that line was removed since).
    int lineOfAddress(int address) const { return lines_.now(session_.lineOfAddress(address)); }
    // The editor's edits since Assemble: `removed` lines at line `at` of the
    // text now were replaced by `inserted` lines.
    void editLines(int at, int removed, int inserted) { lines_.edit(at, removed, inserted); }

    // --- running -------------------------------------------------------------
    // Up to `cycles` cycles, with the nanosecond notices when `notices`
    // (each with the Event Manager list published just before it).
    val runCycles(int cycles, bool notices) {
        installHostServices(notices);
        return runResult(session_.runCycles(cycles, notices));
    }
    // With the narration of the nanoseconds (Narration.h): the datapath
    // watcher names the components that changed, so it watches for the step
    // even when the page shows no datapath.
    val runNanoseconds(int count) {
        installHostServices(false);
        const bool watched = session_.datapathWatched();
        session_.watchDatapath(true);
        const NarrationBefore before = narrationBefore(session_);
        val result = runResult(session_.runNanoseconds(count, false));
        result.set("narration", narrateNanosecond(session_, before));
        if (!watched) session_.watchDatapath(false);
        return result;
    }
    // The narration of a cycle command (Narration.h), which the page may run
    // in several calls: beginNarration() before the first, narrateCycles()
    // after the last.
    void beginNarration() { narrationBefore_ = narrationBefore(session_); }
    std::string narrateCycles() const { return velatrix::narrateCycles(session_, narrationBefore_); }
    // Starts a run that the page makes of several calls: the warning is shown
    // for the first cycle that leaves events pending, and not repeated.
    void beginRun(bool warnOnce) {
        warnOnce_ = warnOnce;
        warned_ = false;
    }
    // A run of up to `total` cycles that the page makes of several runCycles
    // calls (Session::beginRunInPieces): recorded once, after the last piece.
    bool beginRunInPieces(int total) { return session_.beginRunInPieces(total); }
    void endRunInPieces() { session_.endRunInPieces(); }
    // "" when `cycles` more cycles fit the simulated clock, else the reason.
    std::string clockRoomFor(double cycles) const {
        std::string reason;
        return session_.clockHasRoomFor(static_cast<std::int64_t>(cycles), &reason) ? std::string() : reason;
    }
    bool setClockPeriod(int ns) { return session_.setClockPeriod(ns); }
    int clockPeriod() const { return session_.clockPeriod(); }
    int nextClockPeriod() const { return session_.nextClockPeriod(); }
    int timeNs() const { return session_.processor().timeNs; }
    // Nanoseconds into the cycle under way (0: at a cycle boundary).
    int phase() const { return session_.processor().phase(); }
    double cycle() const { return static_cast<double>(session_.cycle()); }

    // --- stepping back --------------------------------------------------------
    bool canStepBack() const { return session_.canStepBack(); }
    bool stepBackCycle() { return session_.stepBackCycles(1); }
    bool stepBackNanosecond() { return session_.stepBackNanosecond(); }

    // --- breakpoints and watches -------------------------------------------
    void setBreakpointLines(val lines) {
        std::vector<int> list;
        const int n = lines["length"].as<int>();
        // Lines of the text now, as lines of the text assembled; a line typed
        // since holds no instruction and stops nothing.
        for (int i = 0; i < n; ++i) {
            const int line = lines_.original(lines[i].as<int>());
            if (line >= 0) list.push_back(line);
        }
        session_.setBreakpointLines(std::move(list));
    }
    // "" when the watch was added, else why not.
    std::string addWatch(const std::string& spec) {
        std::string reason;
        return session_.addWatch(spec, reason) ? std::string() : reason;
    }
    void clearWatches() { session_.setWatches({}); }

    // --- the windows ----------------------------------------------------------
    // The six windows' contents in number format `format` (0 binary, 1 hex,
    // 2 signed, 3 unsigned decimal), as the Load command and the last command
    // left them.
    val windows(int format) const {
        TextWindows w;
        const NumberFormat f = formatOf(format);
        if (session_.loadedWords() >= 0) session_.listProgram(w, f);
        session_.refreshWindows(w, f);
        val result = val::object();
        result.set("registers", stringArray(w.lines(ToolList::Registers)));
        result.set("pipelineRegisters", stringArray(w.lines(ToolList::PipelineRegisters)));
        result.set("dataWords", stringArray(w.lines(ToolList::DataMemoryWords)));
        result.set("charFormat", byteArray(w.charFormat()));
        // The box's text as every front end shows it (a dot for a byte that
        // is not printable ASCII).
        result.set("charFormatLines", stringArray(charFormatDisplayLines(w.charFormat())));
        result.set("instructionMemory", stringArray(w.lines(ToolList::InstructionMemory)));
        result.set("eventManager", stringArray(w.lines(ToolList::EventManager)));
        result.set("cyclesExecuted", static_cast<double>(w.cyclesExecuted()));
        return result;
    }
    // The Event Manager lines of the table now (the Step 1 ns view).
    val pendingEvents() const { return stringArray(session_.pendingEventLines()); }

    // The addresses in IF, ID, EX, MEM and WB now (null: empty or a bubble).
    val stages() const {
        val result = val::array();
        if (const PipelineChart* chart = session_.chart()) {
            for (const std::uint16_t a : chart->current()) result.call<void>("push", stageValue(a));
        }
        return result;
    }

    // Cycles first..last of the chart (clamped to what it holds), each with the
    // keys of velatrix-cli's JSON chart.
    val chartCycles(double firstCycle, double lastCycle) const {
        val result = val::array();
        const PipelineChart* chart = session_.chart();
        if (chart == nullptr || chart->cycles() == 0) return result;
        const std::uint64_t first = std::max<std::uint64_t>(chart->firstHeld(), static_cast<std::uint64_t>(std::max(firstCycle, 1.0)));
        const std::uint64_t last = std::min<std::uint64_t>(chart->cycles(), static_cast<std::uint64_t>(std::max(lastCycle, 0.0)));
        for (std::uint64_t k = first; k <= last; ++k) result.call<void>("push", chartCycle(*chart, k, session_.processor()));
        return result;
    }
    double chartLength() const {
        const PipelineChart* chart = session_.chart();
        return chart == nullptr ? 0.0 : static_cast<double>(chart->cycles());
    }
    // The moment every view of the stages shows, "Cycle 6 begins" (empty
    // before a load), and each stage's caption under it, as the desktop's
    // Pipeline Registers captions: "Cycle 6 begins: 20: add %r1, %r2, %r3".
    std::string stagesMoment() const { return session_.stagesMoment(); }
    val stageCaptions() const {
        val result = val::array();
        for (std::size_t s = 0; s < PipelineChart::kStages; ++s)
            result.call<void>("push", session_.stageCaption(s));
        return result;
    }

    // The chart's rows for cycles first..last: {address, bubble, text, cells:
    // [{cycle, stage, held, staleRead}]} with the disassembly of each
    // instruction; staleRead (on a machine without a hazard unit) is the
    // sentence for the register the instruction read in that ID cell before
    // its producer had made it, and "" for every other cell.
    // With `now` (and a program loaded), last may be the cycle under way,
    // chartLength() + 1: its cells are where the instructions are now.
    val chartRows(double firstCycle, double lastCycle, bool now) const {
        val result = val::array();
        const PipelineChart* chart = session_.chart();
        now = now && loaded();
        if (chart == nullptr || (chart->cycles() == 0 && !now)) return result;
        const auto first = static_cast<std::uint64_t>(std::max(firstCycle, 1.0));
        const auto last = static_cast<std::uint64_t>(std::max(lastCycle, 0.0));
        for (const ChartRow& row :
             velatrix::chartRows(*chart, first, last, now ? ChartCycles::WithNow : ChartCycles::Recorded)) {
            val r = val::object();
            r.set("bubble", row.bubble);
            r.set("address", static_cast<int>(row.address));
            r.set("text", row.bubble ? std::string("bubble") : session_.instructionText(row.address));
            val cells = val::array();
            for (const ChartCell& cell : row.cells) {
                val c = val::object();
                c.set("cycle", static_cast<double>(cell.cycle));
                c.set("stage", std::string(stageLabel(cell.stage)));
                c.set("held", cell.held);
                std::string stale;
                if (cell.stage == PipelineChart::ID && !row.bubble) {
                    if (const auto at = chart->at(cell.cycle)) {
                        const auto read = Statistics::staleReadOf(*at, session_.processor());
                        if (read && read->consumer == row.address) stale = staleReadSentence(*read, session_.processor());
                    }
                }
                c.set("staleRead", stale);
                cells.call<void>("push", c);
            }
            r.set("cells", cells);
            result.call<void>("push", r);
        }
        return result;
    }
    // The run statistics as the text of `velatrix-cli run --stats` and of the
    // desktop's Statistics panel.
    std::string statisticsText() const {
        std::ostringstream out;
        if (const Statistics* stats = session_.statistics()) writeStatistics(out, *stats, session_.processor());
        return out.str();
    }
    // The whole chart as the text of `velatrix-cli run --pipeline`.
    std::string chartText() const {
        std::ostringstream out;
        if (const PipelineChart* chart = session_.chart()) writePipelineChart(out, *chart, session_.processor());
        return out.str();
    }

    // --- the datapath and the timeline ---------------------------------------
    void watchDatapath(bool on) { session_.watchDatapath(on); }
    // The page's datapath names the moment its stage strip shows, and the
    // strip's instructions by the source's labels, as the badges and the
    // chart's rows do; otherwise it is the drawing of `velatrix-cli run --svg`.
    std::string datapathSvg() const {
        trace::SvgOptions options;
        options.named = true;
        trace::DatapathFrame frame = session_.datapathFrame();
        session_.nameStagesByLabels(frame);
        return schematicSvg(session_, frame, options);
    }

    // The critical paths of the last `count` cycles recorded, newest last:
    // {cycle, start, edge, settleNs, warning, chain}. Read from the timeline
    // recorder's recording, which a long run makes after it ends: the page's
    // runs keep no nanosecond observer on for them.
    val criticalPaths(int count) const {
        val result = val::array();
        const trace::TimelineRecorder* recorder = session_.timeline();
        if (recorder == nullptr) return result;
        for (const trace::CriticalPath& path : session_.recentCriticalPaths(static_cast<std::size_t>(std::max(count, 0)))) {
            val p = val::object();
            p.set("cycle", static_cast<double>(path.cycle));
            p.set("start", path.start);
            p.set("edge", path.edge);
            p.set("settleNs", path.settleNs);
            p.set("warning", path.warning);
            p.set("chain", trace::describeChain(path, recorder->netlist()));
            result.call<void>("push", p);
        }
        return result;
    }

    // --- the machine --------------------------------------------------------
    // [{name, description, defaultNsPerCycle}] in the registry's order.
    val machines() const {
        val result = val::array();
        for (const MachineDesign* m : machineRegistry()) {
            val entry = val::object();
            entry.set("name", m->name);
            entry.set("description", m->description);
            entry.set("defaultNsPerCycle", m->defaultNsPerCycle);
            result.call<void>("push", entry);
        }
        return result;
    }
    // Chooses the machine the next load takes up, with delay changes
    // [{component, ns}]; "" when chosen, else why not (nothing changed).
    std::string chooseMachine(const std::string& name, val delays) {
        std::string reason;
        return session_.chooseMachine(name, delaysOf(delays), reason) ? std::string() : reason;
    }
    // {name, chosen, delays: [{component, ns}], pending}: the machine running
    // now, the one the next load takes up and its delay changes.
    val machine() const {
        val result = val::object();
        result.set("name", session_.machine().name);
        result.set("chosen", session_.chosenMachine().name);
        val delays = val::array();
        for (const DelayChange& d : session_.chosenDelays()) {
            val change = val::object();
            change.set("component", d.component);
            change.set("ns", d.ns);
            delays.call<void>("push", change);
        }
        result.set("delays", delays);
        result.set("pending", session_.chosenMachine().name != session_.machine().name ||
                                  session_.chosenDelays() != session_.delays());
        return result;
    }
    // The components of the machine the next load takes up, in id order,
    // with the Event Manager's names, their delays with the chosen changes
    // and their machine's own: [{name, ns, standardNs}].
    val componentDelays() const {
        val result = val::array();
        const MachineDesign& m = session_.chosenMachine();
        for (const Part& part : m.parts) {
            val entry = val::object();
            entry.set("name", part.name);
            entry.set("ns", delayOf(m, session_.chosenDelays(), part.name));
            entry.set("standardNs", part.delayNs);
            result.call<void>("push", entry);
        }
        return result;
    }
    // The caches the next load gives the machine: each "" (none) or a
    // description as velatrix-cli --icache/--dcache take it ("sets=16,ways=2");
    // "" when chosen, else why not (nothing changed).
    std::string chooseCaches(const std::string& instruction, const std::string& data) {
        CacheChoice caches;
        std::string error;
        if (instruction.size() > 200 || data.size() > 200) return "a cache description is at most 200 characters";
        if (!instruction.empty() && !(caches.instruction = parseCacheConfig(instruction, error)))
            return "Instruction cache: " + error;
        if (!data.empty() && !(caches.data = parseCacheConfig(data, error))) return "Data cache: " + error;
        return session_.chooseCaches(caches, error) ? std::string() : error;
    }
    // The Cache view's text of the machine running now (display/CacheText.h).
    // "" for a machine without caches: the desktop's words for that name its
    // menu, and the page says where its own Caches fields are.
    std::string cacheText() const {
        const CacheViewText view = cacheViewText(session_.processor());
        return view.any ? view.text : std::string();
    }

    // The table of velatrix-cli compare for `source` on every machine, with
    // the chosen delays: {error, table: [[cell...]...], numeric: [bool...],
    // agree, text}.
    val compare(const std::string& source, const std::string& until, int cycles) const {
        ComparePlan plan;
        plan.delays = session_.chosenDelays();
        plan.until = until;
        plan.cycles = std::clamp(cycles, 0, 10000000);
        const Comparison comparison = compareMachines(source, plan);
        val result = val::object();
        result.set("error", comparison.error);
        val table = val::array();
        for (const CompareRow& row : comparison.table) table.call<void>("push", stringArray(row));
        result.set("table", table);
        val numeric = val::array();
        for (int c = 0; c < kCompareColumns; ++c) numeric.call<void>("push", compareColumnIsNumber(c));
        result.set("numeric", numeric);
        result.set("agree", comparison.verdict.agree);
        result.set("text", comparison.error.empty() ? compareTableText(comparison.table) : std::string());
        return result;
    }

private:
    static Session::Options options() {
        Session::Options o;
        // The critical paths are read from the timeline recorder
        // (criticalPaths above), not collected at every edge.
        o.statistics = true;
        return o;
    }


    // [{component, ns}] as delay changes; a value that is not a whole
    // number becomes -1, which the machine refuses with its reason.
    static DelayChanges delaysOf(val delays) {
        DelayChanges changes;
        const int n = delays["length"].isNumber() ? delays["length"].as<int>() : 0;
        for (int i = 0; i < n && i < 1000; ++i) {
            const val d = delays[i];
            DelayChange change;
            change.component = d["component"].isString() ? d["component"].as<std::string>() : std::string();
            const double ns = d["ns"].isNumber() ? d["ns"].as<double>() : -1.0;
            change.ns = ns >= 0 && ns <= 1000 && ns == static_cast<double>(static_cast<std::int32_t>(ns))
                            ? static_cast<std::int32_t>(ns)
                            : -1;
            changes.push_back(std::move(change));
        }
        return changes;
    }

    // The notices go into notices_; with `eventLists` each nanosecond notice
    // also carries the Event Manager list published just before it.
    void installHostServices(bool eventLists) {
        notices_ = val::array();
        noticeCount_ = 0;
        HostServices host;
        host.nanosecondNotice = [this](std::string_view text) { addNotice("nanosecond", text, true); };
        host.warningNotice = [this](std::string_view text) {
            if (warnOnce_ && warned_) return;
            warned_ = true;
            addNotice("warning", text, false);
        };
        events_.clear();
        if (eventLists) {
            host.eventList = [this](std::span<const std::string_view> lines) {
                events_.assign(lines.begin(), lines.end());
            };
        }
        session_.setHostServices(std::move(host));
    }

    void addNotice(const char* kind, std::string_view text, bool withEvents) {
        if (noticeCount_++ >= kMaxNotices) return;
        val notice = val::object();
        notice.set("kind", std::string(kind));
        notice.set("text", std::string(text));
        if (withEvents) notice.set("events", stringArray(events_));
        notices_.call<void>("push", notice);
    }

    val runResult(const Session::RunResult& run) {
        val result = val::object();
        result.set("ran", run.ran);
        result.set("cause", std::string(causeName(run.cause)));
        result.set("description", run.description);
        result.set("notices", notices_);
        result.set("noticesDropped", static_cast<double>(noticeCount_ > kMaxNotices ? noticeCount_ - kMaxNotices : 0));
        notices_ = val::array();
        noticeCount_ = 0;
        return result;
    }

    Session session_;
    LineMap lines_;
    std::vector<std::string> messages_;
    std::vector<std::string> events_;
    val notices_ = val::array();
    std::size_t noticeCount_ = 0;
    NarrationBefore narrationBefore_;
    bool warnOnce_ = false;
    bool warned_ = false;
};

EMSCRIPTEN_BINDINGS(velatrix_core) {
    emscripten::class_<Core>("Core")
        .constructor<>()
        .function("assemble", &Core::assemble)
        .function("appendedListing", &Core::appendedListing)
        .function("stopSentence", &Core::stopSentence)
        .function("noBreakpointSentence", &Core::noBreakpointSentence)
        .function("load", &Core::load)
        .function("loaded", &Core::loaded)
        .function("lineOfAddress", &Core::lineOfAddress)
        .function("editLines", &Core::editLines)
        .function("runCycles", &Core::runCycles)
        .function("runNanoseconds", &Core::runNanoseconds)
        .function("beginRun", &Core::beginRun)
        .function("beginRunInPieces", &Core::beginRunInPieces)
        .function("endRunInPieces", &Core::endRunInPieces)
        .function("beginNarration", &Core::beginNarration)
        .function("narrateCycles", &Core::narrateCycles)
        .function("clockRoomFor", &Core::clockRoomFor)
        .function("setClockPeriod", &Core::setClockPeriod)
        .function("clockPeriod", &Core::clockPeriod)
        .function("nextClockPeriod", &Core::nextClockPeriod)
        .function("timeNs", &Core::timeNs)
        .function("phase", &Core::phase)
        .function("cycle", &Core::cycle)
        .function("canStepBack", &Core::canStepBack)
        .function("stepBackCycle", &Core::stepBackCycle)
        .function("stepBackNanosecond", &Core::stepBackNanosecond)
        .function("setBreakpointLines", &Core::setBreakpointLines)
        .function("addWatch", &Core::addWatch)
        .function("clearWatches", &Core::clearWatches)
        .function("windows", &Core::windows)
        .function("pendingEvents", &Core::pendingEvents)
        .function("stages", &Core::stages)
        .function("chartCycles", &Core::chartCycles)
        .function("chartLength", &Core::chartLength)
        .function("chartRows", &Core::chartRows)
        .function("stagesMoment", &Core::stagesMoment)
        .function("stageCaptions", &Core::stageCaptions)
        .function("chartText", &Core::chartText)
        .function("statisticsText", &Core::statisticsText)
        .function("watchDatapath", &Core::watchDatapath)
        .function("datapathSvg", &Core::datapathSvg)
        .function("criticalPaths", &Core::criticalPaths)
        .function("machines", &Core::machines)
        .function("chooseMachine", &Core::chooseMachine)
        .function("machine", &Core::machine)
        .function("componentDelays", &Core::componentDelays)
        .function("compare", &Core::compare)
        .function("chooseCaches", &Core::chooseCaches)
        .function("cacheText", &Core::cacheText);
}

}  // namespace velatrix::web
