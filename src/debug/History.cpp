#include "debug/History.h"

namespace velatrix {

History::History(std::uint64_t intervalCycles, std::uint64_t depthCycles)
    : interval_(intervalCycles == 0 ? 1 : intervalCycles), depth_(depthCycles) {}

void History::snapshot(const Processor& p) {
    // The buffers of the last snapshot dropped are filled again: on a long
    // run nothing is allocated.
    Snapshot s = std::move(spare_);
    spare_ = Snapshot{};
    s.cycle = cycle_;
    p.saveState(s.state);
    snapshots_.push_back(std::move(s));
    // Keep the snapshots the depth needs: the oldest one at or before
    // cycle_ - depth_.
    while (snapshots_.size() > 1 && cycle_ >= depth_ && snapshots_[1].cycle <= cycle_ - depth_) {
        spare_ = std::move(snapshots_.front());
        snapshots_.pop_front();
    }
    const Snapshot& oldest = snapshots_.front();
    while (firstEdge_ < oldest.cycle && !edges_.empty()) {
        edges_.pop_front();
        ++firstEdge_;
    }
    while (!periodChanges_.empty() && periodChanges_.front().timeNs < oldest.state.timeNs) periodChanges_.pop_front();
}

void History::start(const Processor& p) {
    snapshots_.clear();
    edges_.clear();
    periodChanges_.clear();
    cycle_ = p.cyclesSinceLoad();
    firstEdge_ = cycle_;
    // The start counts as the edge of cycle cycle_ (the load, or the edge the
    // history was attached at); a part-way cycle started phase ns before.
    edges_.push_back(p.timeNs - p.phase());
    loaded_ = true;
    snapshot(p);
}

void History::onLoad(const Processor& p) { start(p); }

void History::onClockEdge(const Processor& p, std::int32_t t, bool) {
    if (!loaded_) {
        // Attached after the load: the history starts right after this edge.
        start(p);
        return;
    }
    cycle_ = p.cyclesSinceLoad();
    edges_.push_back(t);
    if (cycle_ % interval_ == 0) snapshot(p);
}

void History::notePeriodChange(const Processor& p) {
    if (!loaded_) return;
    periodChanges_.push_back({p.timeNs, p.nextClockPeriod()});
}

bool History::canStepBack(const Processor& p) const {
    if (!loaded_ || snapshots_.empty()) return false;
    return cycle_ > snapshots_.front().cycle || p.phase() > 0 || p.timeNs != snapshots_.front().state.timeNs;
}

bool History::goTo(Processor& p, std::uint64_t targetCycle, std::int32_t target) {
    if (snapshots_.empty() || targetCycle < snapshots_.front().cycle) return false;
    std::size_t k = snapshots_.size() - 1;
    while (snapshots_[k].cycle > targetCycle) --k;
    const Snapshot& from = snapshots_[k];
    if (!p.restoreState(from.state)) return false;

    Observer* observer = p.observer();
    const HostServices host = p.hostServices();
    p.setObserver(nullptr);
    p.setHostServices({});
    // Forward again, setting the period where it was set, up to the target.
    // A change at the target time itself stays: it was made there.
    for (const PeriodChange& change : periodChanges_) {
        if (change.timeNs < p.timeNs) continue;
        if (change.timeNs > target) break;
        p.runNanoseconds(change.timeNs - p.timeNs, 0);
        p.setClockPeriod(change.ns);
    }
    p.runNanoseconds(target - p.timeNs, 0);
    p.setHostServices(host);
    p.setObserver(observer);

    // Forget what lies ahead of the new present.
    cycle_ = p.cyclesSinceLoad();
    while (snapshots_.size() > 1 && snapshots_.back().cycle > cycle_) snapshots_.pop_back();
    while (edges_.size() > cycle_ - firstEdge_ + 1) edges_.pop_back();
    while (!periodChanges_.empty() && periodChanges_.back().timeNs > target) periodChanges_.pop_back();
    if (observer != nullptr) observer->onRestore(p);
    return true;
}

bool History::stepBackCycles(Processor& p, std::uint64_t n) {
    if (n == 0 || !canStepBack(p)) return false;
    // Part-way through a cycle, its start is the first step back.
    const std::uint64_t back = p.phase() > 0 ? n - 1 : n;
    if (back > cycle_) return false;
    const std::uint64_t k = cycle_ - back;
    if (k < firstEdge_) return false;
    return goTo(p, k, edgeTime(k));
}

bool History::stepBackNanosecond(Processor& p) {
    if (!canStepBack(p)) return false;
    if (p.phase() > 0) return goTo(p, cycle_, p.timeNs - 1);
    if (cycle_ == 0 || cycle_ - 1 < firstEdge_) return false;
    // Back into the previous cycle: its last nanosecond but one.
    return goTo(p, cycle_ - 1, p.timeNs - 1);
}

}  // namespace velatrix
