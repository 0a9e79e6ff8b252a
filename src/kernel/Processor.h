#pragma once
// Processor: the whole simulated machine — the component table, the event
// table, the simulated time and the clock period. It knows no component kind:
// the netlist builder (datapath/) adds the components and wires them, and
// datapath/Machine.h loads programs and reads the memories.
//
// A Processor is built from a netlist builder: the machines of
// datapath/Machines.h (buildProcessor, netlistOf) or a test's own. The design
// is checked once when built (every input wired, ids equal to table
// positions, no loop made only of zero-delay combinational parts).
//
// run(cycles, showNanoseconds): for each cycle, for each nanosecond k of
// nsPerCycle: [notice "Time starting ( in nanoseconds ) :k"], settle passes of
// step(0) over all components until a pass reports no activity, timeNs += 1,
// event list refresh; then the clock edge step(1) over all components, and the
// warning "WARNING! Clock period too low.\nEvents remaining in Event
// Manager!!!" when events remain.
//
// Three schedulers run those settle passes with the same result, step for
// step:
//   Reference  the definition: every component, every pass, in id order,
//              until a pass reports no activity.
//   Generic    only the components that can act, still in id order within
//              each pass. A step does something only when an event of the
//              component falls due now or an input differs from what it last
//              saw; so a pass steps the components with an event due (first
//              pass only), the readers of outputs that the clock edge or a
//              program load changed (first pass only), and the readers of
//              every output changed during the settle: a reader with a higher
//              id in the same pass, any other in the next one. The settle
//              ends when nobody is awake. The steps that act, and so the
//              bookings, entries and values, are exactly those of the
//              reference. Each step is the generic Component::settleStep().
//   Fast       (the default) the same steps in the same order, taken in
//              the scheduler's own loop. A delayed component compares only
//              the inputs whose source slot changed since its last step (the
//              scheduler marks them as it wakes the readers of each changed
//              slot, from a table made when the netlist is built); a
//              zero-delay one, which books nothing, records its inputs
//              without comparing. The kinds whose evaluation is one of the
//              inline forms (Component::form: shifts and bit fields,
//              multiplexers, latches) are evaluated in the loop itself; the
//              others through their computeFn, without a virtual call. The
//              components due each nanosecond come from a ring the fast
//              steps keep as they book (dueRing_), and the clock edge
//              compares only the slots a latch can have written. A part
//              that writes at the clock edge (Component::edgeInputs) takes
//              the generic Component::settleStep() in that loop.
//
// The clock edge: first every part that writes at the edge commits the
// write its inputs settled on (Component::writeAtEdge), then the clocked
// components publish.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/Component.h"
#include "kernel/CycleLevel.h"
#include "kernel/EventManager.h"
#include "kernel/HostServices.h"
#include "kernel/Observer.h"

namespace velatrix {

inline constexpr std::string_view kNanosecondNoticePrefix = "Time starting ( in nanoseconds ) :";
inline constexpr std::string_view kClockWarning =
    "WARNING! Clock period too low.\nEvents remaining in Event Manager!!!";

// A saved machine: time, the part-way cycle, the event table, every
// component's slots and its own storage (memories, register file).
struct MachineState {
    struct Part {
        std::array<std::int32_t, Component::kSlots> seenInputs{}, outputs{}, nextOutputs{};
        bool edgeWritten = false;
    };
    std::int32_t timeNs = 0;
    std::int32_t phase = 0;
    std::uint64_t cyclesSinceLoad = 0;
    std::int32_t nsPerCycle = 0;
    std::int32_t pendingNsPerCycle = 0;  // 0: no change waiting for the edge
    std::array<PendingEvent, EventManager::kCapacity> entries{};
    std::vector<Part> parts;
    std::vector<std::uint8_t> storage;
};

class Processor {
public:
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    static constexpr std::int32_t kDefaultNsPerCycle = 5;
    static constexpr std::int32_t kMinNsPerCycle = 1;
    static constexpr std::int32_t kMaxNsPerCycle = 100;
    // The fast settle's ring of due sets (see dueRing_).
    static constexpr int kDueSlots = 64;
    static std::size_t dueSlot(std::int32_t time) {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(time) % kDueSlots);
    }

    using NetlistBuilder = std::function<void(Processor&)>;
    enum class Scheduler { Fast, Generic, Reference };

    explicit Processor(const NetlistBuilder& build);
    ~Processor();
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // Runs up to `cycles` cycles; returns how many ran (fewer only when an
    // observer or host service called requestStop()).
    std::int32_t run(std::int32_t cycles, std::int32_t showNanoseconds);

    // Runs `count` nanoseconds (with the notices when showNanoseconds is
    // nonzero), taking the clock edge whenever a cycle completes; a cycle may
    // be left part-way, and the next run or runNanoseconds continues it.
    // Returns the nanoseconds run (fewer after requestStop at an edge).
    std::int32_t runNanoseconds(std::int32_t count, std::int32_t showNanoseconds);
    // Nanoseconds already run of the cycle under way (0 between cycles).
    std::int32_t phase() const { return phase_; }
    // Clock edges since the last load (or construction): the machine's own
    // cycle count, which a change of the clock period does not disturb
    // (cyclesExecuted, timeNs / nsPerCycle, does).
    std::uint64_t cyclesSinceLoad() const { return cyclesSinceLoad_; }
    // The machine's one rewind horizon: stepping back reaches kRewindCycles
    // cycles behind the latest cycle reached, and up to a snapshot interval
    // (kRewindInterval) more, kRewindReach in all. Every observer that follows
    // a step back keeps its record of the cycles that far (src/debug/History).
    static constexpr std::uint64_t kRewindCycles = 10240;
    static constexpr std::uint64_t kRewindInterval = 256;
    static constexpr std::uint64_t kRewindReach = kRewindCycles + kRewindInterval;

    // Sets the clock period, checked against kMinNsPerCycle..kMaxNsPerCycle
    // (false, and nothing changed, outside). Between cycles it takes effect
    // at once; part-way through a cycle, at that cycle's edge, so a cycle
    // always runs with one period. Saved and restored with the machine.
    bool setClockPeriod(std::int32_t ns);
    // The period the next cycle will have (nsPerCycle, or the one waiting
    // for the edge).
    std::int32_t nextClockPeriod() const { return pendingNsPerCycle_ != 0 ? pendingNsPerCycle_ : nsPerCycle; }

    // Everything that makes up the machine between two nanoseconds, and
    // putting it back exactly: for stepping back.
    void saveState(MachineState& state) const;
    // false (and nothing changed) when the state is of another netlist.
    bool restoreState(const MachineState& state);

    // Ends the current run after the cycle under way (or, outside a run,
    // nothing: the next run starts afresh). Observers, which see the
    // processor as const, may ask too: the request is not machine state.
    void requestStop() const { stopRequested_ = true; }

    // Program load: clears and resets every component, sets the time to 0,
    // calls fill() to put the image into the memories, empties the event
    // table and tells the observer.
    template <typename Fill>
    void load(Fill&& fill) {
        for (int i = 0; i < componentCount; ++i) {
            Component& c = *components[static_cast<std::size_t>(i)];
            c.clearValues();
            c.reset();
        }
        timeNs = 0;
        phase_ = 0;
        cyclesSinceLoad_ = 0;
        if (pendingNsPerCycle_ != 0) nsPerCycle = pendingNsPerCycle_;
        pendingNsPerCycle_ = 0;
        fill();
        events.clearActive();
        wakeAll();
        if (observer_ != nullptr) observer_->onLoad(*this);
    }

    void setScheduler(Scheduler s);
    Scheduler scheduler() const { return scheduler_; }

    // The cycle-level path (kernel/CycleLevel.h): with the fast scheduler,
    // a whole cycle that nobody watches by the nanosecond or the step is
    // settled at once whenever its timing bound proves the event kernel
    // would end it the same, with no event pending at the edge. Every
    // observable result is the same; of the event table's free entries
    // only their being free is (what a free entry last held is not kept).
    // Off unless asked for; the session asks. The first cycle after a load,
    // a restore or wakeAll, and every cycle after one that ended with events
    // pending, runs by the nanosecond.
    void setCycleLevel(bool on) { cycleLevelOn_ = on; }
    bool cycleLevel() const { return cycleLevelOn_; }
    // Tries even when the edge changed few slots (for tests that want every
    // cycle tried; the default leaves such cheap cycles to the nanosecond).
    void tryCycleLevelAlways() { cycleLevel_.setFewChanges(0); }
    // Why this netlist cannot take the cycle-level path, or "" when every
    // proof holds (Processor::cycleLevelProof).
    const std::string& cycleLevelObstacle() const { return cycleLevelObstacle_; }
    // The proofs, from the netlist tables: the order of evaluation of the
    // non-clocked components into `order`, and "" when all hold, else why
    // not (datapath/DesignCheck.cpp).
    std::string cycleLevelProof(std::vector<int>& order) const;
    // Cycles settled at once, and cycles that tried and ran by the
    // nanosecond, since construction.
    std::uint64_t cyclesAtOnce() const { return cyclesAtOnce_; }
    std::uint64_t cyclesRefused() const { return cyclesRefused_; }

    // The one observer (use an ObserverList for several); nullptr detaches.
    void setObserver(Observer* o);
    Observer* observer() const { return observer_; }

    // The next settle steps every component. For whoever changed outputs,
    // memories or the event table from outside a run.
    void wakeAll();

    void setHostServices(HostServices services) { host_ = std::move(services); }
    const HostServices& hostServices() const { return host_; }

    // --- building a netlist (used by builders) ---
    // Adds a component at position componentCount; its id must equal that
    // position. Wires it to the event table and the time.
    Component& add(std::unique_ptr<Component> component);
    // Runs the design check; throws std::logic_error describing the fault.
    void checkDesign() const;
    // Finds, for every output, the components that read it (done once the
    // netlist is built; again by whoever rewires it or changes a delay
    // afterwards: the fast scheduler chooses each step by them).
    void findReaders();
    // Bit k set: component k reads output `slot` of component `id`.
    std::uint64_t readersOf(std::int32_t id, int slot) const {
        const SlotFanout& f = fanout_[static_cast<std::size_t>(id)][static_cast<std::size_t>(slot)];
        return f.above | f.below;
    }

    // --- read access ---
    Component& component(std::int32_t id) { return *components[static_cast<std::size_t>(id)]; }
    const Component& component(std::int32_t id) const { return *components[static_cast<std::size_t>(id)]; }
    // The component and output slot whose cell `cell` is (an input pointer of
    // the netlist); false for a constant cell or an unwired input.
    bool outputCell(const std::int32_t* cell, std::int32_t& id, int& slot) const;
    // timeNs / nsPerCycle as an unsigned division.
    std::uint32_t cyclesExecuted() const;
    // The Event Manager lines for the current table ("ALU ,12"), in index order.
    int eventLines(std::array<std::string_view, EventManager::kCapacity>& lines);

    // --- fields ---
    std::array<std::unique_ptr<Component>, kMaxComponents> components{};
    std::int32_t componentCount = 0;
    EventManager events;
    std::int32_t timeNs = 0;
    std::int32_t nsPerCycle = kDefaultNsPerCycle;
    std::int32_t instructionMemoryId = -1;
    std::int32_t dataMemoryId = -1;
    std::int32_t ifidId = -1;
    std::int32_t idexId = -1;
    std::int32_t exmemId = -1;
    std::int32_t memwbId = -1;
    std::int32_t registerFileId = -1;
    std::int32_t pcId = -1;
    // The decision units the views read (-1: the machine has none).
    std::int32_t hazardUnitId = -1;
    std::int32_t forwardingUnitId = -1;
    std::int32_t controlUnitId = -1;
    // Caches appended to the netlist (datapath/Caches.h); -1 for none.
    std::int32_t instructionCacheId = -1;
    std::int32_t dataCacheId = -1;
    const std::int32_t constOne = 1;
    const std::int32_t constTwo = 2;
    const std::int32_t constFour = 4;
    const std::int32_t constFifteen = 15;
    const std::int32_t constZero = 0;

    // Component steps taken since construction (evaluate and clock edge), for
    // measuring the simulator's speed.
    std::uint64_t stepsTaken = 0;

private:
    void nanosecond(std::int32_t k, std::int32_t showNanoseconds);
    bool unwatchedFast(std::int32_t showNanoseconds) const;
    void nanosecondUnwatched(std::int32_t k);
    // The cycle that starts now, settled at once; false when it must run by
    // the nanosecond.
    bool settleWholeCycle();
    void endCycle();
    void settle();
    void settleGeneric(std::uint64_t pass);
    // due: the components with an event due now (all of them in `pass`).
    template <bool Observed>
    void settleFast(std::uint64_t pass, std::uint64_t due);
    void settleReference();
    void clockEdge();
    // The writes at the edge (before the registers publish).
    void writeAtEdge();
    void publishEventList();
    // Tells the step observer what a step did (flags: step_flags).
    void report(const Component& c, std::uint32_t flags, std::int32_t t);
    // The same, written into the fast loop: a call per observed step and
    // the registers it saves cost about a sixth of what the recorder adds.
    [[gnu::always_inline]] inline void reportStep(const Component& c, std::uint32_t flags, std::int32_t t);

    HostServices host_;
    CycleLevel cycleLevel_;
    std::string cycleLevelObstacle_ = "not built";
    bool cycleLevelOn_ = false;
    // The last cycle ended with an empty table, and nothing was changed from
    // outside since (wakeAll).
    bool cycleLevelReady_ = false;
    std::uint64_t cyclesAtOnce_ = 0;
    std::uint64_t cyclesRefused_ = 0;
    // Cycles to run by the nanosecond before trying again, after refusals.
    static constexpr int kMaxBackoff = 32;
    int cycleLevelBackoff_ = 0;
    int cycleLevelPause_ = 0;
    // The cycle under way was settled at once: its edge publishes without
    // waking the readers, and leaves the wakes owed (edgeWakesOwed_) to
    // the next settle by the nanosecond, if one comes before the next cycle
    // settled at once (which needs none).
    bool settledAtOnce_ = false;
    bool edgeWakesOwed_ = false;
    void payEdgeWakes();
    Observer* observer_ = nullptr;
    // Where the per-step calls go: observer_->stepWatcher(), asked at the
    // start of each run.
    Observer* stepObserver_ = nullptr;
    // observer_ when it watches nanoseconds, asked at the same times.
    Observer* nanosecondObserver_ = nullptr;
    Scheduler scheduler_ = Scheduler::Fast;
    mutable bool stopRequested_ = false;
    std::int32_t phase_ = 0;
    std::uint64_t cyclesSinceLoad_ = 0;
    std::int32_t pendingNsPerCycle_ = 0;
    // Components to step in the first pass of the next settle.
    std::uint64_t wakeNext_ = 0;
    // The components with an event due at the current time, from the table.
    std::uint64_t dueFromTable(std::int32_t t) const;
    // The same for the fast settle, from dueRing_ when it holds (emptying
    // its slot: they are all stepped now and consume their events).
    std::uint64_t takeDueFast(std::int32_t t);
    // The due sets kept as a ring: slot dueSlot(T) holds the components
    // with an event due at T, for T in the next kDueSlots nanoseconds. The
    // fast steps add what they book, and each fast settle takes its slot and
    // empties it. wakeAll, or any change of the table other than by the fast
    // steps (EventManager::edits() moved on from ringEdits_), makes it anew
    // from the table. Read only while dueRingValid_: no delay reaches
    // kDueSlots and, when it was made, every pending entry fell in the
    // window.
    std::array<std::uint64_t, kDueSlots> dueRing_{};
    bool dueRingValid_ = false;
    std::uint64_t ringEdits_ = 0;
    std::int32_t longestDelay_ = 0;
    void makeDueRing();
    // Per component, the output slots somebody reads: the only changes worth
    // following.
    std::array<std::uint32_t, kMaxComponents> readMask_{};
    // The readers of the read slots that the component's last step changed.
    std::uint64_t readersOfChanged(const Component& c) const {
        const auto id = static_cast<std::size_t>(c.id);
        std::uint64_t readers = 0;
        for (std::uint32_t m = c.changed & readMask_[id]; m != 0; m &= m - 1)
            readers |= readersOf(c.id, __builtin_ctz(m));
        return readers;
    }
    // Components with at most this many inputs compare them all.
    static constexpr int kComparedInputs = 1;
    // Which inputs of a reader read an output slot.
    struct Feed {
        Component* reader = nullptr;
        std::uint32_t inputs = 0;
    };
    std::array<Feed, kMaxComponents * Component::kSlots> feeds_{};
    // Who must step after output slot k of component j changed in a settle:
    // readersOf(j, k) split into the readers after j (this pass) and the
    // others, j itself among them (the next pass); and the feeds that mark
    // the delayed readers' inputs reading the slot as stale.
    struct SlotFanout {
        std::uint64_t above = 0, below = 0;
        const Feed* firstFeed = nullptr;
        const Feed* endFeed = nullptr;
        void markInputs() const {
            for (const Feed* f = firstFeed; f != endFeed; ++f) f->reader->staleInputs |= f->inputs;
        }
    };
    std::array<std::array<SlotFanout, Component::kSlots>, kMaxComponents> fanout_{};
    // The clocked components, in id order: the only ones a clock edge moves.
    std::array<Component*, kMaxComponents> clockedTable_{};
    int clockedCount_ = 0;
    // The components that write at the clock edge, in id order.
    std::array<Component*, kMaxComponents> edgeTable_{};
    int edgeCount_ = 0;
    // Plain pointers to the components, in table order, for the settle loop.
    std::array<Component*, kMaxComponents> stepTable_{};
    // How the fast scheduler takes each component's step: by its delay, with
    // the kind's computeFn, or written out for the forms that allow it
    // (Component::form).
    enum class StepWay : std::uint8_t { Call, CallEveryPass, CallUnconsumed, Shift, Select, Latch, LatchEveryPass, Settle };
    std::array<StepWay, kMaxComponents> stepWay_{};
    // Text buffers for the notices and the event list lines: filled in place,
    // so a run allocates nothing.
    static constexpr int kLineCapacity = 64;
    std::array<std::array<char, kLineCapacity>, EventManager::kCapacity> lineText_{};
    std::array<std::string_view, EventManager::kCapacity> lineViews_{};
    std::array<char, 64> noticeText_{};
};

}  // namespace velatrix
