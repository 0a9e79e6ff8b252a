#pragma once
// History: stepping back, exactly. A snapshot of the whole machine every
// `interval` cycles, the length of every cycle, and deterministic
// re-execution from the nearest snapshot. The state after a step back is the
// very state the machine had then: every component, the event table, the
// time and the memories.
//
// Memory: one snapshot is about 35 KB (the two 10,000-byte memories, the
// register file and the components' slots); with the default interval of 64
// cycles and depth of 10,240 cycles that is 161 snapshots, under 6 MB, and a
// step back re-executes at most 63 cycles.
//
// Attach it to the processor (alone or in an ObserverList) from the load on.
// Re-execution runs with the observer and the host services detached, so the
// other views must be told where the machine now stands (PipelineChart::
// rewindTo, RunStops::sync).

#include <cstdint>
#include <deque>

#include "kernel/Observer.h"
#include "kernel/Processor.h"

namespace velatrix {

class History final : public Observer {
public:
    explicit History(std::uint64_t intervalCycles = 64, std::uint64_t depthCycles = 10240);

    // Starts the history at the machine as it stands (a load calls it; an
    // observer attached later starts at its first clock edge).
    void start(const Processor& p);
    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

    // Cycles completed since the load (Processor::cyclesExecuted).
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
    // Goes to `targetCycle` edges since the load plus `extraNs` nanoseconds.
    bool goTo(Processor& p, std::uint64_t targetCycle, std::int32_t extraNs);
    void snapshot(const Processor& p);

    std::uint64_t interval_;
    std::uint64_t depth_;
    std::uint64_t cycle_ = 0;
    std::int32_t lastEdge_ = 0;
    bool loaded_ = false;
    std::deque<Snapshot> snapshots_;
    // Nanoseconds of each cycle since the oldest snapshot; lengths_[i] is
    // cycle firstLength_ + i + 1.
    std::deque<std::uint8_t> lengths_;
    std::uint64_t firstLength_ = 0;
};

}  // namespace velatrix
