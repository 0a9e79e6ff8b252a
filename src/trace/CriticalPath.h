#pragma once
// The critical path of a clock cycle, read from a TimelineRecorder: the
// chain of evaluations that settled last, from the clock edge that started
// the cycle to its last evaluation, and its length, the shortest clock
// period with which the cycle would still have settled before its edge.
//
// How the chain is found. A booking of component c at time b was caused by
// the changes at b of the output slots that c's inputs read; of these the
// chain follows the last one reported (the signal that settled last in that
// nanosecond). A change of a zero-delay part was caused by a change of one of
// its sources earlier in the same nanosecond; a change of a delayed part by
// its evaluation, which its booking d nanoseconds earlier asked for. The
// chain ends (reading backwards) at a register that published at the cycle's
// starting edge, at the program load, or at a booking made before the cycle
// began.
//
// The end of the chain. In a cycle that settled, the last evaluation (the
// latest one, and of those the last reported). In a warning cycle (events
// still pending at the edge), the pending event due last: the chain then
// reaches past the edge, and its length exceeds the period. It is a lower
// bound there: with a longer period that evaluation would happen within the
// cycle and could start further evaluations.
//
// Length: last evaluation time (or the pending event's due time) minus the
// cycle's start plus 1, in nanoseconds. A cycle without delayed evaluations
// settles in its first nanosecond: 1.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trace/TimelineRecorder.h"

namespace velatrix::trace {

struct PathStep {
    enum class Kind : std::uint8_t {
        Published,      // a register's output changed at the edge at `from`
        Combinational,  // a zero-delay part passed a change on, at `from`
        Evaluated,      // a delayed part: input changed at `from`, evaluated at `to`
        Pending,        // a delayed part: input changed at `from`, due at `to`, pending at the edge
    };
    Kind kind = Kind::Evaluated;
    std::int32_t component = 0;
    std::int32_t from = 0;
    std::int32_t to = 0;
    bool operator==(const PathStep&) const = default;
};

enum class PathOrigin : std::uint8_t {
    None,          // no delayed evaluation: the cycle settles in its first nanosecond
    Edge,          // the clock edge that started the cycle
    Load,          // the program load
    EarlierCycle,  // an event booked before the cycle started (after a warning)
    Unrecorded,    // the cause is not in the recording (dropped history, or a
                   // change made outside a run)
};

struct CriticalPath {
    std::uint64_t cycle = 0;  // CycleInfo::number
    std::int32_t start = 0;
    std::int32_t edge = 0;
    bool warning = false;
    std::int32_t settleNs = 1;
    PathOrigin origin = PathOrigin::None;
    std::int32_t originTime = 0;  // the edge, the load, or the earlier booking
    std::vector<PathStep> steps;  // from the origin to the last evaluation

    std::int32_t periodNs() const { return edge - start; }
    bool longerThanPeriod() const { return settleNs > periodNs(); }
};

// The critical path of held cycle `index`; nothing for the cycle under way.
std::optional<CriticalPath> criticalPath(const TimelineRecorder& recorder, std::size_t index);

// One line: "edge 24: IDEX > s3_AMUX > ALU 24..26 > Branch Unit 26..27 >
// ControlUnit 27..28 pending". Delayed parts show when their input changed
// and when they evaluated (or were due); zero-delay parts and registers show
// their name only.
std::string describeChain(const CriticalPath& path, const TraceNetlist& netlist);
const char* originName(PathOrigin origin);   // "none", "edge", "load", "earlier cycle", "unrecorded"
const char* stepKindName(PathStep::Kind kind);  // "published", "combinational", "evaluated", "pending"

// Settle times over a run, and the slowest cycles with their chains: every
// cycle while there are at most `listLimit`, then the `listLimit` slowest
// (the earliest among equally slow ones). Memory stays bounded.
class CriticalPathSummary {
public:
    explicit CriticalPathSummary(std::size_t listLimit = 100) : listLimit_(listLimit) {}

    void add(CriticalPath path);
    // Forgets every cycle (a load).
    void clear();

    std::uint64_t cycles() const { return cycles_; }
    std::int32_t slowestNs() const { return slowestNs_; }
    std::uint64_t longerThanPeriod() const { return longerThanPeriod_; }
    // Cycles per settle time, shortest first.
    const std::map<std::int32_t, std::uint64_t>& histogram() const { return histogram_; }
    // The listed cycles in cycle order; complete() when that is every cycle.
    std::vector<CriticalPath> listed() const;
    bool complete() const { return cycles_ <= listLimit_; }
    std::size_t listLimit() const { return listLimit_; }

private:
    std::size_t listLimit_;
    std::uint64_t cycles_ = 0;
    std::int32_t slowestNs_ = 0;
    std::uint64_t longerThanPeriod_ = 0;
    std::map<std::int32_t, std::uint64_t> histogram_;
    std::vector<CriticalPath> kept_;
};

// Adds each cycle's critical path to a summary as the run passes its edge.
// Put it in an ObserverList after the recorder, which must keep a few cycles
// more than the longest delay spans.
//
// A load empties the summary. A step back that undoes cycles makes it again
// from the cycles the recorder still holds (the recorder has rewound first):
// while the recorder reaches back to the load, that is exactly the summary a
// fresh run to the same moment makes; further back, it counts the cycles held.
class CriticalPathCollector final : public MomentObserver {
public:
    CriticalPathCollector(const TimelineRecorder& recorder, CriticalPathSummary& summary)
        : recorder_(recorder), summary_(summary) {}
    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    void onRestore(const Processor& p) override;

private:
    const TimelineRecorder& recorder_;
    CriticalPathSummary& summary_;
    std::uint64_t lastAdded_ = 0;  // the newest cycle in the summary
};

}  // namespace velatrix::trace
