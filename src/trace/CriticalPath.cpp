/*
 * Finds the chain of events that settled last in a closed clock cycle, walking the timeline
 * recorder's events backwards from the last evaluation, or from the last entry still pending at
 * the edge, to where the chain began. At each clock edge the collector has this done for the
 * newest recorded cycle and passes the path to the summary, which keeps totals, a histogram and a
 * bounded list of the slowest. Paths are read from the recorder as it stands, so the recorder must
 * hear of an edge or a restore before the collector does. After a rewind over an edge the summary
 * is rebuilt from the cycles still recorded.
 */
#include "trace/CriticalPath.h"

#include <algorithm>

#include "trace/ClockTime.h"

namespace velatrix::trace {

namespace {

// Evaluation events are left out: only a changed slot can be the cause of something a reader did.
bool isChange(const TimelineEvent& e) { return e.kind == EventKind::Change || e.kind == EventKind::EdgeChange; }

// Walks a cycle's events backwards from the end of the chain to its origin.
class ChainBuilder {
public:
    // Copies the events so that the walk can go by index. The range stops one nanosecond before
    // the closing edge, because the changes made at that edge start the next cycle.
    ChainBuilder(const TimelineRecorder& recorder, const CycleInfo& cycle) : recorder_(recorder), cycle_(cycle) {
        // The settles of the cycle, and before them the edge changes that
        // started it (held with the previous cycle).
        recorder.forEachEvent(cycle.start, timeAdd(cycle.edge, -1), [this](const TimelineEvent& e) {
            events_.push_back(e);
            return true;
        });
    }

    const std::vector<TimelineEvent>& events() const { return events_; }

    // Follows the booking of `component` made at `time` back to the origin.
    void traceBooking(std::int32_t component, std::int32_t time, CriticalPath& path) {
        // Events before the start were not copied, so the walk can't go further. With a start of
        // 100, a booking at 98 gives -2 and ends here.
        if (timeDiff(time, cycle_.start) < 0) {
            path.origin = PathOrigin::EarlierCycle;
            path.originTime = time;
            return;
        }
        const auto [lo, hi] = rangeAt(time);
        traceSources(component, time, lo, hi, path);
    }

    // The change events_[i] back to the origin.
    void traceChange(std::size_t i, CriticalPath& path) {
        // Each pass moves to a smaller index, and each delayed part moves to an earlier time, so
        // the walk ends.
        while (true) {
            const TimelineEvent& e = events_[i];
            const TraceNetlist::Part& part = recorder_.netlist().part(e.component);
            if (e.kind == EventKind::EdgeChange) {
                path.steps.push_back({PathStep::Kind::Published, e.component, e.time, e.time});
                path.origin = PathOrigin::Edge;
                path.originTime = e.time;
                return;
            }
            // A delayed part's change was caused by what it read when booked, not by what happened
            // at the change. A change at 107 with a delay of 2 was booked at 105, and the search
            // goes on among the events of 105.
            if (part.delayNs > 0) {
                const std::int32_t booked = timeAdd(e.time, -part.delayNs);
                path.steps.push_back({PathStep::Kind::Evaluated, e.component, booked, e.time});
                traceBooking(e.component, booked, path);
                return;
            }
            path.steps.push_back({PathStep::Kind::Combinational, e.component, e.time, e.time});
            // Without a delay the cause lies in the same nanosecond and before this change, so the
            // search stops short of index i. Looking further could pick a later change, or this
            // one again.
            const auto lo = rangeAt(e.time).first;
            const std::size_t source = lastSourceChange(e.component, lo, i);
            if (source == kNone) {
                rootAt(e.time, path);
                return;
            }
            i = source;
        }
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // The events at time t: [lo, hi).
    std::pair<std::size_t, std::size_t> rangeAt(std::int32_t t) const {
        // Both searches rely on the events being in time order. The first compares through
        // timeDiff so that the order holds when the clock wraps; the second can test for equality
        // because earlier events are already behind lo.
        const auto lo = std::partition_point(events_.begin(), events_.end(),
                                             [t](const TimelineEvent& e) { return timeDiff(e.time, t) < 0; });
        const auto hi = std::partition_point(lo, events_.end(), [t](const TimelineEvent& e) { return e.time == t; });
        return {static_cast<std::size_t>(lo - events_.begin()), static_cast<std::size_t>(hi - events_.begin())};
    }

    // The last change in [lo, hi) of a slot that `reader` reads.
    std::size_t lastSourceChange(std::int32_t reader, std::size_t lo, std::size_t hi) const {
        // The test comes before the decrement, so hi is left out and lo included: 3 and 5 visit 4,
        // then 3. Scanning from the end makes the latest change win, and an empty range gives
        // kNone.
        for (std::size_t j = hi; j-- > lo;) {
            const TimelineEvent& e = events_[j];
            if (isChange(e) && recorder_.netlist().reads(reader, e.component, e.slot)) return j;
        }
        return kNone;
    }

    void traceSources(std::int32_t component, std::int32_t time, std::size_t lo, std::size_t hi, CriticalPath& path) {
        const std::size_t source = lastSourceChange(component, lo, hi);
        if (source == kNone) {
            rootAt(time, path);
            return;
        }
        traceChange(source, path);
    }

    // A change with no recorded cause: values set by the load, or something
    // the recording does not hold.
    void rootAt(std::int32_t t, CriticalPath& path) const {
        // The load counts as the origin only at the very first recorded time of a recording that
        // began with it.
        path.origin = recorder_.startedAtLoad() && t == recorder_.startTime() ? PathOrigin::Load
                                                                              : PathOrigin::Unrecorded;
        path.originTime = t;
    }

    const TimelineRecorder& recorder_;
    CycleInfo cycle_;
    std::vector<TimelineEvent> events_;
};

}  // namespace

std::optional<CriticalPath> criticalPath(const TimelineRecorder& recorder, std::size_t index) {
    if (index >= recorder.cycleCount()) return std::nullopt;
    const CycleInfo cycle = recorder.cycle(index);
    // A cycle still under way has no edge to measure against.
    if (!cycle.closed()) return std::nullopt;

    CriticalPath path;
    path.cycle = cycle.number;
    path.start = cycle.start;
    path.edge = cycle.edge;
    path.warning = cycle.warning;

    ChainBuilder chain(recorder, cycle);
    std::optional<PendingEntry> last;
    if (cycle.warning) {
        // The event due last among those still pending at the edge.
        for (const PendingEntry& e : recorder.pendingAt(timeAdd(cycle.edge, -1))) {
            // Among entries due at the same time the one booked later wins, and among full ties
            // the last one listed.
            if (!last || timeDiff(e.due, last->due) > 0 ||
                (e.due == last->due && timeDiff(e.bookedAt, last->bookedAt) >= 0))
                last = e;
        }
    }
    if (last) {
        // The settling nanosecond itself is counted, hence the + 1: a start of 100 and a due time
        // of 111 give 12, although the edge may have come at 110.
        path.settleNs = timeDiff(last->due, cycle.start) + 1;
        path.steps.push_back({PathStep::Kind::Pending, last->component, last->bookedAt, last->due});
        chain.traceBooking(last->component, last->bookedAt, path);
    } else {
        const auto& events = chain.events();
        // Takes the last evaluation whether or not it changed a value. When there is none the path
        // keeps its default origin and settle time and has no steps, yet it is still returned and
        // so counts as a cycle in the summary.
        const auto it = std::find_if(events.rbegin(), events.rend(),
                                     [](const TimelineEvent& e) { return e.kind == EventKind::Evaluation; });
        if (it != events.rend()) {
            const TimelineEvent& e = *it;
            const std::int32_t booked = timeAdd(e.time, -recorder.netlist().part(e.component).delayNs);
            path.settleNs = timeDiff(e.time, cycle.start) + 1;
            path.steps.push_back({PathStep::Kind::Evaluated, e.component, booked, e.time});
            chain.traceBooking(e.component, booked, path);
        }
    }
    // Steps were added from the end of the chain backwards; callers get them with the origin
    // first.
    std::reverse(path.steps.begin(), path.steps.end());
    return path;
}

const char* originName(PathOrigin origin) {
    switch (origin) {
        case PathOrigin::None: return "none";
        case PathOrigin::Edge: return "edge";
        case PathOrigin::Load: return "load";
        case PathOrigin::EarlierCycle: return "earlier cycle";
        case PathOrigin::Unrecorded: return "unrecorded";
    }
    return "none";
}

const char* stepKindName(PathStep::Kind kind) {
    switch (kind) {
        case PathStep::Kind::Published: return "published";
        case PathStep::Kind::Combinational: return "combinational";
        case PathStep::Kind::Evaluated: return "evaluated";
        case PathStep::Kind::Pending: return "pending";
    }
    return "evaluated";
}

// Gives text such as "edge 100: A > B 100..102 > C 102..105 pending". Published and combinational
// steps take no time, so only their names appear.
std::string describeChain(const CriticalPath& path, const TraceNetlist& netlist) {
    std::string text;
    switch (path.origin) {
        case PathOrigin::None: return "no delayed evaluation";
        case PathOrigin::Edge: text = "edge " + std::to_string(path.originTime) + ": "; break;
        case PathOrigin::Load: text = "load " + std::to_string(path.originTime) + ": "; break;
        case PathOrigin::EarlierCycle: text = "booked before the cycle: "; break;
        case PathOrigin::Unrecorded: text = "cause not recorded: "; break;
    }
    bool first = true;
    for (const PathStep& step : path.steps) {
        if (!first) text += " > ";
        first = false;
        text += netlist.part(step.component).name;
        if (step.kind == PathStep::Kind::Evaluated || step.kind == PathStep::Kind::Pending) {
            text += ' ' + std::to_string(step.from) + ".." + std::to_string(step.to);
            if (step.kind == PathStep::Kind::Pending) text += " pending";
        }
    }
    return text;
}

// The totals and the histogram cover each path added, including those later dropped from the list.
// They are updated first because the path is moved into the list afterwards.
void CriticalPathSummary::add(CriticalPath path) {
    ++cycles_;
    slowestNs_ = std::max(slowestNs_, path.settleNs);
    if (path.longerThanPeriod()) ++longerThanPeriod_;
    ++histogram_[path.settleNs];
    kept_.push_back(std::move(path));
    if (kept_.size() > listLimit_) {
        // Drop the quickest, the latest among equally quick ones.
        const auto quickest = std::min_element(kept_.begin(), kept_.end(), [](const CriticalPath& a, const CriticalPath& b) {
            // Of equally quick paths the higher cycle number compares as smaller and is dropped.
            // With a limit of 2 and settle times 8, 5 and 5 for cycles 1, 2 and 3, cycle 3 goes
            // although it was just added.
            return a.settleNs != b.settleNs ? a.settleNs < b.settleNs : a.cycle > b.cycle;
        });
        kept_.erase(quickest);
    }
}

void CriticalPathSummary::clear() {
    cycles_ = 0;
    slowestNs_ = 0;
    longerThanPeriod_ = 0;
    histogram_.clear();
    kept_.clear();
}

void CriticalPathCollector::onLoad(const Processor&) {
    summary_.clear();
    lastAdded_ = 0;
}

void CriticalPathCollector::onRestore(const Processor& p) {
    // A step back within the cycle under way undoes no edge.
    if (lastAdded_ <= p.cyclesSinceLoad()) return;
    // Dropped paths can't be subtracted from the totals, so everything is counted again from the
    // recorder, up to the first cycle without an edge. From then on the totals cover only the
    // cycles it still held, plus those added later.
    summary_.clear();
    lastAdded_ = 0;
    for (std::size_t i = 0; i < recorder_.cycleCount() && recorder_.cycle(i).closed(); ++i) {
        if (std::optional<CriticalPath> path = criticalPath(recorder_, i)) {
            lastAdded_ = path->cycle;
            summary_.add(std::move(*path));
        }
    }
}

void CriticalPathCollector::onClockEdge(const Processor&, std::int32_t, bool) {
    // With no cycles, the index of the newest one below would wrap around. A newest cycle that is
    // not closed yields no path, and nothing is added.
    if (recorder_.cycleCount() == 0) return;
    if (std::optional<CriticalPath> path = criticalPath(recorder_, recorder_.cycleCount() - 1)) {
        lastAdded_ = path->cycle;
        summary_.add(std::move(*path));
    }
}

// Sorts a copy by cycle number, leaving the kept list as it is.
std::vector<CriticalPath> CriticalPathSummary::listed() const {
    std::vector<CriticalPath> list = kept_;
    std::sort(list.begin(), list.end(), [](const CriticalPath& a, const CriticalPath& b) { return a.cycle < b.cycle; });
    return list;
}

}  // namespace velatrix::trace
