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
// Three schedules run those settle passes with the same result, step for
// step, each in a file of its own and with its own tables, made once from
// the netlist (findReaders):
//   Reference  the definition (ReferenceSchedule.h): every component, every
//              pass, in id order, until a pass reports no activity.
//   Generic    only the components that can act, still in id order within
//              each pass (GenericSchedule.h).
//   Fast       (the default) the same steps in the same order, taken in the
//              schedule's own loop (FastSchedule.h).
// With the fast schedule, a cycle that nobody watches may be settled at once
// by the cycle-level path (CycleLevel.h).
//
// The clock edge: first every part that writes at the edge commits the
// write its inputs settled on (Component::writeAtEdge), then the schedule
// has the clocked components publish.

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
#include "kernel/FastSchedule.h"
#include "kernel/GenericSchedule.h"
#include "kernel/HostServices.h"
#include "kernel/Observer.h"
#include "kernel/ReferenceSchedule.h"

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
    // During a run the zero-delay parts' seen inputs may be owed (an
    // observer at an edge reads them through saveState); every run pays
    // the debt before it returns. Off unless asked for; the session asks. The first cycle after a load,
    // a restore or wakeAll, and every cycle after one that ended with events
    // pending, runs by the nanosecond.
    void setCycleLevel(bool on) { cycleLevel_.setOn(on); }
    bool cycleLevel() const { return cycleLevel_.on(); }
    // Tries even when the edge changed few slots (for tests that want every
    // cycle tried; the default leaves such cheap cycles to the nanosecond).
    void tryCycleLevelAlways() { cycleLevel_.setFewChanges(0); }
    // The path itself: its counts of plans followed and found wrong, and
    // its plans turned off (CycleLevel::setPlans), for tests and the bench.
    CycleLevel& cycleLevelPath() { return cycleLevel_; }
    const CycleLevel& cycleLevelPath() const { return cycleLevel_; }
    // Why this netlist cannot take the cycle-level path, or "" when every
    // proof holds (Processor::cycleLevelProof).
    const std::string& cycleLevelObstacle() const { return cycleLevelObstacle_; }
    // The proofs, from the netlist tables: the order of evaluation of the
    // non-clocked components into `order`, and "" when all hold, else why
    // not (datapath/DesignCheck.cpp).
    std::string cycleLevelProof(std::vector<int>& order) const;
    // Cycles settled at once, and cycles that tried and ran by the
    // nanosecond, since construction.
    std::uint64_t cyclesAtOnce() const { return cycleLevel_.cyclesAtOnce(); }
    std::uint64_t cyclesRefused() const { return cycleLevel_.cyclesRefused(); }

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
    // Finds, for every output, the components that read it, and makes the
    // schedules' tables from the netlist (done once the netlist is built;
    // again by whoever rewires it or changes a delay afterwards: the
    // schedules choose each step by them).
    void findReaders();
    // Bit k set: component k reads output `slot` of component `id`.
    std::uint64_t readersOf(std::int32_t id, int slot) const {
        return readers_[static_cast<std::size_t>(id)][static_cast<std::size_t>(slot)];
    }
    // Bit k set: somebody reads output slot k of component `id`.
    std::uint32_t readSlots(std::int32_t id) const { return readSlots_[static_cast<std::size_t>(id)]; }
    // Whether `cell` is one of the constant cells (or the unwired one).
    bool constantCell(const std::int32_t* cell) const {
        return cell == &Component::kUnwired || cell == &constOne || cell == &constTwo || cell == &constFour ||
               cell == &constFifteen || cell == &constZero;
    }
    // The components with an event pending at t, from the table.
    std::uint64_t dueFromTable(std::int32_t t) const;
    // The set of the first `count` components.
    static std::uint64_t allOf(int count) {
        return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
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
    // The cycle that starts now, settled at once; false when it must run by
    // the nanosecond.
    bool settleWholeCycle();
    void endCycle();
    void settle();
    void clockEdge();
    // The writes at the edge (before the registers publish).
    void writeAtEdge();
    void publishEventList();

    HostServices host_;
    ReferenceSchedule reference_{*this};
    GenericSchedule generic_{*this};
    FastSchedule fast_{*this};
    CycleLevel cycleLevel_;
    std::string cycleLevelObstacle_ = "not built";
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
    // The netlist's fanout: readersOf and readSlots.
    std::array<std::array<std::uint64_t, Component::kSlots>, kMaxComponents> readers_{};
    std::array<std::uint32_t, kMaxComponents> readSlots_{};
    // The components that write at the clock edge, in id order.
    std::array<Component*, kMaxComponents> edgeTable_{};
    int edgeCount_ = 0;
    // Text buffers for the notices and the event list lines: filled in place,
    // so a run allocates nothing.
    static constexpr int kLineCapacity = 64;
    std::array<std::array<char, kLineCapacity>, EventManager::kCapacity> lineText_{};
    std::array<std::string_view, EventManager::kCapacity> lineViews_{};
    std::array<char, 64> noticeText_{};
};

}  // namespace velatrix
