#pragma once
// History: stepping back, exactly. A snapshot of the whole machine every
// `interval` cycles, the time of every clock edge, every change of the clock
// period, and deterministic re-execution from the nearest snapshot. The state
// after a step back is the very state the machine had then: every component,
// the event table, the time, the memories, the clock period (and a change of
// it waiting for the edge) and the cycle count.
//
// Memory: one snapshot is about 35 KB (the two 10,000-byte memories, the
// register file and the components' slots); with the default interval of 256
// cycles and depth of 10,240 cycles that is 41 snapshots, about 1.4 MB, and a
// step back re-executes at most 255 cycles (well under a millisecond). On a
// long run the snapshots are the costliest thing the history does: a copy of
// 35 KB also pushes the simulator's own data out of the nearest cache, so
// they are taken no more often than that.
//
// Attach it to the processor (alone or in an ObserverList) from the load on,
// and tell it of every change of the clock period (notePeriodChange). A step
// back re-executes with the observer and the host services detached, then
// calls onRestore on the observer attached, so that every view of the run
// brings its own record back to the new present.

#include <cstdint>
#include <deque>

#include "kernel/Observer.h"
#include "kernel/Processor.h"

namespace velatrix {

class History final : public MomentObserver {
public:
    explicit History(std::uint64_t intervalCycles = Processor::kRewindInterval,
                     std::uint64_t depthCycles = Processor::kRewindCycles);

    // The furthest a step back can go from the latest cycle reached: the
    // depth, and up to a snapshot interval more. An observer that follows
    // step backs keeps its record this far to follow every one exactly.
    static constexpr std::uint64_t reachOf(std::uint64_t intervalCycles, std::uint64_t depthCycles) {
        return depthCycles + (intervalCycles == 0 ? 1 : intervalCycles);
    }
    std::uint64_t reach() const { return reachOf(interval_, depth_); }

    // Starts the history at the machine as it stands (a load calls it; an
    // observer attached later starts at its first clock edge).
    void start(const Processor& p);
    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    // The period was just set (Processor::setClockPeriod): a step back to
    // this moment or later sets it again at this moment while it re-executes.
    void notePeriodChange(const Processor& p);

    // Cycles completed since the load (Processor::cyclesSinceLoad).
    std::uint64_t cycle() const { return cycle_; }
    // How far back one can go, in cycles.
    std::uint64_t depth() const { return depth_; }
    bool canStepBack(const Processor& p) const;

    // Back one (or n) whole cycles: the state right after that clock edge.
    // A machine part-way through a cycle goes back to that cycle's start
    // first (that counts as one). false when the history does not reach.
    bool stepBackCycles(Processor& p, std::uint64_t n = 1);
    // Back one nanosecond: the state after the settle before it.
    bool stepBackNanosecond(Processor& p);

private:
    struct Snapshot {
        std::uint64_t cycle = 0;
        MachineState state;
    };
    struct PeriodChange {
        std::int32_t timeNs = 0;
        std::int32_t ns = 0;
    };
    // Goes to time `target`, which lies in cycle `targetCycle` + 1 (or at the
    // edge that ended cycle `targetCycle`).
    bool goTo(Processor& p, std::uint64_t targetCycle, std::int32_t target);
    void snapshot(const Processor& p);
    // The time of the edge that ended cycle k (firstEdge_ <= k <= cycle_).
    std::int32_t edgeTime(std::uint64_t k) const {
        return edges_[static_cast<std::size_t>(k - firstEdge_)];
    }

    std::uint64_t interval_;
    std::uint64_t depth_;
    std::uint64_t cycle_ = 0;
    bool loaded_ = false;
    std::deque<Snapshot> snapshots_;
    Snapshot spare_;  // a dropped snapshot's buffers, for the next one
    // The time of every edge since the oldest snapshot's; edges_[i] ended
    // cycle firstEdge_ + i (the oldest snapshot's own edge, or its start).
    std::deque<std::int32_t> edges_;
    std::uint64_t firstEdge_ = 0;
    // The period changes since the oldest snapshot, in time order.
    std::deque<PeriodChange> periodChanges_;
};

}  // namespace velatrix
