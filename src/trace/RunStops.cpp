/*
 * Decides at each clock edge whether the run should stop, by testing the watches and then the
 * program counter against the breakpoints. A watch is judged against the value it had at the
 * previous test, which sync can refresh without counting a hit. The first cause found fills in the
 * reason and its text, and the processor is then asked once to stop.
 */
#include "trace/RunStops.h"

#include <algorithm>

#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix {

void RunStops::clear() {
    breakpoints_.clear();
    watches_.clear();
    resetReason();
}

void RunStops::resetReason() {
    reason_ = Reason::None;
    description_.clear();
}

std::int32_t RunStops::valueOf(const Processor& p, const Watch& w) {
    if (w.kind == WatchKind::Register) {
        const auto& regs = registerFile(p).storage;
        // A register number outside 0..31 reads as 0 at every edge, so a Changes watch on it sees
        // no change.
        return (w.where >= 0 && w.where < 32) ? regs[static_cast<std::size_t>(w.where)] : 0;
    }
    return dataMemory(p).readWord(w.where);
}

std::string RunStops::nameOf(const Watch& w) {
    return w.kind == WatchKind::Register ? "%r" + std::to_string(w.where) : "word " + std::to_string(w.where);
}

void RunStops::sync(const Processor& p) {
    for (Watch& w : watches_) w.last = valueOf(p, w);
}

void RunStops::onClockEdge(const Processor& p, std::int32_t, bool) {
    // Watches first: a cycle that both changes a watched value and reaches a
    // breakpoint reports the change.
    bool stopped = false;
    for (Watch& w : watches_) {
        const std::int32_t now = valueOf(p, w);
        // The value condition fires on arrival, not while the value stays: for 5, the sequence 3,
        // 5, 5, 3, 5 hits twice.
        const bool hit = w.condition == Condition::Changes ? now != w.last : (now == w.value && w.last != w.value);
        const std::int32_t before = w.last;
        w.last = now;
        // The count comes before the test of stopped, so a later watch still records its hit when
        // an earlier one has claimed the stop. With hitCount 3, two hits pass and the third stops.
        if (!hit || ++w.hits < w.hitCount || stopped) continue;
        reason_ = Reason::Watch;
        description_ = "watch " + nameOf(w) + ": " + std::to_string(before) + " -> " + std::to_string(now);
        stopped = true;
    }
    if (!stopped && !breakpoints_.empty() && p.pcId >= 0) {
        const std::int32_t pc = p.component(p.pcId).out(0);
        if (std::find(breakpoints_.begin(), breakpoints_.end(), pc) != breakpoints_.end()) {
            reason_ = Reason::Breakpoint;
            description_ = "breakpoint at " + std::to_string(pc);
            stopped = true;
        }
    }
    if (stopped) p.requestStop();
}

}  // namespace velatrix
