#include "trace/History.h"

namespace velatrix {

History::History(std::uint64_t intervalCycles, std::uint64_t depthCycles)
    : interval_(intervalCycles == 0 ? 1 : intervalCycles), depth_(depthCycles) {}

void History::snapshot(const Processor& p) {
    Snapshot s;
    s.cycle = cycle_;
    // Saving reads the components' storage through their non-const accessor;
    // it changes nothing.
    const_cast<Processor&>(p).saveState(s.state);
    snapshots_.push_back(std::move(s));
    // Keep the snapshots the depth needs: the oldest one at or before
    // cycle_ - depth_.
    while (snapshots_.size() > 1 && cycle_ >= depth_ && snapshots_[1].cycle <= cycle_ - depth_) {
        snapshots_.pop_front();
    }
    while (firstLength_ < snapshots_.front().cycle && !lengths_.empty()) {
        lengths_.pop_front();
        ++firstLength_;
    }
}

void History::start(const Processor& p) {
    snapshots_.clear();
    lengths_.clear();
    cycle_ = p.cyclesExecuted();
    firstLength_ = cycle_;
    lastEdge_ = p.timeNs;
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
    ++cycle_;
    const auto length = static_cast<std::uint32_t>(t) - static_cast<std::uint32_t>(lastEdge_);
    lengths_.push_back(static_cast<std::uint8_t>(length > 255 ? 255 : length));
    lastEdge_ = t;
    if (cycle_ % interval_ == 0) snapshot(p);
}

bool History::canStepBack(const Processor& p) const {
    if (!loaded_ || snapshots_.empty()) return false;
    return cycle_ > snapshots_.front().cycle || p.phase() > 0 ||
           p.timeNs != snapshots_.front().state.timeNs;
}

bool History::goTo(Processor& p, std::uint64_t targetCycle, std::int32_t extraNs) {
    if (snapshots_.empty() || targetCycle < snapshots_.front().cycle) return false;
    std::size_t k = snapshots_.size() - 1;
    while (snapshots_[k].cycle > targetCycle) --k;
    const Snapshot& from = snapshots_[k];
    if (!p.restoreState(from.state)) return false;

    Observer* observer = p.observer();
    const HostServices host = p.hostServices();
    const std::int32_t period = p.nsPerCycle;
    p.setObserver(nullptr);
    p.setHostServices({});
    for (std::uint64_t c = from.cycle + 1; c <= targetCycle; ++c) {
        p.nsPerCycle = lengths_[static_cast<std::size_t>(c - 1 - firstLength_)];
        p.run(1, 0);
    }
    if (extraNs > 0) {
        // The part of the next cycle, at that cycle's own length.
        const std::uint64_t next = targetCycle + 1;
        if (next - 1 - firstLength_ < lengths_.size()) p.nsPerCycle = lengths_[static_cast<std::size_t>(next - 1 - firstLength_)];
        else p.nsPerCycle = period;
        p.runNanoseconds(extraNs, 0);
    }
    p.nsPerCycle = period;
    p.setHostServices(host);
    p.setObserver(observer);

    // Forget what lies ahead of the new present.
    cycle_ = targetCycle;
    while (snapshots_.size() > 1 && snapshots_.back().cycle > targetCycle) snapshots_.pop_back();
    while (lengths_.size() > targetCycle - firstLength_) lengths_.pop_back();
    lastEdge_ = p.timeNs - p.phase();
    return true;
}

bool History::stepBackCycles(Processor& p, std::uint64_t n) {
    if (n == 0 || !canStepBack(p)) return false;
    // Part-way through a cycle, its start is the first step back.
    const std::uint64_t back = p.phase() > 0 ? n - 1 : n;
    if (back > cycle_) return false;
    return goTo(p, cycle_ - back, 0);
}

bool History::stepBackNanosecond(Processor& p) {
    if (!canStepBack(p)) return false;
    if (p.phase() > 0) return goTo(p, cycle_, p.phase() - 1);
    if (cycle_ == 0) return false;
    // Back into the previous cycle: its last nanosecond but one.
    const std::uint8_t length = lengths_[static_cast<std::size_t>(cycle_ - 1 - firstLength_)];
    return goTo(p, cycle_ - 1, static_cast<std::int32_t>(length) - 1);
}

}  // namespace velatrix
