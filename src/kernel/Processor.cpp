/*
 * Owns the netlist, the clock and the event table, and drives them through nanoseconds and cycles.
 * The constructor fills the component table, then derives from the input pointers who reads each
 * output, which the schedules use to wake readers. run() settles a cycle at once where it can,
 * otherwise nanosecond by nanosecond, and ends it with the clock edge; runNanoseconds() may stop
 * part-way, leaving the position in phase_. saveState() and restoreState() copy the machine out
 * and back, and a restore wakes everything because the schedules' own bookkeeping is not saved.
 */
#include "kernel/Processor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "kernel/StepReport.h"

namespace velatrix {

using namespace step_flags;

void reportStepCalled(Observer& o, const Component& c, std::uint32_t flags, std::int32_t t) {
    reportStep(o, c, flags, t);
}

Processor::Processor(const NetlistBuilder& build) {
    build(*this);
    checkDesign();
    findReaders();  // wakes every component for the first settle
    nsPerCycle = kDefaultNsPerCycle;
    timeNs = 0;
}

// Searches the output arrays for the one whose address range holds the cell: a pointer to
// outputs[2] of component 5 gives id 5, slot 2. On false, id and slot keep their old values.
bool Processor::outputCell(const std::int32_t* cell, std::int32_t& id, int& slot) const {
    const std::less<const std::int32_t*> before;  // a total order over unrelated cells too
    for (int j = 0; j < componentCount; ++j) {
        const auto& outs = component(j).outputs;
        if (!before(cell, outs.data()) && before(cell, outs.data() + outs.size())) {
            id = j;
            slot = static_cast<int>(cell - outs.data());
            return true;
        }
    }
    return false;
}

// Inverts the wiring: each input pointer that lands in an output slot sets the reader's bit for
// that slot. Inputs that point elsewhere, such as at constOne, have no writer to follow and are
// skipped. The tables are cleared first, so it can run again.
void Processor::findReaders() {
    readers_ = {};
    readSlots_ = {};
    edgeCount_ = 0;
    for (int k = 0; k < componentCount; ++k) {
        Component& reader = component(k);
        if (reader.writesAtEdge()) edgeTable_[static_cast<std::size_t>(edgeCount_++)] = &reader;
        for (int i = 0; i < reader.inputCount; ++i) {
            std::int32_t j = 0;
            int slot = 0;
            if (!outputCell(reader.inputs[static_cast<std::size_t>(i)], j, slot)) continue;
            readers_[static_cast<std::size_t>(j)][static_cast<std::size_t>(slot)] |= std::uint64_t{1} << k;
            readSlots_[static_cast<std::size_t>(j)] |= std::uint32_t{1} << slot;
        }
    }
    // The builds come after the loop because the fast schedule splits its fan-out from the reader
    // sets filled there.
    generic_.build();
    fast_.build();
    std::vector<int> order;
    cycleLevelObstacle_ = cycleLevelProof(order);
    // An empty obstacle text means the proof succeeded; settleWholeCycle() tests the same text, so
    // it never tries a path that was not built.
    if (cycleLevelObstacle_.empty()) cycleLevel_.build(*this, order);
    wakeAll();
}

// Both schedules are woken, not just the selected one. The reference needs no wake, since it steps
// every component anyway.
void Processor::wakeAll() {
    cycleLevel_.changedFromOutside();
    generic_.wakeAll();
    fast_.wakeAll();
}

// Several entries of one component at t collapse into one bit. The id check also keeps the shift
// within the set.
std::uint64_t Processor::dueFromTable(std::int32_t t) const {
    std::uint64_t due = 0;
    events.activeEntries().forEach([&](int i) {
        const PendingEvent& e = events.entries[static_cast<std::size_t>(i)];
        if (e.time == t && e.componentId >= 0 && e.componentId < componentCount)
            due |= std::uint64_t{1} << e.componentId;
        return true;
    });
    return due;
}

void Processor::setScheduler(Scheduler s) {
    scheduler_ = s;
    events.setLiteral(s == Scheduler::Reference);
    // The schedule now selected may have missed changes made under another one, as writeAtEdge()
    // wakes only the current schedule, so it starts with everything awake.
    wakeAll();
}

Processor::~Processor() {
    // Components go in table order.
    for (auto& c : components) c.reset();
}

Component& Processor::add(std::unique_ptr<Component> component) {
    if (!component) throw std::logic_error("netlist: null component");
    if (componentCount >= kMaxComponents)
        throw std::logic_error("netlist: more than " + std::to_string(kMaxComponents) + " components");
    // The id must equal the position because ids index the table and the reader sets. The checks
    // come before the table is touched, so a throw leaves the netlist as it was.
    if (component->id != componentCount)
        throw std::logic_error("netlist: component \"" + component->name + "\" has id " +
                               std::to_string(component->id) + " at position " +
                               std::to_string(componentCount));
    // These pointers lead into this Processor, so it must stay at one address for as long as its
    // components live.
    component->eventTable = &events;
    component->now = &timeNs;
    component->enable = &constOne;
    auto& slot = components[static_cast<std::size_t>(componentCount)];
    slot = std::move(component);
    ++componentCount;
    return *slot;
}

// Time is read as unsigned, so the count goes on when timeNs wraps to negative. It divides by the
// period in force now, whereas cyclesSinceLoad_ counts the edges themselves.
std::uint32_t Processor::cyclesExecuted() const {
    const auto ns = static_cast<std::uint32_t>(timeNs);
    const auto period = static_cast<std::uint32_t>(nsPerCycle);
    return period == 0 ? 0 : ns / period;
}

void Processor::settle() {
    switch (scheduler_) {
        case Scheduler::Reference: reference_.settle(stepObserver_); break;
        case Scheduler::Generic: generic_.settle(stepObserver_); break;
        case Scheduler::Fast: fast_.settle(stepObserver_); break;
    }
}

void Processor::writeAtEdge() {
    std::uint64_t written = 0;
    for (int i = 0; i < edgeCount_; ++i) {
        Component& c = *edgeTable_[static_cast<std::size_t>(i)];
        if (!c.writeAtEdge()) continue;
        c.edgeWritten = true;
        // The written parts are woken by id because a write at the edge need not come with an
        // input change that would wake them.
        written |= std::uint64_t{1} << c.id;
    }
    // The reference steps every component anyway.
    if (scheduler_ == Scheduler::Generic) generic_.wake(written);
    else if (scheduler_ == Scheduler::Fast) fast_.wake(written);
}

// Edge writes run before the schedule publishes the clocked outputs, so those parts still see the
// values of the ending cycle.
void Processor::clockEdge() {
    if (edgeCount_ != 0) [[unlikely]]
        writeAtEdge();
    switch (scheduler_) {
        case Scheduler::Reference: reference_.clockEdge(stepObserver_); break;
        case Scheduler::Generic: generic_.clockEdge(stepObserver_); break;
        case Scheduler::Fast: fast_.clockEdge(stepObserver_); break;
    }
}

// Fills one line per active entry, in table order, and returns how many. A component named ALU due
// at 120 gives "ALU ,120"; an id outside the table shows as "?". The views point into lineText_,
// which the next call overwrites.
int Processor::eventLines(std::array<std::string_view, EventManager::kCapacity>& lines) {
    int n = 0;
    for (const PendingEvent& e : events.entries) {
        if (e.active == 0) continue;
        auto& buf = lineText_[static_cast<std::size_t>(n)];
        std::string_view name = "?";
        if (e.componentId >= 0 && e.componentId < componentCount) name = component(e.componentId).name;
        // Leave room for " ," and a signed 32-bit number.
        const std::size_t room = buf.size() - 14;
        // The separator takes 2 characters and the longest number, -2147483648, takes 11, so the
        // 14 held back suffice; a longer name is cut.
        const std::size_t len = name.size() < room ? name.size() : room;
        std::memcpy(buf.data(), name.data(), len);
        char* p = buf.data() + len;
        *p++ = ' ';
        *p++ = ',';
        p = std::to_chars(p, buf.data() + buf.size(), e.time).ptr;
        lines[static_cast<std::size_t>(n)] = std::string_view(buf.data(), static_cast<std::size_t>(p - buf.data()));
        ++n;
    }
    return n;
}

void Processor::publishEventList() {
    if (!host_.eventList) return;
    const int n = eventLines(lineViews_);
    host_.eventList(std::span<const std::string_view>(lineViews_.data(), static_cast<std::size_t>(n)));
}

// Runs nanosecond k of the cycle, counted from 1. The notice comes before anything moves, and the
// event list after the clock has advanced.
void Processor::nanosecond(std::int32_t k, std::int32_t showNanoseconds) {
    if (showNanoseconds != 0 && host_.nanosecondNotice) {
        char* p = noticeText_.data();
        std::memcpy(p, kNanosecondNoticePrefix.data(), kNanosecondNoticePrefix.size());
        p += kNanosecondNoticePrefix.size();
        p = std::to_chars(p, noticeText_.data() + noticeText_.size(), k).ptr;
        host_.nanosecondNotice(std::string_view(noticeText_.data(), static_cast<std::size_t>(p - noticeText_.data())));
    }
    // Kept because timeNs moves on before onNanosecondEnd, which must name the nanosecond just
    // settled.
    const std::int32_t t = timeNs;
    if (nanosecondObserver_ != nullptr) [[unlikely]]
        nanosecondObserver_->onNanosecondStart(*this, t);
    settle();
    // The sum is taken unsigned because signed overflow would be undefined.
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + 1u);
    phase_ = k;
    if (nanosecondObserver_ != nullptr) [[unlikely]]
        nanosecondObserver_->onNanosecondEnd(*this, t);
    publishEventList();
}

bool Processor::unwatchedFast(std::int32_t showNanoseconds) const {
    // An observer of whole cycles only (Observer::stepWatcher() and
    // watchesNanoseconds() say no) is told at the edge, as ever.
    return scheduler_ == Scheduler::Fast && stepObserver_ == nullptr && nanosecondObserver_ == nullptr &&
           !host_.eventList && (showNanoseconds == 0 || !host_.nanosecondNotice);
}

// tryCycle() stands last in the condition because it does the settling: it runs only at the start
// of a cycle with no event pending. On success the clock jumps a whole period, from 200 to 210
// with a period of 10, and phase_ says the cycle is complete; the caller still owes endCycle().
bool Processor::settleWholeCycle() {
    if (phase_ != 0 || events.anyActive() || !cycleLevelObstacle_.empty() || !cycleLevel_.tryCycle(nsPerCycle))
        return false;
    fast_.settledAtOnce();
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + static_cast<std::uint32_t>(nsPerCycle));
    phase_ = nsPerCycle;
    return true;
}

// The edge comes first, at the time the last nanosecond advanced to. A period asked for mid-cycle
// takes over only now, so the finished cycle kept its length. Observers are called after the
// counters and period are updated, and the blocking notice comes last.
void Processor::endCycle() {
    clockEdge();
    phase_ = 0;
    ++cyclesSinceLoad_;
    if (pendingNsPerCycle_ != 0) {
        nsPerCycle = pendingNsPerCycle_;
        pendingNsPerCycle_ = 0;
    }
    const bool warning = events.anyActive();
    cycleLevel_.cycleEnded(warning);
    if (observer_ != nullptr) [[unlikely]]
        observer_->onClockEdge(*this, timeNs, warning);
    if (warning && host_.warningNotice) host_.warningNotice(kClockWarning);
}

void Processor::setObserver(Observer* o) {
    observer_ = o;
    stepObserver_ = o != nullptr ? o->stepWatcher() : nullptr;
    nanosecondObserver_ = o != nullptr && o->watchesNanoseconds() ? o : nullptr;
}

// Returns the number of cycles completed, 0 for a count of zero or less. A stop request is looked
// at only after endCycle(), so a run ends on a cycle boundary; one made before the call is
// discarded.
std::int32_t Processor::run(std::int32_t cycles, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    setObserver(observer_);  // an ObserverList may have changed since
    if (cycles <= 0) return 0;
    std::int32_t done = 0;
    while (done < cycles) {
        // nsPerCycle is read anew before every nanosecond. A cycle that an
        // earlier runNanoseconds left part-way continues where it stopped.
        if (unwatchedFast(showNanoseconds)) {
            // Nobody is told anything during the nanoseconds: what is left
            // is the fast settles and the time.
            if (!settleWholeCycle() && phase_ < nsPerCycle) {
                cycleLevel_.payOwedSeenInputs();  // the steps compare and record them
                // Phases count from 1: with phase_ 3 and a period of 10, nanoseconds 4 to 10
                // remain.
                fast_.runUnwatched(phase_ + 1, nsPerCycle);
                phase_ = nsPerCycle;
            }
        } else {
            cycleLevel_.payOwedSeenInputs();
            for (std::int32_t k = phase_ + 1; k <= nsPerCycle; ++k) nanosecond(k, showNanoseconds);
        }
        endCycle();
        ++done;
        if (stopRequested_) break;
    }
    // Nobody outside a run sees seen inputs owed (CycleLevel.h).
    cycleLevel_.payOwedSeenInputs();
    stopRequested_ = false;
    return done;
}

// Crosses cycle boundaries as needed: from phase 8 with a period of 10, a count of 5 runs
// nanoseconds 9 and 10, the edge, then 1 to 3. Paying the owed inputs once is enough, since no
// cycle is settled at once here. A stop request takes effect at the next edge.
std::int32_t Processor::runNanoseconds(std::int32_t count, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    setObserver(observer_);
    cycleLevel_.payOwedSeenInputs();
    std::int32_t done = 0;
    while (done < count) {
        nanosecond(phase_ + 1, showNanoseconds);
        ++done;
        if (phase_ >= nsPerCycle) {
            endCycle();
            if (stopRequested_) break;
        }
    }
    stopRequested_ = false;
    return done;
}

bool Processor::setClockPeriod(std::int32_t ns) {
    if (ns < kMinNsPerCycle || ns > kMaxNsPerCycle) return false;
    if (phase_ == 0) {
        nsPerCycle = ns;
        pendingNsPerCycle_ = 0;
    } else {
        // Asking for the current period cancels an earlier request: at period 10, mid-cycle, 20 is
        // held as pending and a following 10 resets it to 0, which means none.
        pendingNsPerCycle_ = ns == nsPerCycle ? 0 : ns;
    }
    return true;
}

void Processor::saveState(MachineState& s) const {
    s.timeNs = timeNs;
    s.phase = phase_;
    s.cyclesSinceLoad = cyclesSinceLoad_;
    s.nsPerCycle = nsPerCycle;
    s.pendingNsPerCycle = pendingNsPerCycle_;
    s.entries = events.entries;
    s.parts.resize(static_cast<std::size_t>(componentCount));
    // Component storage is laid end to end in table order without lengths, so restoreState() must
    // walk the components in the same order.
    s.storage.clear();
    for (int i = 0; i < componentCount; ++i) {
        Component& c = *components[static_cast<std::size_t>(i)];  // reading its storage changes nothing
        auto& part = s.parts[static_cast<std::size_t>(i)];
        cycleLevel_.seenInputsOf(c, part.seenInputs);  // as owed during a run (CycleLevel.h)
        part.outputs = c.outputs;
        part.nextOutputs = c.nextOutputs;
        part.edgeWritten = c.edgeWritten;
        const Component::Storage own = c.ownStorage();
        const auto* bytes = static_cast<const std::uint8_t*>(own.data);
        s.storage.insert(s.storage.end(), bytes, bytes + own.size);
    }
}

// The part count and total storage size are checked before anything is written, so a refused state
// leaves the machine unchanged. Observers are not told here.
bool Processor::restoreState(const MachineState& s) {
    if (s.parts.size() != static_cast<std::size_t>(componentCount)) return false;
    std::size_t storageSize = 0;
    for (int i = 0; i < componentCount; ++i) storageSize += component(i).ownStorage().size;
    if (storageSize != s.storage.size()) return false;
    timeNs = s.timeNs;
    phase_ = s.phase;
    cyclesSinceLoad_ = s.cyclesSinceLoad;
    if (s.nsPerCycle != 0) nsPerCycle = s.nsPerCycle;
    pendingNsPerCycle_ = s.pendingNsPerCycle;
    events.entries = s.entries;
    // The entries were replaced directly, so what the event table keeps about them must be derived
    // again.
    events.recount();
    std::size_t at = 0;
    for (int i = 0; i < componentCount; ++i) {
        Component& c = component(i);
        const auto& part = s.parts[static_cast<std::size_t>(i)];
        c.seenInputs = part.seenInputs;
        c.outputs = part.outputs;
        c.nextOutputs = part.nextOutputs;
        c.edgeWritten = part.edgeWritten;
        // Change marks from the last step do not describe the restored outputs; wakeAll() below
        // makes up for the readers they would have woken.
        c.changed = 0;
        const Component::Storage own = c.ownStorage();
        // Parts without storage are skipped, as memcpy must not be given a null pointer even for
        // zero bytes. With sizes 0, 64 and 32, the parts start at 0, 0 and 64.
        if (own.size > 0) std::memcpy(own.data, s.storage.data() + at, own.size);
        at += own.size;
    }
    wakeAll();
    return true;
}

}  // namespace velatrix
