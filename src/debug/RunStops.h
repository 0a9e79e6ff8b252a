#pragma once
// RunStops: breakpoints and watchpoints, as an observer that ends a run.
//
//   breakpoint  an instruction address: the run stops after the first clock
//               edge that brings the PC to it (not one that leaves it there,
//               as a stall holding the PC does: continuing goes on).
//   watchpoint  a register (%r0..%r31) or a data memory word (its byte
//               address): the run stops after the first cycle that changes
//               its value, or (Condition::Equals) that makes it equal a value.
//               A hit count n > 1 lets the first n - 1 hits pass.
//
// Attach it (alone or in an ObserverList) and call resetReason() before
// Processor::run; after the run, stopReason() says why it ended early, if it
// did (None otherwise).
//
// A load starts every watch afresh (no hits, the value as loaded); a step back
// (onRestore) puts back the hits counted up to the cycle it returns to, and
// the value the watch compares with: the one at the edge it returns to, as
// logged; before the watch was set, or further back than the log keeps, the
// value the machine holds there.
//
// The log reaches back `rewindCycles` (the machine's one rewind horizon,
// Processor::kRewindReach, or History::reach() of another history).

#include <cstdint>
#include <deque>
#include <utility>
#include <string>
#include <vector>

#include "kernel/Observer.h"
#include "kernel/Processor.h"

namespace velatrix {

class RunStops final : public MomentObserver {
public:
    enum class Reason { None, Breakpoint, Watch };
    enum class WatchKind { Register, DataWord };
    enum class Condition { Changes, Equals };

    struct Watch {
        WatchKind kind = WatchKind::Register;
        std::int32_t where = 0;  // register number or byte address
        Condition condition = Condition::Changes;
        std::int32_t value = 0;  // for Equals
        int hitCount = 1;        // stop at this hit
        // Kept by the observer:
        int hits = 0;
        std::int32_t last = 0;
    };

    explicit RunStops(std::uint64_t rewindCycles = Processor::kRewindReach) : rewindCycles_(rewindCycles) {}

    void addBreakpoint(std::int32_t address) { breakpoints_.push_back(address); }
    void setBreakpoints(std::vector<std::int32_t> addresses) { breakpoints_ = std::move(addresses); }
    void addWatch(const Watch& w);
    // Adds a watch that reads its value from `p` now; the others keep their
    // hits and logs.
    void addWatch(const Watch& w, const Processor& p);
    // Replaces the watches: their hits as given, their values read from `p`.
    void setWatches(const std::vector<Watch>& watches, const Processor& p);
    void clear();
    bool empty() const { return breakpoints_.empty() && watches_.empty(); }
    const std::vector<std::int32_t>& breakpoints() const { return breakpoints_; }
    const std::vector<Watch>& watches() const { return watches_; }

    // Reads the watched values and the PC as they are now (call before a run
    // when the state was changed without a run, or after attaching).
    void sync(const Processor& p);
    // Reads the PC as it is now, the address a breakpoint then needs it to
    // move to (call when attaching with breakpoints only).
    void syncPc(const Processor& p);

    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    void onRestore(const Processor& p) override;

    Reason stopReason() const { return reason_; }
    // "breakpoint at 24", "watch %r3: 5 -> 12", ...; empty when not stopped.
    const std::string& stopDescription() const { return description_; }
    void resetReason();

    static std::int32_t valueOf(const Processor& p, const Watch& w);
    static std::string nameOf(const Watch& w);

private:
    std::uint64_t rewindCycles_;
    std::vector<std::int32_t> breakpoints_;
    std::int32_t lastPc_ = -1;  // the PC before the edge to come
    std::vector<Watch> watches_;
    // Per watch, the cycle (Processor::cyclesSinceLoad) of each hit in the
    // last rewindCycles_ cycles: enough to count the hits again after a
    // step back.
    std::vector<std::deque<std::uint64_t>> hitCycles_;
    // Per watch, its value at every clock edge that changed it, for the last
    // rewindCycles_ cycles (a step back reaches no further), and the value
    // it had from time baseTime (in cycle baseCycle) up to the oldest: what
    // the watch compares with after a step back, which is the value at the
    // last edge, not a value changed part-way through the cycle.
    struct Change {
        std::uint64_t cycle = 0;
        std::int32_t time = 0;
        std::int32_t value = 0;
    };
    struct ValueLog {
        std::int32_t base = 0;
        std::uint64_t baseCycle = 0;
        std::int32_t baseTime = 0;
        std::deque<Change> changes;
    };
    void startLog(const Processor& p, std::size_t i);
    std::vector<ValueLog> valueLogs_;
    Reason reason_ = Reason::None;
    std::string description_;
};

}  // namespace velatrix
