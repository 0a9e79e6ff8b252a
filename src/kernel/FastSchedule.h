#pragma once
// FastSchedule: the generic schedule's steps, in the same order and with the
// same result, taken in a loop of its own (the default).
//   - A delayed component compares only the inputs whose source slot changed
//     since its last step (the schedule marks them as it wakes the readers of
//     each changed slot, from the feeds made when the netlist is built); a
//     zero-delay one, which books nothing, records its inputs without
//     comparing.
//   - The kinds whose evaluation is one of the inline forms
//     (Component::form: shifts and bit fields, multiplexers, latches) are
//     evaluated in the loop itself; the others through the plain function
//     their kind offers (Component::directCompute), without a virtual call.
//   - The components due each nanosecond come from a ring the fast steps
//     keep as they book (dueRing_), not from the table.
//   - The clock edge compares only the slots a latch can have written.
//   - A part that writes at the clock edge (Component::edgeInputs) takes the
//     generic Component::settleStep() in that loop.
// Everything here is made once from the netlist (build) and is the
// schedule's own; nothing of it is machine state (a restore calls wakeAll).

#include <array>
#include <cstdint>

#include "kernel/Component.h"
#include "kernel/EventManager.h"

namespace velatrix {

class Observer;
class Processor;

class FastSchedule {
public:
    explicit FastSchedule(Processor& p) : p_(p) {}

    // Made once the netlist is wired (Processor::findReaders).
    void build();
    // The next settle steps every component and compares every input, and
    // the due sets are made anew from the table: for whoever changed
    // outputs, memories or the event table from outside.
    void wakeAll();
    // The next settle steps the components of `set` too.
    void wake(std::uint64_t set) { wakeNext_ |= set; }

    // The settle of the nanosecond the clock reads; each step that did
    // something is told to `stepObserver` (nullptr: nobody watches steps).
    void settle(Observer* stepObserver);
    // Nanoseconds first..last of a cycle that nobody watches: the settles
    // and the clock, and nothing else (Processor::run sets the phase).
    void runUnwatched(std::int32_t first, std::int32_t last);
    void clockEdge(Observer* stepObserver);

    // The cycle-level path (kernel/CycleLevel.h) settled the cycle under way:
    // every component has seen its final inputs, so nobody is owed a step,
    // and its edge (clockEdge) only publishes: it leaves the wakes owed
    // (edgeWakesOwed_) to the next settle by the nanosecond, if one comes
    // before the next cycle settled at once (which needs none). Nobody
    // watches steps then.
    void settledAtOnce();

    // What the delayed steps need besides the component: the table, the ring
    // of due sets (dueRing_) and the time.
    struct Booker {
        EventManager& events;
        std::uint64_t* dueRing;
        std::int32_t t;
    };
    // The ring of due sets (see dueRing_).
    static constexpr int kDueSlots = 64;
    static std::size_t dueSlot(std::int32_t time) {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(time) % kDueSlots);
    }

private:
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    static constexpr int kSlots = Component::kSlots;
    // Components with at most this many inputs compare them all.
    static constexpr int kComparedInputs = 1;

    // Which inputs of a reader read an output slot, and the reader's marks
    // of stale inputs.
    struct Feed {
        std::uint32_t* stale = nullptr;
        std::uint32_t inputs = 0;
    };
    // Who must step after output slot k of component j changed in a settle:
    // Processor::readersOf(j, k) split into the readers after j (this pass)
    // and the others, j itself among them (the next pass); and the feeds that
    // mark the delayed readers' inputs reading the slot as stale.
    struct SlotFanout {
        std::uint64_t above = 0, below = 0;
        const Feed* firstFeed = nullptr;
        const Feed* endFeed = nullptr;
        void markInputs() const {
            for (const Feed* f = firstFeed; f != endFeed; ++f) *f->stale |= f->inputs;
        }
    };
    // How each component's step is taken: by its delay, with the kind's
    // plain compute function, or written out for the forms that allow it
    // (Component::form).
    enum class StepWay : std::uint8_t { Call, CallEveryPass, CallUnconsumed, Shift, Select, Latch, LatchEveryPass, Settle };

    // due: the components with an event due now (all of them in `pass`);
    // the steps taken. It reads nothing of the Processor but the table.
    template <bool Observed>
    std::uint64_t settleFast(const Booker& booker, std::uint64_t pass, std::uint64_t due, Observer* stepObserver);
    // The components with an event due at t, from dueRing_ when it holds
    // (emptying its slot: they are all stepped now and consume their events).
    std::uint64_t takeDue(std::int32_t t);
    void makeDueRing();
    void payEdgeWakes();
    void publishEdge();

    Processor& p_;
    // Components to step in the first pass of the next settle.
    std::uint64_t wakeNext_ = 0;
    bool edgeWakesOwed_ = false;
    // The cycle under way was settled at once (settledAtOnce).
    bool atOnce_ = false;
    // The due sets kept as a ring: slot dueSlot(T) holds the components
    // with an event due at T, for T in the next kDueSlots nanoseconds. The
    // fast steps add what they book, and each fast settle takes its slot and
    // empties it. wakeAll, or any change of the table other than by the fast
    // steps (EventManager::edits() moved on from ringEdits_), makes it anew
    // from the table. Read only while dueRingValid_: no delay reaches
    // kDueSlots and, when it was made, every pending entry fell in the
    // window.
    std::array<std::uint64_t, kDueSlots> dueRing_{};
    bool dueRingValid_ = false;
    std::uint64_t ringEdits_ = 0;
    std::int32_t longestDelay_ = 0;
    std::array<Feed, kMaxComponents * kSlots> feeds_{};
    std::array<std::array<SlotFanout, kSlots>, kMaxComponents> fanout_{};
    // Per component, bit i set: input i may differ from what the component
    // last saw (the schedule marks it as it wakes the readers of a changed
    // slot; wakeAll marks all).
    std::array<std::uint32_t, kMaxComponents> stale_{};
    // Per component, the inputs compared on every step: all of them for a
    // zero-delay component or one with at most kComparedInputs inputs; else
    // those that read its own outputs and cells that are neither another
    // component's output nor a constant.
    std::array<std::uint32_t, kMaxComponents> alwaysStale_{};
    // The clocked components, in id order: the only ones a clock edge moves.
    std::array<Component*, kMaxComponents> clocked_{};
    int clockedCount_ = 0;
    // The slots 0..edgeWidth - 1 are the only ones compute() writes of
    // nextOutputs (all of them but for a latch), so after one edge that
    // published every slot the others stay equal. wholeEdgeDue_[i] asks
    // clocked_[i] for that edge: set by wakeAll, for whoever may have
    // written the slots from outside.
    static int edgeWidth(const Component& c) {
        return c.form.op == InlineForm::Op::Latch ? c.inputCount : kSlots;
    }
    std::array<bool, kMaxComponents> wholeEdgeDue_{};
    // Per component, the output slots somebody reads (Processor::readSlots):
    // the only changes worth following.
    std::array<std::uint32_t, kMaxComponents> readMask_{};
    // Plain pointers to the components, in table order, for the settle loop.
    std::array<Component*, kMaxComponents> table_{};
    std::array<StepWay, kMaxComponents> stepWay_{};
    // Per component, its kind's compute() as a plain function
    // (Component::directCompute).
    std::array<Component::ComputeFn, kMaxComponents> compute_{};
};

}  // namespace velatrix
