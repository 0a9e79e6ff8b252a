#pragma once
// ObserverSlots: the session's observers in a fixed table, one slot each, in
// the order they hear every call of the seam. Filling or emptying a slot, or
// holding one back for a while (the recorder during a long run, see
// LongRunRecording), rebuilds the processor's list from the table alone, so
// no change can bring back an observer that is held back or reorder them.
//
// An empty slot is not in the list and costs a run nothing; with every slot
// empty the processor has no observer at all.

#include <array>
#include <cstddef>

#include "kernel/Observer.h"

namespace velatrix {

class Processor;

class ObserverSlots {
public:
    // In this order.
    enum class Slot : std::size_t {
        History,        // step back
        Chart,          // the pipeline chart
        UntilChart,     // the chart "until" reads when there is no chart
        Timeline,       // the timeline recorder
        CriticalPaths,  // reads the timeline recorder
        Stops,          // breakpoints and watches
        UntilStop,      // "until" (reads a chart)
        Datapath,       // the datapath watcher (reads a chart)
        Vcd,            // a value change dump as the run goes
        CacheTrace,     // every cache access as a line of text
        Statistics,     // the run statistics
        Completions,    // the order instructions complete in (a listener of the caller's)
        Count
    };

    explicit ObserverSlots(Processor& processor) : processor_(&processor) {}
    ~ObserverSlots();
    ObserverSlots(const ObserverSlots&) = delete;
    ObserverSlots& operator=(const ObserverSlots&) = delete;

    // Puts `observer` in `slot` (nullptr empties it) and attaches the list.
    void set(Slot slot, Observer* observer);
    Observer* at(Slot slot) const { return slots_[index(slot)]; }
    // true: the observer stays in its slot but hears nothing until released.
    void holdBack(Slot slot, bool held);
    bool heldBack(Slot slot) const { return held_[index(slot)]; }

    // Moves the list from the processor attached now to `processor` (a
    // session that built another machine).
    void rebind(Processor& processor);

    // The observers attached now, for calls on the whole list (a load).
    Observer& list() { return list_; }

private:
    static constexpr std::size_t kCount = static_cast<std::size_t>(Slot::Count);
    static constexpr std::size_t index(Slot slot) { return static_cast<std::size_t>(slot); }
    void attach();

    Processor* processor_;
    std::array<Observer*, kCount> slots_{};
    std::array<bool, kCount> held_{};
    ObserverList list_;
};

}  // namespace velatrix
