/*
 * Carries a program from source text to a running pipeline machine and reads the results back out.
 * assemble() fills the assembler's image; load() first builds the chosen machine if it differs
 * from the running one, then fills its memories, renews the line map and resolves the breakpoints.
 * A run drives the processor while the observers attached through slots_ listen, and finishRun()
 * turns what the stops saw into a result that lastRun_ keeps. The slots hold plain pointers to
 * observers owned here, so an observer is taken out of its slot before it is destroyed. busy() is
 * the shared guard: it holds during a run and between the pieces of a divided one.
 */
#include "session/Session.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <stdexcept>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "kernel/Processor.h"
#include "render/PipelineChartText.h"
#include "session/LongRunRecording.h"
#include "session/StopSpecs.h"
#include "trace/CacheTrace.h"
#include "trace/Vcd.h"
#include "debug/WriteBackStop.h"

namespace velatrix {

namespace {

// The chart "until" reads when the session keeps no chart of its own: the
// least history it can hold.
constexpr std::size_t kUntilChartCycles = PipelineChart::kChunkCycles;

// A chart that is never attached: the datapath watcher's stages when the
// session keeps no chart (every stage empty).
const PipelineChart& emptyChart() {
    // Built on first use and kept until the program exits, so a watcher may refer to it for as
    // long as it lives. Sessions without a chart share this one object, so it has to stay
    // unattached and unchanged.
    static const PipelineChart chart(1);
    return chart;
}

constexpr const char* kRunInProgress = "not while a run is in progress";

// The simulated clock: a signed 32-bit count of nanoseconds.
constexpr std::int64_t kClockRange = std::numeric_limits<std::int32_t>::max();

using Slot = ObserverSlots::Slot;

// Marks the session running for the life of a run.
class RunningScope {
public:
    // The destructor clears the flag on every way out, including an exception thrown by a progress
    // callback. It sets false and does not restore an earlier value, so scopes must not nest; both
    // run methods check the flag before they create one.
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& running_;
};

}  // namespace

Session::Session() : Session(Options{}) {}

// Members are initialised in the order the class declares them, not the order written here.
// processor_ is declared before slots_, which is built from it; keep that order when adding
// members.
Session::Session(Options options)
    : options_(options),
      assembler_(std::make_unique<Assembler>()),
      processor_(buildProcessor(standardMachine(), {}, options_.caches)),
      slots_(*processor_),
      stops_(Processor::kRewindReach),
      machine_(&standardMachine()),
      chosenMachine_(&standardMachine()),
      caches_(options_.caches),
      chosenCaches_(options_.caches) {
    // Runs that nobody watches by the nanosecond settle whole cycles at once
    // whenever that is exact (kernel/CycleLevel.h).
    processor_->setCycleLevel(true);
    if (options_.history) history_ = std::make_unique<History>(Processor::kRewindInterval, Processor::kRewindCycles);
    if (options_.chartCycles > 0) chart_ = std::make_unique<PipelineChart>(options_.chartCycles);
    // Critical paths need a recorder even when no timeline was asked for. With criticalPaths set,
    // timelineCycles of 0 or 5 gives a recorder of 16 cycles and 200 stays 200; without it, 5
    // stays 5.
    if (options_.timelineCycles > 0 || options_.criticalPaths) {
        timeline_ = std::make_unique<trace::TimelineRecorder>(
            std::max<std::int32_t>(options_.timelineCycles, options_.criticalPaths ? kCriticalPathCycles : 1));
    }
    if (options_.statistics) statistics_ = std::make_unique<Statistics>(Processor::kRewindReach);
    if (options_.criticalPaths) {
        criticalPaths_ = std::make_unique<trace::CriticalPathSummary>();
        // The collector is given both the recorder and the summary, so it is made after them. It
        // is also declared after them, which destroys it first.
        collector_ = std::make_unique<trace::CriticalPathCollector>(*timeline_, *criticalPaths_);
    }
    if (timeline_ != nullptr) longRun_ = std::make_unique<LongRunRecording>(*processor_, *timeline_, slots_);
    // An option that is off leaves its pointer null, and setting null leaves the slot empty, so no
    // test is needed here.
    slots_.set(Slot::History, history_.get());
    slots_.set(Slot::Chart, chart_.get());
    slots_.set(Slot::Timeline, timeline_.get());
    slots_.set(Slot::CriticalPaths, collector_.get());
    slots_.set(Slot::Statistics, statistics_.get());
    // The fresh machine counts as loaded: stepping back never goes past it,
    // and every recorder starts at time 0.
    slots_.list().onLoad(*processor_);
}

// The observers are declared after processor_ and so are destroyed before it. Detaching them and
// the host services first leaves the processor nothing to call while the members go.
Session::~Session() {
    processor_->setObserver(nullptr);
    processor_->setHostServices({});
}

// --- the program ---------------------------------------------------------------

void Session::setAssemblerMessages(std::function<void(std::string_view)> messages) {
    assembler_->setMessageService(std::move(messages));
}

// Replaces only the assembler's image. The machine and program_ keep the program loaded before
// until load() is called.
std::int32_t Session::assemble(std::string_view source) {
    assembler_->Clear();
    return assembler_->Assemble(TextLineSource(source));
}

std::string Session::listing() const {
    return assemblyListing(assembler_->m_code.data(), assembler_->m_instructionCount);
}

LoadResult Session::load() { return load(*assembler_); }

// Every check comes before the first assignment to a chosen member, so a refusal leaves the
// earlier choice whole.
bool Session::chooseMachine(std::string_view name, DelayChanges delays, std::string& reason) {
    if (busy()) {
        reason = kRunInProgress;
        return false;
    }
    const MachineDesign* machine = findMachine(name);
    if (machine == nullptr) {
        reason = "no machine \"" + std::string(name) + "\" (the machines: " + machineNames() + ")";
        return false;
    }
    reason = checkDelays(*machine, delays);
    if (!reason.empty()) return false;
    // A trial build whose result is thrown away: it is there for the logic_error raised when these
    // caches do not fit the machine. It has to come before delays is moved from below.
    if (chosenCaches_.any()) {
        try {
            buildProcessor(*machine, delays, chosenCaches_);
        } catch (const std::logic_error& e) {
            reason = e.what();
            return false;
        }
    }
    chosenMachine_ = machine;
    chosenDelays_ = std::move(delays);
    // A period noted for an earlier choice does not carry over. Choose one machine, set 30 ns,
    // then choose another: the next load does not apply the 30.
    periodForChosen_.reset();
    return true;
}

// Tries the caches against the chosen machine and delays, not the running ones, while
// chooseMachine tries its machine against the chosen caches. Either may therefore be called first.
// Unlike chooseMachine, this keeps a period already noted for the next load.
bool Session::chooseCaches(const CacheChoice& caches, std::string& reason) {
    if (busy()) {
        reason = kRunInProgress;
        return false;
    }
    try {
        buildProcessor(*chosenMachine_, chosenDelays_, caches);
    } catch (const std::logic_error& e) {
        reason = e.what();
        return false;
    }
    chosenCaches_ = caches;
    return true;
}

std::vector<DelayChange> Session::componentDelays() const {
    std::vector<DelayChange> delays;
    for (std::int32_t i = 0; i < processor_->componentCount; ++i)
        delays.push_back({processor_->component(i).name, processor_->component(i).delayNs});
    return delays;
}

// Everything tied to the old processor must be moved or remade before that processor is destroyed,
// which happens at the assignment to processor_. With nothing different chosen, the processor and
// its observers stay as they are.
void Session::takeUpChosenMachine() {
    const bool same = chosenMachine_ == machine_ && chosenDelays_ == delays_ && chosenCaches_ == caches_;
    if (!same) {
        std::unique_ptr<Processor> built = buildProcessor(*chosenMachine_, chosenDelays_, chosenCaches_);
        // Host services and the cycle-level setting live in the processor, so a new one would lose
        // them unless they are copied across.
        built->setHostServices(processor_->hostServices());
        built->setCycleLevel(processor_->cycleLevel());
        slots_.rebind(*built);
        // A datapath watcher is made for one particular processor, so it cannot be rebound like
        // the slots. The old one leaves its slot before the assignment destroys it, and the new
        // one is attached only once processor_ is the new machine.
        if (datapath_ != nullptr) {
            slots_.set(Slot::Datapath, nullptr);
            datapath_ = std::make_unique<trace::DatapathWatcher>(*built, chart_ != nullptr ? *chart_ : emptyChart());
        }
        processor_ = std::move(built);
        // Made from *processor_, so it can only be renewed after the assignment above.
        if (timeline_ != nullptr) longRun_ = std::make_unique<LongRunRecording>(*processor_, *timeline_, slots_);
        if (datapath_ != nullptr) slots_.set(Slot::Datapath, datapath_.get());
        machine_ = chosenMachine_;
        delays_ = chosenDelays_;
        caches_ = chosenCaches_;
    }
    // Goes on last because a newly built machine starts with its own default period. Forgetting it
    // afterwards keeps a later load from applying it again.
    if (periodForChosen_) processor_->setClockPeriod(*periodForChosen_);
    periodForChosen_.reset();
}

LoadResult Session::load(const Assembler& image) {
    if (busy()) {
        LoadResult refused;
        refused.refused = true;
        return refused;
    }
    // The order matters from here on: the memories must be filled in the machine that will run,
    // and the breakpoints can be resolved only after program_ holds the new line map and labels.
    takeUpChosenMachine();
    lastRun_ = {};
    stops_.resetReason();
    const LoadResult result =
        loadProgram(*processor_, image.m_code.data(), image.m_instructionCount, image.m_data.data(), image.m_dataSize);
    program_.load(image, result.wordsLoaded);
    resolveBreakpoints();
    return result;
}

// Disassembles the word that instruction memory holds at the time of the call, with the labels of
// the last load, so assembling new text does not change the names.
std::string Session::instructionText(std::int32_t address) const {
    const auto word = static_cast<std::uint32_t>(instructionMemory(*processor_).readWord(address));
    return disassemble(word, address, program_.labels());
}

std::array<Session::StageNow, PipelineChart::kStages> Session::stagesNow() const {
    std::array<StageNow, PipelineChart::kStages> stages{};
    if (chart_ == nullptr || program_.words() < 0) return stages;
    const PipelineChart::Stages& current = chart_->current();
    // A stage that is neither the bubble marker nor an instruction address keeps its initial
    // values: Empty, address -1 and line -1.
    for (std::size_t s = 0; s < stages.size(); ++s) {
        if (current[s] == PipelineChart::kBubble) {
            stages[s].kind = StageNow::Kind::Bubble;
        } else if (PipelineChart::Cycle::holds(current[s])) {
            stages[s].kind = StageNow::Kind::Instruction;
            stages[s].address = current[s];
            stages[s].line = lineOfAddress(current[s]);
        }
    }
    return stages;
}

std::string Session::stagesMoment() const {
    if (chart_ == nullptr || program_.words() < 0) return {};
    // The qualified name reaches the free function; the plain one would find this member.
    return velatrix::stagesMoment(processor_->cyclesSinceLoad(), processor_->phase());
}

std::string Session::stageCaption(std::size_t stage) const {
    if (stage >= PipelineChart::kStages) return {};
    const StageNow now = stagesNow()[stage];
    switch (now.kind) {
        case StageNow::Kind::Empty: break;
        case StageNow::Kind::Bubble: return stagesMoment() + ": (bubble)";
        case StageNow::Kind::Instruction:
            return stagesMoment() + ": " + std::to_string(now.address) + ": " + instructionText(now.address);
    }
    return {};
}

// Register 0 is refused along with numbers outside 1 to 31. The value goes straight into the
// register file's storage without a clock edge, so the rest of the machine has to be told
// afterwards.
bool Session::setRegister(int r, std::int32_t value) {
    if (busy() || r < 1 || r > 31) return false;
    auto& registers = static_cast<RegisterFile&>(processor_->component(processor_->registerFileId));
    registers.storage[static_cast<std::size_t>(r)] = value;
    machineSetFromOutside();
    return true;
}

bool Session::setDataWord(std::int32_t address, std::int32_t value) {
    if (busy() || !Memory::wordsInside(address)) return false;
    static_cast<Memory&>(processor_->component(processor_->dataMemoryId)).writeWord(address, value);
    machineSetFromOutside();
    return true;
}

// Needed after every direct write to storage. Waking all components makes them take in the new
// value. Restarting the history matters because a step back re-executes from a snapshot, and one
// taken before the write would replay without it. Syncing the stops keeps the write from looking
// like a change made by the program.
void Session::machineSetFromOutside() {
    processor_->wakeAll();
    if (history_ != nullptr) history_->start(*processor_);
    stops_.sync(*processor_);
}

// --- breakpoints and watches -------------------------------------------------

bool Session::setBreakpointLines(std::vector<int> lines) {
    if (busy()) return false;
    program_.setBreakpointLines(std::move(lines));
    resolveBreakpoints();
    return true;
}

bool Session::addBreakpoint(std::string_view addressOrLabel, std::string& reason) {
    if (busy()) {
        reason = kRunInProgress;
        return false;
    }
    const std::optional<std::int32_t> address = parseBreakpoint(*assembler_, addressOrLabel, reason);
    if (!address) return false;
    // Stored in program_ because resolveBreakpoints() replaces the stops' whole list with what
    // program_ gives; an address put only in stops_ would be lost at the next load.
    program_.addBreakpointAddress(*address);
    resolveBreakpoints();
    return true;
}

bool Session::addWatch(std::string_view spec, std::string& reason) {
    if (busy()) {
        reason = kRunInProgress;
        return false;
    }
    const std::optional<RunStops::Watch> watch = parseWatch(spec, reason);
    if (!watch) return false;
    // The watches set before keep their hits and what a step back needs.
    stops_.addWatch(*watch, *processor_);
    attachStops();
    return true;
}

bool Session::setWatches(const std::vector<RunStops::Watch>& watches) {
    if (busy()) return false;
    stops_.setWatches(watches, *processor_);
    attachStops();
    return true;
}

void Session::resolveBreakpoints() {
    stops_.setBreakpoints(program_.resolveBreakpoints());
    // A breakpoint stops the PC arriving from here on.
    stops_.syncPc(*processor_);
    attachStops();
}

// The stops listen only while there is a breakpoint or a watch, so any change to either must end
// here. While detached they hear nothing, and a run's stop reason stays None after its reset.
void Session::attachStops() { slots_.set(Slot::Stops, stops_.empty() ? nullptr : &stops_); }

bool Session::runUntilWriteBack(std::optional<std::int32_t> address) {
    if (busy()) return false;
    // Both slots are emptied before the objects behind them are freed. With no address given, the
    // call ends there and the earlier stop is gone.
    slots_.set(Slot::UntilStop, nullptr);
    slots_.set(Slot::UntilChart, nullptr);
    untilStop_.reset();
    untilChart_.reset();
    if (address) {
        // The stop reads the stages from a chart. It uses the session's own chart when there is
        // one, and otherwise gets a small private chart that lives as long as the stop does.
        if (chart_ == nullptr) untilChart_ = std::make_unique<PipelineChart>(kUntilChartCycles);
        const PipelineChart& chart = chart_ != nullptr ? *chart_ : *untilChart_;
        untilStop_ = std::make_unique<WriteBackStop>(chart, static_cast<std::uint16_t>(*address));
        // Attached now, they start from the machine as it stands.
        if (untilChart_ != nullptr) untilChart_->onLoad(*processor_);
        // The stop reads the chart, so the chart has been started first and is also attached
        // first.
        untilStop_->onLoad(*processor_);
        slots_.set(Slot::UntilChart, untilChart_.get());
        slots_.set(Slot::UntilStop, untilStop_.get());
    }
    return true;
}

bool Session::writeBackReached() const { return untilStop_ != nullptr && untilStop_->reached(); }

// --- running ------------------------------------------------------------------

void Session::setHostServices(HostServices services) { processor_->setHostServices(std::move(services)); }

const HostServices& Session::hostServices() const { return processor_->hostServices(); }

bool Session::clockHasRoomFor(std::int64_t cycles, std::string* reason) const {
    const std::int64_t now = processor_->timeNs;
    const std::int64_t period = nextClockPeriod();
    // A cycle under way finishes at the period it started with.
    const std::int64_t rest = processor_->phase() > 0 ? processor_->nsPerCycle - processor_->phase() - period : 0;
    // The unfinished cycle counts as the first of those asked for, so rest swaps one full period
    // for what is left of it. With 5 ns gone of a 20 ns cycle and a next period of 30, two cycles
    // take 15 + 30 = 45 ns: rest is 20 - 5 - 30 = -15, and -15 + 60 = 45. The sum is 64-bit so it
    // can pass the 32-bit limit and be compared. Landing exactly on the limit is allowed, and a
    // count of zero or less fits.
    if (cycles <= 0 || now + rest + cycles * period <= kClockRange) return true;
    if (reason != nullptr) {
        *reason = std::to_string(cycles) + " cycles of " + std::to_string(period) +
                  " ns would run the simulated clock past its range of " + std::to_string(kClockRange) +
                  " ns: it stands at " + std::to_string(now) + " ns";
    }
    return false;
}

// Leaves lastRun_ alone; the caller decides. A refusal for lack of clock range is stored there,
// while one because a run is in progress is only returned, so the result kept from before stays.
Session::RunResult Session::refuseRun(std::string reason) {
    RunResult result;
    result.cause = StopCause::Refused;
    result.description = std::move(reason);
    return result;
}

// When several causes fall in the same cycle, a breakpoint or watch wins over the write-back stop,
// and that wins over a cancel. reachedBefore keeps a write-back stop met in an earlier run from
// being reported again; runs of no cycles pass true for the same reason.
Session::RunResult Session::finishRun(std::int32_t ran, bool cancelled, bool reachedBefore) {
    RunResult result;
    result.ran = ran;
    switch (stops_.stopReason()) {
        case RunStops::Reason::Breakpoint: result.cause = StopCause::Breakpoint; break;
        case RunStops::Reason::Watch: result.cause = StopCause::Watch; break;
        case RunStops::Reason::None: break;
    }
    if (result.cause != StopCause::None) {
        result.description = stops_.stopDescription();
    } else if (!reachedBefore && writeBackReached()) {
        result.cause = StopCause::WriteBack;
    } else if (cancelled) {
        result.cause = StopCause::Cancelled;
    }
    lastRun_ = result;
    return result;
}

Session::RunResult Session::runCycles(std::int32_t cycles, bool notices, const Progress& progress,
                                      std::int32_t progressEvery) {
    // Tests running_ and not busy(), because the pieces of a divided run arrive here while
    // pieces_.open is set. Only a call from inside a run, such as from a progress callback, is
    // turned away.
    if (running_) return refuseRun(kRunInProgress);
    std::string reason;
    if (!clockHasRoomFor(cycles, &reason)) return lastRun_ = refuseRun(reason);
    stops_.resetReason();
    if (cycles <= 0) return finishRun(0, false, true);
    const RunningScope scope(running_);
    // Without a callback the whole run is one batch. A progressEvery below 1 counts as 1, as a
    // batch of 0 would never move the loop forward.
    const std::int32_t batch = progress ? std::max<std::int32_t>(progressEvery, 1) : cycles;
    // "until" stops only the run that reaches it.
    const bool reachedBefore = writeBackReached();
    // A piece of a longer run: the recording's cycles count from that run's start.
    const std::int32_t before = pieces_.open ? pieces_.done : 0;
    // For a divided run beginRunInPieces() has already opened the recording, and opening it again
    // for each piece would break it up. A run with notices has to be watched as it goes.
    if (longRun_ != nullptr && !pieces_.open) longRun_->begin(cycles, longRunMayGoUnwatched() && !notices);
    std::int32_t done = 0;
    std::int64_t nextProgress = batch;
    bool cancelled = false;
    // With 100 cycles and progressEvery 40, batches end at 40, 80 and 100, and the callback hears
    // 40 and 80. Chunk starts of the recorder can split a batch further without an extra callback.
    while (done < cycles) {
        // Each piece ends at the next progress call, or at a chunk start the
        // recorder would have begun.
        std::int64_t until = std::min<std::int64_t>(nextProgress, cycles);
        // The recording counts from the start of the whole run, this loop from the start of the
        // piece. With 300 cycles done by earlier pieces, 40 done here and a batch end at 80, it is
        // asked about 340 and 380, and 300 is taken off its answer.
        if (longRun_ != nullptr) until = longRun_->untilNextChunk(before + done, before + until) - before;
        const auto asked = static_cast<std::int32_t>(until - done);
        const std::int32_t ran = processor_->run(asked, notices ? 1 : 0);
        done += ran;
        // A stop ends the run after the cycle it happened in.
        if (ran < asked || stops_.stopReason() != RunStops::Reason::None || (!reachedBefore && writeBackReached()))
            break;
        if (done < nextProgress) continue;  // only a chunk start
        nextProgress += batch;
        // Reached only when no stop ended the loop, and the callback is skipped once all cycles
        // are done, so it cannot turn a stopped or complete run into a cancelled one.
        if (done < cycles && progress && !progress(done)) {
            cancelled = true;
            break;
        }
    }
    // A piece only adds to the total, whatever ended it; the recording is closed once, by
    // endRunInPieces().
    if (pieces_.open) {
        pieces_.done += done;
    } else if (longRun_ != nullptr) {
        longRun_->end(done);
    }
    return finishRun(done, cancelled, reachedBefore);
}

bool Session::longRunMayGoUnwatched() const {
    // The critical paths read the recording at every edge, a view may read
    // it during the run, and a datapath frame to be taken during the run
    // needs the watcher there (notices, asked for by the caller, make a run
    // that is watched anyway).
    if (timelineFollowsRuns_ || collector_ != nullptr) return false;
    // A capture time already behind the clock no longer needs the watcher. At 60 ns, a capture set
    // for 50 lets the run go unwatched, while one set for 60 or 70 does not.
    return datapath_ == nullptr || !datapath_->captureTime() || *datapath_->captureTime() < processor_->timeNs;
}

bool Session::beginRunInPieces(std::int32_t total) {
    if (busy()) return false;
    // Opening makes busy() true at once, so changes, loads and runNanoseconds() are refused until
    // the end, while runCycles() still gets through. A negative total is taken as 0.
    pieces_ = {.open = true, .total = std::max<std::int32_t>(total, 0), .done = 0};
    if (longRun_ != nullptr) longRun_->begin(pieces_.total, longRunMayGoUnwatched());
    return true;
}

void Session::endRunInPieces() {
    // Does nothing when no divided run is open, or when called from inside a piece, where the
    // recording is still in use. pieces_ is cleared last because the recording needs its count of
    // cycles done.
    if (!pieces_.open || running_) return;
    if (longRun_ != nullptr) longRun_->end(pieces_.done);
    pieces_ = {};
}

std::vector<trace::CriticalPath> Session::recentCriticalPaths(std::size_t count) const {
    std::vector<trace::CriticalPath> paths;
    if (timeline_ == nullptr) return paths;
    // Walks from the newest cycle back and passes over cycles that yield no path, then puts the
    // result in time order. With 10 cycles held and 3 wanted, it reads 9, 8 and 7 and returns 7,
    // 8, 9. Counting i down to 1 and using i - 1 keeps the unsigned index from wrapping.
    for (std::size_t i = timeline_->cycleCount(); i > 0 && paths.size() < count; --i) {
        if (std::optional<trace::CriticalPath> path = trace::criticalPath(*timeline_, i - 1)) paths.push_back(std::move(*path));
    }
    std::reverse(paths.begin(), paths.end());
    return paths;
}

// Runs in a single processor call, with no progress callback and no use of longRun_, so it cannot
// be cancelled part-way and the attached observers watch all of it.
Session::RunResult Session::runNanoseconds(std::int32_t count, bool notices) {
    if (busy()) return refuseRun(kRunInProgress);
    // Widened before the addition, which could overflow in 32 bits. At 2147483600 ns, 47 more are
    // accepted and 48 are refused.
    if (count > 0 && static_cast<std::int64_t>(processor_->timeNs) + count > kClockRange) {
        return lastRun_ = refuseRun(std::to_string(count) + " ns would run the simulated clock past its range of " +
                                    std::to_string(kClockRange) + " ns: it stands at " +
                                    std::to_string(processor_->timeNs) + " ns");
    }
    stops_.resetReason();
    if (count <= 0) return finishRun(0, false, true);
    const RunningScope scope(running_);
    const bool reachedBefore = writeBackReached();
    return finishRun(processor_->runNanoseconds(count, notices ? 1 : 0), false, reachedBefore);
}

bool Session::setClockPeriod(std::int32_t ns) {
    if (busy() || !processor_->setClockPeriod(ns)) return false;
    // A machine chosen but not yet built runs at this period too.
    if (chosenMachine_ != machine_ || chosenDelays_ != delays_ || chosenCaches_ != caches_) periodForChosen_ = ns;
    // A step back replays cycles and must give each the period it had, so the history is told of
    // the change when it happens.
    if (history_ != nullptr) history_->notePeriodChange(*processor_);
    return true;
}

std::int32_t Session::clockPeriod() const { return processor_->nsPerCycle; }

std::int32_t Session::nextClockPeriod() const { return processor_->nextClockPeriod(); }

// --- stepping back ----------------------------------------------------------------

bool Session::canStepBack() const { return history_ != nullptr && history_->canStepBack(*processor_); }

bool Session::stepBackCycles(std::uint64_t n) {
    if (history_ == nullptr || busy()) return false;
    // The kept result describes a run whose end is about to be undone, so it is cleared first,
    // even if the history then cannot step back.
    lastRun_ = {};
    return history_->stepBackCycles(*processor_, n);
}

bool Session::stepBackNanosecond() {
    if (history_ == nullptr || busy()) return false;
    lastRun_ = {};
    return history_->stepBackNanosecond(*processor_);
}

std::uint64_t Session::cycle() const { return processor_->cyclesSinceLoad(); }

// --- reading the machine ------------------------------------------------------------

void Session::listProgram(WindowDelivery& windows, NumberFormat format) const {
    // words() is -1 before any load; the listing then gets a count of 0.
    listLoadedProgram(*processor_, std::max<std::int32_t>(program_.words(), 0), windows, format);
}

void Session::refreshWindows(WindowDelivery& windows, NumberFormat format) const {
    refreshStateWindows(*processor_, windows, format);
}

std::vector<std::string> Session::pendingEventLines() const {
    std::array<std::string_view, EventManager::kCapacity> lines;
    const int n = processor_->eventLines(lines);
    // Only the first n entries were filled. They are copied into strings so the result does not
    // depend on the text the views point at.
    return {lines.begin(), lines.begin() + n};
}

bool Session::watchDatapath(bool on) {
    // Asking for the state already in force succeeds even during a run, since nothing changes.
    // captureDatapathAfter() relies on this when the watcher is already on.
    if (on == datapathWatched()) return true;
    if (busy()) return false;
    slots_.set(Slot::Datapath, nullptr);
    if (on) {
        datapath_ = std::make_unique<trace::DatapathWatcher>(*processor_, chart_ != nullptr ? *chart_ : emptyChart());
        // The machine may be part-way through a cycle, so the new watcher is given the present
        // phase to start from.
        datapath_->sync(*processor_, processor_->phase());
    } else {
        datapath_.reset();
    }
    slots_.set(Slot::Datapath, datapath_.get());
    return true;
}

trace::DatapathFrame Session::datapathFrame() const {
    if (datapath_ != nullptr) return datapath_->frame(*processor_);
    // A temporary watcher, never put in a slot, reads the machine as it stands, so the call
    // changes nothing in the session.
    trace::DatapathWatcher watcher(*processor_, chart_ != nullptr ? *chart_ : emptyChart());
    watcher.sync(*processor_, processor_->phase());
    return watcher.frame(*processor_);
}

// Works from the word and address stored in the frame, not from memory, so a frame captured
// earlier keeps its own instructions. Bubbles and empty stages keep their text.
void Session::nameStagesByLabels(trace::DatapathFrame& frame) const {
    for (trace::StageInstruction& s : frame.stages)
        if (s.kind == trace::StageInstruction::Kind::Instruction)
            s.text = disassemble(s.word, s.address, program_.labels());
}

bool Session::captureDatapathAfter(std::int32_t t) {
    if (!watchDatapath(true)) return false;
    datapath_->captureAfterNanosecond(t);
    return true;
}

const std::optional<trace::DatapathFrame>& Session::capturedDatapath() const {
    // An empty value that outlives the call, so a reference can be returned without a watcher.
    // Once watching is turned off, the call gives this again even if a frame had been captured.
    static const std::optional<trace::DatapathFrame> none;
    return datapath_ != nullptr ? datapath_->captured() : none;
}

template <class T, class... Args>
bool Session::startInSlot(Slot slot, std::unique_ptr<T>& held, Args&&... args) {
    if (busy()) return false;
    // The slot is emptied first because the assignment below destroys any observer held from an
    // earlier start.
    slots_.set(slot, nullptr);
    held = std::make_unique<T>(std::forward<Args>(args)...);
    slots_.set(slot, held.get());
    return true;
}

template <class T>
bool Session::finishInSlot(Slot slot, std::unique_ptr<T>& held) {
    // Finishing something that was not started counts as success, even during a run, because there
    // is nothing to change.
    if (held == nullptr) return true;
    if (busy()) return false;
    slots_.set(slot, nullptr);
    held.reset();
    return true;
}

bool Session::startVcdStream(std::ostream& out, std::string version) {
    return startInSlot(Slot::Vcd, vcdStream_, out, std::move(version));
}

bool Session::finishVcdStream() {
    // The dump's ending has to be written while the stream still exists. During a run this is
    // skipped and the call below returns false, leaving the stream in place to be finished later.
    if (vcdStream_ != nullptr && !busy()) vcdStream_->finish();
    return finishInSlot(Slot::Vcd, vcdStream_);
}

bool Session::startCacheTrace(std::ostream& out) { return startInSlot(Slot::CacheTrace, cacheTrace_, out); }

bool Session::finishCacheTrace() { return finishInSlot(Slot::CacheTrace, cacheTrace_); }

bool Session::startCompletionTrace(trace::CompletionTrace::Listener& listener) {
    return startInSlot(Slot::Completions, completionTrace_, listener);
}

bool Session::finishCompletionTrace() { return finishInSlot(Slot::Completions, completionTrace_); }

Session::State Session::state() const {
    State s;
    const auto& registers = registerFile(*processor_).storage;
    for (int r = 0; r < kShownRegisters; ++r) s.registers.push_back(registers[static_cast<std::size_t>(r)]);
    s.pc = processor_->component(processor_->pcId).out(0);
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (reg.heading.empty()) continue;  // the PC is reported on its own
        // The layout table names a member of the processor that holds the register's component id;
        // a negative id means this machine has no such register.
        if ((*processor_).*reg.id < 0) continue;  // a machine without pipeline registers
        const Component& component = processor_->component((*processor_).*reg.id);
        State::Register entry;
        entry.name = std::string(reg.name);
        for (const PipelineSlotLabel& slot : reg.slots) {
            std::string_view label = slot.label;  // "PC + 4 : " -> "PC + 4"
            while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
            entry.slots.push_back({std::string(label), component.out(slot.slot)});
        }
        s.pipeline.push_back(std::move(entry));
    }
    const Memory& data = dataMemory(*processor_);
    for (int i = 0; i < kDataWordLineCount; ++i) s.dataWords.push_back(data.readWord(4 * i));
    s.dataMemory.assign(data.storage.begin(), data.storage.end());
    s.cyclesExecuted = cyclesExecutedCount(*processor_);
    s.timeNs = processor_->timeNs;
    // Bounded both by the words loaded and by the listing's limit, so a long program gives only
    // its first words. Word i stands at byte address 4 * i.
    for (std::size_t i = 0; i < program_.wordsLoaded() && i < kMaxListedInstructionWords; ++i) {
        s.instructionWords.push_back(static_cast<std::uint32_t>(instructionMemory(*processor_).readWord(static_cast<std::int32_t>(4 * i))));
    }
    return s;
}

}  // namespace velatrix
