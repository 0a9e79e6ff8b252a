#include "session/Session.h"

#include <algorithm>
#include <limits>
#include <ostream>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"
#include "session/StopSpecs.h"
#include "render/GtkwSave.h"
#include "render/PipelineChartText.h"
#include "render/SchematicSvg.h"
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
    static const PipelineChart chart(1);
    return chart;
}

}  // namespace

Session::Session() : Session(Options{}) {}

Session::Session(Options options)
    : options_(options), assembler_(std::make_unique<Assembler>()), processor_(std::make_unique<Processor>()) {
    if (options_.history) history_ = std::make_unique<History>();
    if (options_.chartCycles > 0) chart_ = std::make_unique<PipelineChart>(options_.chartCycles);
    if (options_.timelineCycles > 0 || options_.criticalPaths) {
        timeline_ = std::make_unique<trace::TimelineRecorder>(
            std::max<std::int32_t>(options_.timelineCycles, options_.criticalPaths ? kCriticalPathCycles : 1));
    }
    if (options_.statistics) statistics_ = std::make_unique<Statistics>();
    if (options_.criticalPaths) {
        criticalPaths_ = std::make_unique<trace::CriticalPathSummary>();
        collector_ = std::make_unique<trace::CriticalPathCollector>(*timeline_, *criticalPaths_);
    }
    rebuildObservers();
    // The fresh machine counts as loaded: stepping back never goes past it,
    // and every recorder starts at time 0.
    observers_.onLoad(*processor_);
}

Session::~Session() {
    processor_->setObserver(nullptr);
    processor_->setHostServices({});
}

void Session::rebuildObservers() {
    observers_ = ObserverList();
    observers_.add(history_.get());
    observers_.add(chart_.get());
    observers_.add(untilChart_.get());
    observers_.add(timeline_.get());
    observers_.add(collector_.get());
    if (!stops_.empty()) observers_.add(&stops_);
    observers_.add(untilStop_.get());
    observers_.add(datapath_.get());
    observers_.add(vcdStream_.get());
    observers_.add(statistics_.get());
    // None at all: the run loop's one branch per step.
    processor_->setObserver(observers_.empty() ? nullptr : &observers_);
}

// --- the program ---------------------------------------------------------------

void Session::setAssemblerMessages(std::function<void(std::string_view)> messages) {
    assembler_->setMessageService(std::move(messages));
}

std::int32_t Session::assemble(std::string_view source) {
    assembler_->Clear();
    return assembler_->Assemble(TextLineSource(source));
}

std::string Session::listing() const {
    return assemblyListing(assembler_->m_code.data(), assembler_->m_instructionCount);
}

LoadResult Session::load() { return load(*assembler_); }

LoadResult Session::load(const Assembler& image) {
    lastRun_ = {};
    stops_.resetReason();
    const LoadResult result =
        loadProgram(*processor_, image.m_code.data(), image.m_instructionCount, image.m_data.data(), image.m_dataSize);
    loadedWords_ = image.m_instructionCount;
    loadedLines_.assign(image.m_instructionLines.begin(), image.m_instructionLines.begin() + result.wordsLoaded);
    loadedLabels_ = CodeLabels::of(image);
    resolveBreakpoints();
    return result;
}

int Session::lineOfAddress(std::int32_t address) const {
    if (address < 0 || address % 4 != 0) return -1;
    const auto word = static_cast<std::size_t>(address / 4);
    return word < loadedLines_.size() ? loadedLines_[word] : -1;
}

std::string Session::instructionText(std::int32_t address) const {
    const auto word = static_cast<std::uint32_t>(instructionMemory(*processor_).readWord(address));
    return disassemble(word, address, loadedLabels_);
}

std::array<Session::StageNow, PipelineChart::kStages> Session::stagesNow() const {
    std::array<StageNow, PipelineChart::kStages> stages{};
    if (chart_ == nullptr || loadedWords_ < 0) return stages;
    const PipelineChart::Stages& current = chart_->current();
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

std::vector<std::int32_t> Session::addressesOfLine(int line) const {
    std::vector<std::int32_t> addresses;
    for (std::size_t k = 0; k < loadedLines_.size(); ++k) {
        if (loadedLines_[k] == line) addresses.push_back(static_cast<std::int32_t>(4 * k));
    }
    return addresses;
}

bool Session::setRegister(int r, std::int32_t value) {
    if (r < 1 || r > 31) return false;
    auto& registers = static_cast<RegisterFile&>(processor_->component(processor_->registerFileId));
    registers.storage[static_cast<std::size_t>(r)] = value;
    machineSetFromOutside();
    return true;
}

bool Session::setDataWord(std::int32_t address, std::int32_t value) {
    if (!Memory::wordsInside(address)) return false;
    static_cast<Memory&>(processor_->component(processor_->dataMemoryId)).writeWord(address, value);
    machineSetFromOutside();
    return true;
}

void Session::machineSetFromOutside() {
    processor_->wakeAll();
    if (history_ != nullptr) history_->start(*processor_);
    stops_.sync(*processor_);
}

// --- breakpoints and watches -------------------------------------------------

void Session::setBreakpointLines(std::vector<int> lines) {
    std::sort(lines.begin(), lines.end());
    breakpointLines_ = std::move(lines);
    resolveBreakpoints();
}

bool Session::addBreakpoint(std::string_view addressOrLabel, std::string& reason) {
    const std::optional<std::int32_t> address = parseBreakpoint(*assembler_, addressOrLabel, reason);
    if (!address) return false;
    breakpointAddresses_.push_back(*address);
    resolveBreakpoints();
    return true;
}

bool Session::addWatch(std::string_view spec, std::string& reason) {
    const std::optional<RunStops::Watch> watch = parseWatch(spec, reason);
    if (!watch) return false;
    std::vector<RunStops::Watch> watches = stops_.watches();
    watches.push_back(*watch);
    setWatches(watches);
    return true;
}

void Session::setWatches(const std::vector<RunStops::Watch>& watches) {
    stops_.setWatches(watches, *processor_);
    rebuildObservers();
}

void Session::resolveBreakpoints() {
    std::vector<std::int32_t> addresses = breakpointAddresses_;
    for (std::size_t k = 0; k < loadedLines_.size(); ++k) {
        if (std::binary_search(breakpointLines_.begin(), breakpointLines_.end(), loadedLines_[k]))
            addresses.push_back(static_cast<std::int32_t>(4 * k));
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    stops_.setBreakpoints(std::move(addresses));
    rebuildObservers();
}

void Session::runUntilWriteBack(std::optional<std::int32_t> address) {
    untilStop_.reset();
    untilChart_.reset();
    if (address) {
        if (chart_ == nullptr) untilChart_ = std::make_unique<PipelineChart>(kUntilChartCycles);
        const PipelineChart& chart = chart_ != nullptr ? *chart_ : *untilChart_;
        untilStop_ = std::make_unique<WriteBackStop>(chart, static_cast<std::uint16_t>(*address));
    }
    rebuildObservers();
    // Attached now, they start from the machine as it stands.
    if (untilChart_ != nullptr) untilChart_->onLoad(*processor_);
    if (untilStop_ != nullptr) untilStop_->onLoad(*processor_);
}

bool Session::writeBackReached() const { return untilStop_ != nullptr && untilStop_->reached(); }

// --- running ------------------------------------------------------------------

void Session::setHostServices(HostServices services) { processor_->setHostServices(std::move(services)); }

const HostServices& Session::hostServices() const { return processor_->hostServices(); }

bool Session::clockHasRoomFor(std::int64_t cycles, std::string* reason) const {
    constexpr std::int64_t kClockRange = std::numeric_limits<std::int32_t>::max();
    const std::int64_t now = processor_->timeNs;
    const std::int64_t period = nextClockPeriod();
    // A cycle under way finishes at the period it started with.
    const std::int64_t rest = processor_->phase() > 0 ? processor_->nsPerCycle - processor_->phase() - period : 0;
    if (cycles <= 0 || now + rest + cycles * period <= kClockRange) return true;
    if (reason != nullptr) {
        *reason = std::to_string(cycles) + " cycles of " + std::to_string(period) +
                  " ns would run the simulated clock past its range of " + std::to_string(kClockRange) +
                  " ns: it stands at " + std::to_string(now) + " ns";
    }
    return false;
}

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

bool Session::recorderMaySkip(std::int32_t cycles, bool notices) const {
    // The critical paths read the recording at every edge; notices make a
    // run that is watched anyway.
    if (timeline_ == nullptr || timelineFollowsRuns_ || collector_ != nullptr || notices) return false;
    if (!timeline_->started() || processor_->phase() != 0) return false;
    return static_cast<std::int64_t>(cycles) >
           static_cast<std::int64_t>(timeline_->keepCycles()) + 2 * static_cast<std::int64_t>(timeline_->chunkCycles());
}

Session::SkippedRun Session::beginSkippedRun(std::int32_t cycles, bool notices) {
    SkippedRun run;
    if (!recorderMaySkip(cycles, notices)) return run;
    run.active = true;
    run.chunk = static_cast<std::uint64_t>(timeline_->chunkCycles());
    run.firstChunk = timeline_->cyclesToNextChunk();
    run.nextChunk = run.firstChunk;
    // The ring holds every chunk the recorder may keep, and the one being filled.
    const auto ring = static_cast<std::size_t>(timeline_->keepCycles() / timeline_->chunkCycles()) + 3;
    if (chunkStarts_.size() < ring) chunkStarts_.resize(ring);
    processor_->saveState(runStart_);
    observers_.remove(timeline_.get());
    processor_->setObserver(observers_.empty() ? nullptr : &observers_);
    return run;
}

std::int64_t Session::untilNextChunk(SkippedRun& run, std::int32_t done, std::int64_t until) {
    if (!run.active) return until;
    if (static_cast<std::uint64_t>(done) == run.nextChunk) {
        processor_->saveState(chunkStarts_[static_cast<std::size_t>(run.saved % chunkStarts_.size())]);
        ++run.saved;
        run.nextChunk += run.chunk;
    }
    return std::min<std::int64_t>(until, static_cast<std::int64_t>(run.nextChunk));
}

void Session::endSkippedRun(const SkippedRun& run, std::int32_t ran) {
    if (!run.active) return;
    if (ran > 0) recordSkippedRun(ran, run);
    else rebuildObservers();
}

Session::RunResult Session::runCycles(std::int32_t cycles, bool notices, const Progress& progress,
                                      std::int32_t progressEvery) {
    stops_.resetReason();
    if (cycles <= 0) return finishRun(0, false, true);
    const std::int32_t batch = progress ? std::max<std::int32_t>(progressEvery, 1) : cycles;
    // "until" stops only the run that reaches it.
    const bool reachedBefore = writeBackReached();
    SkippedRun skipped = beginSkippedRun(cycles, notices);
    std::int32_t done = 0;
    std::int64_t nextProgress = batch;
    bool cancelled = false;
    while (done < cycles) {
        // Each piece ends at the next progress call, or at a chunk start the
        // recorder would have begun.
        const std::int64_t until = untilNextChunk(skipped, done, std::min<std::int64_t>(nextProgress, cycles));
        const auto asked = static_cast<std::int32_t>(until - done);
        const std::int32_t ran = processor_->run(asked, notices ? 1 : 0);
        done += ran;
        // A stop ends the run after the cycle it happened in.
        if (ran < asked || stops_.stopReason() != RunStops::Reason::None || (!reachedBefore && writeBackReached()))
            break;
        if (done < nextProgress) continue;  // only a chunk start
        nextProgress += batch;
        if (done < cycles && progress && !progress(done)) {
            cancelled = true;
            break;
        }
    }
    endSkippedRun(skipped, done);
    return finishRun(done, cancelled, reachedBefore);
}

const MachineState* Session::savedChunkStart(const SkippedRun& run, std::uint64_t offset) const {
    if (offset < run.firstChunk || (offset - run.firstChunk) % run.chunk != 0) return nullptr;
    const std::uint64_t k = (offset - run.firstChunk) / run.chunk;  // the k-th chunk start saved
    if (k >= run.saved || run.saved - k > chunkStarts_.size()) return nullptr;  // none, or written over
    return &chunkStarts_[static_cast<std::size_t>(k % chunkStarts_.size())];
}

void Session::recordSkippedRun(std::int32_t ran, const SkippedRun& run) {
    const trace::TimelineRecorder::Continuation next = timeline_->continuation(static_cast<std::uint64_t>(ran));
    // From the start of the run, unless the recording would by now have
    // dropped everything it held and the chunk it would begin with was saved.
    const MachineState* from = &runStart_;
    std::uint64_t skipped = 0;
    if (!next.keepsHeld) {
        const std::uint64_t offset = next.firstCycle - timeline_->nextCycle();
        if (const MachineState* saved = savedChunkStart(run, offset)) {
            from = saved;
            skipped = offset;
        }
    }
    const HostServices services = processor_->hostServices();
    processor_->setHostServices({});
    processor_->restoreState(*from);
    if (from != &runStart_) timeline_->resumeAt(*processor_, next.firstCycle, next.dropped);
    processor_->setObserver(timeline_.get());
    processor_->run(static_cast<std::int32_t>(static_cast<std::uint64_t>(ran) - skipped), 0);
    processor_->setHostServices(services);
    rebuildObservers();
}

Session::RunResult Session::runNanoseconds(std::int32_t count, bool notices) {
    stops_.resetReason();
    if (count <= 0) return finishRun(0, false, true);
    const bool reachedBefore = writeBackReached();
    return finishRun(processor_->runNanoseconds(count, notices ? 1 : 0), false, reachedBefore);
}

bool Session::setClockPeriod(std::int32_t ns) {
    if (!processor_->setClockPeriod(ns)) return false;
    if (history_ != nullptr) history_->notePeriodChange(*processor_);
    return true;
}

std::int32_t Session::clockPeriod() const { return processor_->nsPerCycle; }

std::int32_t Session::nextClockPeriod() const { return processor_->nextClockPeriod(); }

// --- stepping back ----------------------------------------------------------------

bool Session::canStepBack() const { return history_ != nullptr && history_->canStepBack(*processor_); }

bool Session::stepBackCycles(std::uint64_t n) {
    if (history_ == nullptr) return false;
    lastRun_ = {};
    return history_->stepBackCycles(*processor_, n);
}

bool Session::stepBackNanosecond() {
    if (history_ == nullptr) return false;
    lastRun_ = {};
    return history_->stepBackNanosecond(*processor_);
}

std::uint64_t Session::cycle() const { return processor_->cyclesSinceLoad(); }

// --- reading the machine ------------------------------------------------------------

void Session::listProgram(WindowDelivery& windows, NumberFormat format) const {
    listLoadedProgram(*processor_, std::max<std::int32_t>(loadedWords_, 0), windows, format);
}

void Session::refreshWindows(WindowDelivery& windows, NumberFormat format) const {
    refreshStateWindows(*processor_, windows, format);
}

std::vector<std::string> Session::pendingEventLines() const {
    std::array<std::string_view, EventManager::kCapacity> lines;
    const int n = processor_->eventLines(lines);
    return {lines.begin(), lines.begin() + n};
}

void Session::watchDatapath(bool on) {
    if (on == datapathWatched()) return;
    if (on) {
        datapath_ = std::make_unique<trace::DatapathWatcher>(*processor_, chart_ != nullptr ? *chart_ : emptyChart());
        datapath_->sync(*processor_, processor_->phase());
    } else {
        datapath_.reset();
    }
    rebuildObservers();
}

trace::DatapathFrame Session::datapathFrame() const {
    if (datapath_ != nullptr) return datapath_->frame(*processor_);
    trace::DatapathWatcher watcher(*processor_, chart_ != nullptr ? *chart_ : emptyChart());
    watcher.sync(*processor_, processor_->phase());
    return watcher.frame(*processor_);
}

void Session::captureDatapathAfter(std::int32_t t) {
    watchDatapath(true);
    datapath_->captureAfterNanosecond(t);
}

const std::optional<trace::DatapathFrame>& Session::capturedDatapath() const {
    static const std::optional<trace::DatapathFrame> none;
    return datapath_ != nullptr ? datapath_->captured() : none;
}

void Session::startVcdStream(std::ostream& out, std::string version) {
    vcdStream_ = std::make_unique<trace::VcdStream>(out, std::move(version));
    rebuildObservers();
}

void Session::finishVcdStream() {
    if (vcdStream_ == nullptr) return;
    vcdStream_->finish();
    vcdStream_.reset();
    rebuildObservers();
}

// --- exports --------------------------------------------------------------------------

bool Session::writeVcd(std::ostream& out, std::string_view version) const {
    if (timeline_ == nullptr) return false;
    return trace::writeVcd(*timeline_, out, timeline_->firstTime(), timeline_->lastTime(), version);
}

void Session::writeGtkw(std::ostream& out, const std::string& dumpPath) const {
    trace::writeGtkwSave(out, *processor_, dumpPath);
}

std::string Session::schematicSvg(const std::optional<trace::DatapathFrame>& frame) const {
    const schematic::Schematic drawing = schematic::buildSchematic(*processor_);
    return trace::schematicSvg(drawing, frame ? *frame : datapathFrame());
}

void Session::writeChartCsv(std::ostream& out) const {
    if (chart_ != nullptr) velatrix::writeChartCsv(out, *chart_, *processor_);
}

Session::State Session::state() const {
    State s;
    const auto& registers = registerFile(*processor_).storage;
    for (int r = 0; r < kShownRegisters; ++r) s.registers.push_back(registers[static_cast<std::size_t>(r)]);
    s.pc = processor_->component(processor_->pcId).out(0);
    for (const PipelineRegisterLayout& reg : pipelineRegisterLayout()) {
        if (reg.heading.empty()) continue;  // the PC is reported on its own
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
    s.cyclesExecuted = processor_->cyclesExecuted();
    s.timeNs = processor_->timeNs;
    for (std::size_t i = 0; i < loadedLines_.size() && i < kMaxListedInstructionWords; ++i) {
        s.instructionWords.push_back(static_cast<std::uint32_t>(instructionMemory(*processor_).readWord(static_cast<std::int32_t>(4 * i))));
    }
    return s;
}

}  // namespace velatrix
