#pragma once
// Observer: the one seam through which views watch a run (pipeline chart,
// timeline, waveform dump, breakpoints, step back). Every view reads the
// netlist's own signals here; there is no second model of the processor.
//
// Times are the simulated clock (Processor::timeNs). Nanosecond t is the
// settle that runs while the clock reads t; the clock then advances to t + 1.
// The clock edge that ends a cycle happens at the time its last nanosecond
// advanced to, which is also the time of the next cycle's first settle.
//
// Order of the calls within one nanosecond t:
//   onNanosecondStart(t)
//   for each step that did something, in the order the steps ran:
//     onEvaluate, then onOutputChange per changed slot, then onBooking
//   onNanosecondEnd(t)           (timeNs is now t + 1)
// and at the end of a cycle:
//   onOutputChange per slot a register published (time = edge time)
//   onClockEdge(edge time, warning)
// and after a step back or a restore (History, Session), once, when the
// machine stands at its new present:
//   onRestore(processor)          every observer brings its own state back to
//                                 Processor::cyclesSinceLoad() and timeNs
//
// Attach with Processor::setObserver; ObserverList fans out to several. With
// none attached the run loop pays one predictable branch per step.
//
// An observer that reads only whole moments (loads, nanosecond ends, clock
// edges, restores) says so with watchesSteps() false: it is then never
// called per step (onEvaluate, onOutputChange, onBooking), and a run whose
// observers all say so runs the settle at the speed of no observer. The
// answer is asked for at the start of each run and when an ObserverList
// takes an observer in, so it must not change while attached. In the same
// way an observer with nothing to do at nanosecond starts and ends says
// watchesNanoseconds() false, and a list of such costs no call there. One
// that needs neither (loads, clock edges and restores only) derives from
// MomentObserver, which says both.

#include <cstdint>
#include <vector>

namespace velatrix {

class Processor;

class Observer {
public:
    virtual ~Observer() = default;

    // A program was loaded: components cleared and reset, memories filled,
    // the event table empty, time 0.
    virtual void onLoad(const Processor&) {}
    virtual void onNanosecondStart(const Processor&, std::int32_t /*t*/) {}
    // A delayed component evaluated for its event due at t.
    virtual void onEvaluate(std::int32_t /*componentId*/, std::int32_t /*t*/) {}
    // An output slot took a new value, during the settle of t or at the edge
    // at time t.
    virtual void onOutputChange(std::int32_t /*componentId*/, int /*slot*/, std::int32_t /*value*/,
                                std::int32_t /*t*/) {}
    // An input change at t asked for an evaluation at `due`; taken is false
    // when the full table dropped it.
    virtual void onBooking(std::int32_t /*componentId*/, std::int32_t /*t*/, std::int32_t /*due*/,
                           bool /*taken*/) {}
    virtual void onNanosecondEnd(const Processor&, std::int32_t /*t*/) {}
    // The registers published at time t; warning: events were still pending.
    virtual void onClockEdge(const Processor&, std::int32_t /*t*/, bool /*warning*/) {}
    // The machine was put back to an earlier moment (a step back re-executes
    // with no observer attached, then calls this once on the whole list).
    virtual void onRestore(const Processor&) {}
    // false: onEvaluate, onOutputChange and onBooking do nothing here.
    virtual bool watchesSteps() const { return true; }
    // false: onNanosecondStart and onNanosecondEnd do nothing here.
    virtual bool watchesNanoseconds() const { return true; }
    // Where the per-step calls may go directly: this observer, or nullptr
    // when it watches no steps. A list with one watcher names that one.
    virtual Observer* stepWatcher() { return watchesSteps() ? this : nullptr; }
};

// An observer that reads whole moments only (the load, the clock edges, a
// restore): it is never called per step or per nanosecond, and costs a run
// nothing there.
class MomentObserver : public Observer {
public:
    bool watchesSteps() const final { return false; }
    bool watchesNanoseconds() const final { return false; }
};

// Fans every call out to several observers, in the order they were added.
class ObserverList final : public Observer {
public:
    void add(Observer* o) {
        if (o == nullptr) return;
        list_.push_back(o);
        if (o->watchesSteps()) steps_.push_back(o);
        if (o->watchesNanoseconds()) nanoseconds_.push_back(o);
    }
    void remove(Observer* o) {
        std::erase(list_, o);
        std::erase(steps_, o);
        std::erase(nanoseconds_, o);
    }
    bool empty() const { return list_.empty(); }
    bool watchesSteps() const override { return !steps_.empty(); }
    bool watchesNanoseconds() const override { return !nanoseconds_.empty(); }
    Observer* stepWatcher() override {
        if (steps_.empty()) return nullptr;
        return steps_.size() == 1 ? steps_.front()->stepWatcher() : this;
    }

    void onLoad(const Processor& p) override {
        for (Observer* o : list_) o->onLoad(p);
    }
    // The calls per nanosecond go only to the observers that watch them.
    void onNanosecondStart(const Processor& p, std::int32_t t) override {
        for (Observer* o : nanoseconds_) o->onNanosecondStart(p, t);
    }
    // The calls per step go only to the observers that watch steps.
    void onEvaluate(std::int32_t c, std::int32_t t) override {
        for (Observer* o : steps_) o->onEvaluate(c, t);
    }
    void onOutputChange(std::int32_t c, int slot, std::int32_t v, std::int32_t t) override {
        for (Observer* o : steps_) o->onOutputChange(c, slot, v, t);
    }
    void onBooking(std::int32_t c, std::int32_t t, std::int32_t due, bool taken) override {
        for (Observer* o : steps_) o->onBooking(c, t, due, taken);
    }
    void onNanosecondEnd(const Processor& p, std::int32_t t) override {
        for (Observer* o : nanoseconds_) o->onNanosecondEnd(p, t);
    }
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override {
        for (Observer* o : list_) o->onClockEdge(p, t, warning);
    }
    void onRestore(const Processor& p) override {
        for (Observer* o : list_) o->onRestore(p);
    }

private:
    std::vector<Observer*> list_;
    std::vector<Observer*> steps_;        // those of list_ that watch steps, in order
    std::vector<Observer*> nanoseconds_;  // those of list_ that watch nanoseconds, in order
};

}  // namespace velatrix
