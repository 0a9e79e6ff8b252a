#pragma once
// Session: one program in the simulator, from its source text to the running
// machine and everything recorded of its run. The desktop program (one per
// document window), velatrix-cli (one per command) and the browser page (one
// in its worker) each drive a Session; none of them attaches an observer,
// steps back or rewinds anything itself.
//
// It owns:
//   the assembler with the last assembled image, and the program loaded
//   (LoadedProgram: the line <-> address map, its labels, the breakpoints);
//   the Processor, and its observers, in a fixed table of slots
//   (ObserverSlots), in this order (each hears every call of the seam after
//   the ones above it):
//     1. History           step back (when Options::history)
//     2. PipelineChart     the stage of every instruction (Options::chartCycles)
//     3. TimelineRecorder  every nanosecond of the last cycles (timelineCycles)
//     4. CriticalPathCollector  per-cycle critical paths (criticalPaths; reads 3)
//     5. RunStops          breakpoints and watches
//     6. WriteBackStop     "until" (runUntilWriteBack; reads 2)
//     7. DatapathWatcher   only while a view asks for it (watchDatapath; reads 2)
//     8. VcdStream         a value change dump as the run goes (startVcdStream)
//        CacheTrace        every cache access as a line (startCacheTrace)
//     9. Statistics        the run statistics (Options::statistics)
//    10. CompletionTrace   each completed instruction to a listener
//                          (startCompletionTrace)
//   An observer that is off is not in the list and costs the run nothing.
//
// Long runs go without the recorder (and the datapath watcher) and are
// recorded afterwards (LongRunRecording): the timeline, the value change
// dump, the datapath frame and stepping back see no difference. A front end that shows the timeline while a run goes
// says so with followTimelineInRuns(true), and the recorder then watches
// every run. A front end that makes one run of several calls (a worker that
// yields between them) brackets them with beginRunInPieces/endRunInPieces,
// and the run is then recorded once, after its last piece.
//
// While a run is in progress (a progress callback, a host service), every
// call that would change the program, the machine, the clock, the stops or
// the observers is refused: it returns false (or a reason) and changes
// nothing, and the run goes on as it began.
//
// Rewinding: History re-executes from a snapshot with no observer attached,
// then calls Observer::onRestore once on the whole list; every observer brings
// its own state back there. A load resets them all (Observer::onLoad).
//
// The clock period is machine state: setClockPeriod checks it and, part-way
// through a cycle, keeps it for the next cycle; a step back puts back the
// period the machine had then.
//
// The machine (datapath/Machines.h) is chosen by name, with any delay
// changes, and taken up by the next load: chooseMachine checks the choice
// (an unknown name, a delay outside 0..20 ns, an unknown component, a loop
// of zero-delay components: false and a one-line reason, nothing changed);
// load() then builds the chosen machine if it is not the one running, with
// the machine's own default clock period unless setClockPeriod was called
// after chooseMachine. Until that load, the machine that runs, the views
// and machine() are the old one's. A load of the same machine with the same
// delays keeps the Processor. The history never reaches back across a
// change of machine.
//
// Everything here is the standard library only.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/Disassembler.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "display/NumberText.h"
#include "display/StateText.h"
#include "kernel/HostServices.h"
#include "kernel/Observer.h"
#include "trace/CompletionTrace.h"
#include "trace/CriticalPath.h"
#include "trace/DatapathFrame.h"
#include "debug/History.h"
#include "trace/PipelineChart.h"
#include "debug/RunStops.h"
#include "trace/Statistics.h"
#include "trace/TimelineRecorder.h"
#include "session/LoadedProgram.h"
#include "session/ObserverSlots.h"

namespace velatrix {

class Assembler;
class LongRunRecording;
class Processor;
class WriteBackStop;
namespace trace {
class VcdStream;
class CacheTrace;
}

class Session {
public:
    // Cycles the critical-path analysis needs held: each cycle is analysed at
    // its edge, which looks back at most the longest delay (2 ns) plus a cycle.
    static constexpr std::int32_t kCriticalPathCycles = 16;

    // The one rewind horizon is the machine's (Processor::kRewindCycles, and
    // kRewindReach with History's snapshot interval): History steps back that
    // far and every observer that follows a step back (the watches, the
    // statistics) keeps its record exactly that far. The pipeline chart keeps
    // more; the timeline recorder keeps what its window shows
    // (timelineCycles), and a step back past that starts its recording again
    // at the new present. Every one of them numbers the cycles by the
    // machine's own count (cycle()).

    struct Options {
        bool history = true;  // step back by cycles and nanoseconds
        // Cycles the pipeline chart keeps at least; 0: no chart.
        std::size_t chartCycles = PipelineChart::kDefaultCapacity;
        // Cycles the timeline recorder keeps; 0: no recorder.
        std::int32_t timelineCycles = trace::TimelineRecorder::kDefaultKeepCycles;
        // A critical path per cycle; the recorder then keeps at least the
        // kCriticalPathCycles that each cycle's analysis looks back over.
        bool criticalPaths = false;
        // Cycles, CPI, stalls by cause, forwarded operands, a profile.
        bool statistics = false;
        // An instruction cache and a data cache added to the machine
        // (datapath/Caches.h); none by default.
        CacheChoice caches{};
    };

    explicit Session(Options options);
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- the machine -----------------------------------------------------------
    // Chooses the machine the next load() builds (see the top of this file):
    // `name` as the registry lists it ("standard", "no-forwarding", ...),
    // `delays` by the Event Manager's component names. false with a
    // one-line reason in `reason`, and nothing changed, for an unknown name
    // or a delay change the machine refuses, and while a run is in progress.
    bool chooseMachine(std::string_view name, DelayChanges delays, std::string& reason);
    // The machine running now and its delay changes.
    const MachineDesign& machine() const { return *machine_; }
    const DelayChanges& delays() const { return delays_; }
    // What the next load takes up (the machine running now when nothing
    // else was chosen).
    const MachineDesign& chosenMachine() const { return *chosenMachine_; }
    const DelayChanges& chosenDelays() const { return chosenDelays_; }
    // The caches of the machine (datapath/Caches.h; Options::caches at the
    // start), chosen the same way: taken up by the next load; false with a
    // one-line reason, and nothing changed, when the chosen machine cannot
    // take them or a run is in progress.
    bool chooseCaches(const CacheChoice& caches, std::string& reason);
    const CacheChoice& caches() const { return caches_; }
    const CacheChoice& chosenCaches() const { return chosenCaches_; }
    // The delay each component has on the machine running now, in id order:
    // the Event Manager's names with their nanoseconds (what a delay dialog
    // shows and edits).
    std::vector<DelayChange> componentDelays() const;
    // The schematic's layout table of the machine running now.
    schematic::LayoutTable layout() const { return machine_->layout(); }

    // --- the program ---------------------------------------------------------
    // Assembles `source` afresh. Returns 0, or the 1-based number of the line
    // that failed (after the assembler's message went to the message service).
    std::int32_t assemble(std::string_view source);
    // Where the assembler's messages ("Error !!", ...) go; none by default.
    void setAssemblerMessages(std::function<void(std::string_view)> messages);
    const Assembler& assembler() const { return *assembler_; }
    // The 32-digit binary lines of the last assembled image, as the Assemble
    // command appends them to the text.
    std::string listing() const;

    // Loads the last assembled image: memories filled, time 0, every observer
    // reset (watch hit counts included), breakpoint lines resolved against the
    // program now loaded. Refused (nothing loaded, `refused` set) while a run
    // is in progress.
    LoadResult load();
    // The same for an image assembled elsewhere (a grader's submissions and
    // model answers); the session's own assembler is left as it is.
    LoadResult load(const Assembler& image);
    // Instruction words listed by the last load; -1 before any load.
    std::int32_t loadedWords() const { return program_.words(); }
    // The 0-based source line of the instruction word at `address` in the
    // program loaded; -1 when none.
    int lineOfAddress(std::int32_t address) const { return program_.lineOfAddress(address); }
    // The addresses of the instruction words on 0-based source line `line`.
    std::vector<std::int32_t> addressesOfLine(int line) const { return program_.addressesOfLine(line); }

    // The labels of the program loaded (none before a load).
    const CodeLabels& loadedLabels() const { return program_.labels(); }
    // The word at byte `address` of instruction memory as a line of the
    // program loaded: branch and call targets by the source's label names
    // ("bne loop"), L<address> where no label names the target.
    std::string instructionText(std::int32_t address) const;

    // What each stage holds now, as the pipeline chart reads it, with the
    // source line of its instruction (-1: none, or no instruction). Empty
    // stages and bubbles have no address; everything is Empty without a
    // chart or a load.
    struct StageNow {
        enum class Kind { Empty, Bubble, Instruction };
        Kind kind = Kind::Empty;
        std::int32_t address = -1;
        int line = -1;
    };
    std::array<StageNow, PipelineChart::kStages> stagesNow() const;
    // The moment stagesNow() is, in the words every view of the stages
    // names it by (render's stagesMoment: "Cycle 6 begins", "Cycle 6, 2 ns
    // in"); empty before a load.
    std::string stagesMoment() const;
    // What the register feeding `stage` holds, named with the moment, as
    // the Pipeline Registers captions say it: "Cycle 6 begins: 20: add %r1,
    // %r2, %r3", "Cycle 6 begins: (bubble)"; "" for an empty stage or
    // before a load.
    std::string stageCaption(std::size_t stage) const;

    // Sets register `r` (1..31) or the data word at byte `address` (any
    // address whose four bytes lie inside data memory, Memory::wordsInside)
    // between runs, as a grader sets a
    // program's inputs after the load; false (nothing set) otherwise.
    // Stepping back never goes past such a change.
    bool setRegister(int r, std::int32_t value);
    bool setDataWord(std::int32_t address, std::int32_t value);

    // --- breakpoints and watches -----------------------------------------
    // Breakpoints on 0-based source lines of the program loaded (a line with no
    // instruction word stops nothing); resolved now and at every load.
    bool setBreakpointLines(std::vector<int> lines);
    // Breakpoints by address or code label ("24", "0x18", "loop"), besides
    // the lines. false with a one-line reason for anything else.
    bool addBreakpoint(std::string_view addressOrLabel, std::string& reason);
    // "%rN", "ADDR", either with "=VALUE": stop on a change or on that value.
    bool addWatch(std::string_view spec, std::string& reason);
    bool setWatches(const std::vector<RunStops::Watch>& watches);
    const std::vector<RunStops::Watch>& watches() const { return stops_.watches(); }
    // The addresses breakpoints stand on now (lines and addresses together).
    const std::vector<std::int32_t>& breakpointAddresses() const { return stops_.breakpoints(); }
    bool hasStops() const { return !stops_.empty(); }
    // Also end a run at the end of the first cycle with `address` in
    // write-back (velatrix-cli check's "until"); nullopt: no such stop.
    bool runUntilWriteBack(std::optional<std::int32_t> address);
    bool writeBackReached() const;

    // --- running -------------------------------------------------------------
    // Refused: the run did not begin (it would pass the clock's range, or
    // another run is in progress); nothing changed.
    enum class StopCause { None, Breakpoint, Watch, WriteBack, Cancelled, Refused };
    struct RunResult {
        std::int32_t ran = 0;  // cycles (runCycles) or nanoseconds (runNanoseconds)
        StopCause cause = StopCause::None;
        // "breakpoint at 24", "watch %r3: 5 -> 12", why a run was refused;
        // empty for None and Cancelled.
        std::string description;
    };
    // Called between cycles with the cycles run so far; false cancels the run
    // at that cycle boundary.
    using Progress = std::function<bool(std::int32_t done)>;

    // The notices, the warning and the Event Manager list of a run (none by
    // default).
    void setHostServices(HostServices services);
    const HostServices& hostServices() const;

    // Runs up to `cycles` cycles (with the nanosecond notices when `notices`).
    // A breakpoint, a watch, the write-back stop or the progress callback may
    // end it early. `progress` is called every `progressEvery` cycles.
    // Refused, with nothing run, when the cycles would run the clock past its
    // range (clockHasRoomFor) or while another run is in progress.
    RunResult runCycles(std::int32_t cycles, bool notices = false, const Progress& progress = {},
                        std::int32_t progressEvery = 1);
    // true: the timeline recorder watches every run as it goes (a view reads
    // it during the run); false (the default): long runs are recorded
    // afterwards, see the top of this file.
    void followTimelineInRuns(bool follow) { timelineFollowsRuns_ = follow; }
    bool timelineFollowsRuns() const { return timelineFollowsRuns_; }
    // Runs `count` nanoseconds; the cycle may be left part-way. Refused like
    // runCycles past the clock's range.
    RunResult runNanoseconds(std::int32_t count, bool notices = false);
    // Whether `cycles` more cycles at the next period fit the simulated
    // clock's range (a signed 32-bit count of nanoseconds); otherwise a
    // one-line reason in `reason`.
    bool clockHasRoomFor(std::int64_t cycles, std::string* reason = nullptr) const;
    // The last run's cause, kept until the next run or load.
    const RunResult& lastRun() const { return lastRun_; }
    // true from the start of runCycles or runNanoseconds until it returns
    // (while its progress callback and host services are called), and from
    // beginRunInPieces to endRunInPieces.
    bool running() const { return busy(); }

    // One run of up to `total` cycles that the caller makes of several
    // runCycles calls (the pieces), e.g. to yield between them: the long
    // run's recording spans them all, so a run longer than the timeline
    // recorder keeps goes without the recorder in every piece (and at the
    // cycle-level path's speed) and records its last cycles once, at
    // endRunInPieces. Between the pieces every change is refused as during
    // a run, and the recorder's views are those of before the run. false
    // (nothing begun) while a run is in progress.
    bool beginRunInPieces(std::int32_t total);
    void endRunInPieces();

    // The critical paths of the last `count` whole cycles the timeline
    // recorder holds, oldest first, read from its recording (none without a
    // recorder). A run recorded after it ends (LongRunRecording) gives the
    // very same paths as one watched throughout.
    std::vector<trace::CriticalPath> recentCriticalPaths(std::size_t count) const;

    // Checks `ns` (kMinNsPerCycle..kMaxNsPerCycle); between cycles it applies
    // at once, part-way through a cycle from the next cycle on.
    bool setClockPeriod(std::int32_t ns);
    std::int32_t clockPeriod() const;      // the period of the cycle under way
    std::int32_t nextClockPeriod() const;  // the period the next cycle will have

    // --- stepping back ------------------------------------------------------
    bool canStepBack() const;
    // Back `n` cycles (a cycle part-way counts as one, back to its start).
    bool stepBackCycles(std::uint64_t n = 1);
    bool stepBackNanosecond();
    // Clock edges since the load.
    std::uint64_t cycle() const;

    // --- reading the machine --------------------------------------------------
    const Processor& processor() const { return *processor_; }
    const PipelineChart* chart() const { return chart_.get(); }
    const trace::TimelineRecorder* timeline() const { return timeline_.get(); }
    const trace::CriticalPathSummary* criticalPaths() const { return criticalPaths_.get(); }
    const History* history() const { return history_.get(); }
    const Statistics* statistics() const { return statistics_.get(); }

    // The tool windows' texts (Load lists the Instruction Memory; every command
    // refreshes the rest).
    void listProgram(WindowDelivery& windows, NumberFormat format) const;
    void refreshWindows(WindowDelivery& windows, NumberFormat format) const;
    // The Event Manager lines of the table now.
    std::vector<std::string> pendingEventLines() const;

    // The datapath watcher: attached only while on (a view shows it).
    bool watchDatapath(bool on);
    bool datapathWatched() const { return datapath_ != nullptr; }
    // The datapath now (what changed last is known only while watched).
    trace::DatapathFrame datapathFrame() const;
    // The frame's stage instructions as instructionText names them, by the
    // loaded program's labels ("bne loop", where the frame has "bne L8"):
    // what the views show beside the chart's rows and the badges.
    void nameStagesByLabels(trace::DatapathFrame& frame) const;
    // With the watcher on: take a frame by itself right after the settle of
    // nanosecond `t` (absolute time) of the run to come.
    bool captureDatapathAfter(std::int32_t t);
    const std::optional<trace::DatapathFrame>& capturedDatapath() const;

    // A value change dump of the run as it happens, written to `out` from
    // the next load on (a step back is not written); finishVcdStream writes
    // its end and stops it. `out` must outlive the stream.
    bool startVcdStream(std::ostream& out, std::string version);
    bool finishVcdStream();
    // Writes every cache access to `out` as the run goes (trace/CacheTrace.h),
    // from the next load on; false while a run is in progress.
    bool startCacheTrace(std::ostream& out);
    bool finishCacheTrace();
    // Tells `listener` every instruction that completes, in order
    // (trace/CompletionTrace.h), from the next load on; `listener` must
    // outlive the trace. false while a run is in progress.
    bool startCompletionTrace(trace::CompletionTrace::Listener& listener);
    bool finishCompletionTrace();

    // The machine's visible state as plain data, for a JSON document.
    struct State {
        std::vector<std::int32_t> registers;  // %r0..
        std::int32_t pc = 0;
        struct Slot {
            std::string name;  // "PC + 4", "Memdataout"
            std::int32_t value = 0;
        };
        struct Register {
            std::string name;  // "IFID", ...
            std::vector<Slot> slots;
        };
        std::vector<Register> pipeline;
        std::vector<std::int32_t> dataWords;  // the Word List's words
        std::vector<std::uint8_t> dataMemory;  // every byte
        std::uint32_t cyclesExecuted = 0;
        std::int32_t timeNs = 0;
        std::vector<std::uint32_t> instructionWords;  // the words listed
    };
    State state() const;

private:
    // The chosen machine built, when it is not the one running (load()).
    void takeUpChosenMachine();
    // After a change from outside a run: the next settle sees it, the history
    // starts here, the watches read it.
    void machineSetFromOutside();
    // The stops' breakpoints from the program loaded, and their slot.
    void resolveBreakpoints();
    void attachStops();
    RunResult finishRun(std::int32_t ran, bool cancelled, bool reachedBefore);
    static RunResult refuseRun(std::string reason);
    // An observer a caller starts and finishes (the VCD stream, the cache
    // and completion traces): made anew in its slot, or dropped from it;
    // either is refused during a run.
    template <class T, class... Args>
    bool startInSlot(ObserverSlots::Slot slot, std::unique_ptr<T>& held, Args&&... args);
    template <class T>
    bool finishInSlot(ObserverSlots::Slot slot, std::unique_ptr<T>& held);

    Options options_;
    std::unique_ptr<Assembler> assembler_;
    std::unique_ptr<Processor> processor_;
    ObserverSlots slots_;
    std::unique_ptr<History> history_;
    std::unique_ptr<PipelineChart> chart_;
    std::unique_ptr<trace::TimelineRecorder> timeline_;
    std::unique_ptr<trace::CriticalPathSummary> criticalPaths_;
    std::unique_ptr<trace::CriticalPathCollector> collector_;
    RunStops stops_;
    std::unique_ptr<PipelineChart> untilChart_;  // when the chart is off
    std::unique_ptr<WriteBackStop> untilStop_;
    std::unique_ptr<trace::DatapathWatcher> datapath_;
    std::unique_ptr<trace::VcdStream> vcdStream_;
    std::unique_ptr<trace::CacheTrace> cacheTrace_;
    std::unique_ptr<trace::CompletionTrace> completionTrace_;
    std::unique_ptr<Statistics> statistics_;
    std::unique_ptr<LongRunRecording> longRun_;  // with the recorder

    const MachineDesign* machine_;
    DelayChanges delays_;
    const MachineDesign* chosenMachine_;
    CacheChoice caches_;
    CacheChoice chosenCaches_;
    DelayChanges chosenDelays_;
    // A period set after chooseMachine, for the machine the load builds.
    std::optional<std::int32_t> periodForChosen_;

    bool busy() const { return running_ || pieces_.open; }
    // Whether a long run may leave out the recorder and the datapath watcher
    // (LongRunRecording), recording its last cycles after it.
    bool longRunMayGoUnwatched() const;

    bool timelineFollowsRuns_ = false;
    bool running_ = false;
    // A run made of several runCycles calls (beginRunInPieces).
    struct Pieces {
        bool open = false;
        std::int32_t total = 0;
        std::int32_t done = 0;  // cycles run by the pieces so far
    };
    Pieces pieces_;
    LoadedProgram program_;
    RunResult lastRun_;
};

}  // namespace velatrix
