/*
 * Checks the watches and breakpoints at each clock edge and asks the processor to stop when one is
 * met, keeping the reason and a text for the caller. The watches, their hit cycles and their value
 * logs are three vectors sharing one index, so whatever adds, replaces or clears one must do the
 * same to the others. An edge adds to the logs, and a restore cuts them back to the cycle returned
 * to.
 */
#include "debug/RunStops.h"

#include <algorithm>

#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix {

void RunStops::clear() {
    breakpoints_.clear();
    watches_.clear();
    hitCycles_.clear();
    valueLogs_.clear();
    resetReason();
}

void RunStops::addWatch(const Watch& w) {
    watches_.push_back(w);
    hitCycles_.emplace_back();
    // With no processor at hand, the log takes the caller's last value as its base from cycle 0;
    // sync or a load replaces it with the machine's value.
    valueLogs_.push_back({w.last, 0, 0, {}});
}

void RunStops::addWatch(const Watch& w, const Processor& p) {
    addWatch(w);
    startLog(p, watches_.size() - 1);
}

void RunStops::setWatches(const std::vector<Watch>& watches, const Processor& p) {
    watches_ = watches;
    // Hits passed in with the watches have no cycles recorded here, so a step back never takes
    // them away.
    hitCycles_.assign(watches_.size(), {});
    valueLogs_.assign(watches_.size(), {});
    sync(p);
}

void RunStops::onLoad(const Processor& p) {
    for (Watch& w : watches_) w.hits = 0;
    for (auto& cycles : hitCycles_) cycles.clear();
    resetReason();
    sync(p);
}

void RunStops::onRestore(const Processor& p) {
    const std::uint64_t now = p.cyclesSinceLoad();
    for (std::size_t i = 0; i < watches_.size(); ++i) {
        std::deque<std::uint64_t>& cycles = hitCycles_[i];
        Watch& w = watches_[i];
        // Each recorded cycle stands for one hit, so both go together. Hits whose cycles were
        // trimmed for age stay counted.
        while (!cycles.empty() && cycles.back() > now) {
            cycles.pop_back();
            --w.hits;
        }
        ValueLog& log = valueLogs_[i];
        if (now < log.baseCycle || p.timeNs < log.baseTime) {
            // Before the log begins (the watch was set later): the machine's
            // own value there.
            startLog(p, i);
            continue;
        }
        while (!log.changes.empty() && log.changes.back().cycle > now) log.changes.pop_back();
        // With base 5 and changes to 7 at cycle 10 and to 9 at cycle 14, a return to cycle 12
        // leaves 7.
        w.last = log.changes.empty() ? log.base : log.changes.back().value;
    }
    syncPc(p);
    resetReason();
}

void RunStops::resetReason() {
    reason_ = Reason::None;
    description_.clear();
}

std::int32_t RunStops::valueOf(const Processor& p, const Watch& w) {
    if (w.kind == WatchKind::Register) {
        const auto& regs = registerFile(p).storage;
        return (w.where >= 0 && w.where < 32) ? regs[static_cast<std::size_t>(w.where)] : 0;
    }
    return dataMemory(p).readWord(w.where);
}

std::string RunStops::nameOf(const Watch& w) {
    return w.kind == WatchKind::Register ? "%r" + std::to_string(w.where) : "word " + std::to_string(w.where);
}

void RunStops::startLog(const Processor& p, std::size_t i) {
    watches_[i].last = valueOf(p, watches_[i]);
    valueLogs_[i] = {watches_[i].last, p.cyclesSinceLoad(), p.timeNs, {}};
}

void RunStops::sync(const Processor& p) {
    for (std::size_t i = 0; i < watches_.size(); ++i) startLog(p, i);
    syncPc(p);
}

void RunStops::syncPc(const Processor& p) { lastPc_ = p.pcId >= 0 ? p.component(p.pcId).out(0) : -1; }

void RunStops::onClockEdge(const Processor& p, std::int32_t t, bool) {
    // Watches first: a cycle that both changes a watched value and reaches a
    // breakpoint reports the change.
    bool stopped = false;
    for (Watch& w : watches_) {
        const std::int32_t now = valueOf(p, w);
        // Equals hits on arrival only: waiting for 7, a step from 5 to 7 hits, and staying at 7
        // does not.
        const bool hit = w.condition == Condition::Changes ? now != w.last : (now == w.value && w.last != w.value);
        const std::int32_t before = w.last;
        w.last = now;
        if (now != before) {
            ValueLog& log = valueLogs_[static_cast<std::size_t>(&w - watches_.data())];
            const std::uint64_t cycle = p.cyclesSinceLoad();
            log.changes.push_back({cycle, t, now});
            // Changes past the horizon fold into the base. With a horizon of 100 at cycle 250, one
            // from cycle 149 becomes the base and one from 150 stays. The entry just pushed ends
            // the loop before the deque is empty.
            while (log.changes.front().cycle + rewindCycles_ < cycle) {
                log.base = log.changes.front().value;
                log.baseCycle = log.changes.front().cycle;
                log.baseTime = log.changes.front().time;
                log.changes.pop_front();
            }
        }
        if (!hit) continue;
        auto& cycles = hitCycles_[static_cast<std::size_t>(&w - watches_.data())];
        cycles.push_back(p.cyclesSinceLoad());
        while (cycles.front() + rewindCycles_ < cycles.back()) cycles.pop_front();
        // The increment comes first, so a hit counts even when an earlier watch has already
        // stopped the run. With a hit count of 3, the third hit and each later one can stop.
        if (++w.hits < w.hitCount || stopped) continue;
        reason_ = Reason::Watch;
        description_ = "watch " + nameOf(w) + ": " + std::to_string(before) + " -> " + std::to_string(now);
        stopped = true;
    }
    if (p.pcId >= 0) {
        const std::int32_t pc = p.component(p.pcId).out(0);
        const bool arrived = pc != lastPc_;
        // Updated even when a watch has stopped the run, so a breakpoint at this same address does
        // not fire on continuing until the PC leaves and returns.
        lastPc_ = pc;
        if (!stopped && arrived && std::find(breakpoints_.begin(), breakpoints_.end(), pc) != breakpoints_.end()) {
            reason_ = Reason::Breakpoint;
            description_ = "breakpoint at " + std::to_string(pc);
            stopped = true;
        }
    }
    if (stopped) p.requestStop();
}

}  // namespace velatrix
