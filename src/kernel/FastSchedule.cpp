#include "kernel/FastSchedule.h"

#include <vector>

#include "kernel/Processor.h"
#include "kernel/StepReport.h"

namespace velatrix {
using namespace step_flags;

static_assert(Processor::kMaxComponents <= 64, "wake sets are 64-bit masks");

namespace {
int lowestBit(std::uint64_t m) { return __builtin_ctzll(m); }

// What a register's edge tells the step observer: its changed slots. Out of
// the edge's loop, which runs mostly unobserved.
[[gnu::noinline]] void reportEdge(Observer& o, const Component& c, std::int32_t t) { reportStep(o, c, kComputed, t); }

// The steps of the fast scheduler: the very step Component::settleStep()
// takes (the same flags, bookings and values), comparing only the inputs
// marked stale, and for the inline forms with the evaluation written out.

// A zero-delay component computes on every step, so whether an input
// changed decides nothing (it books nothing, and no observer is told of it):
// its steps record every input (Component::seeAllInputs) and answer
// kComputed alone.

// Zero delay, one input.
[[gnu::always_inline]] inline std::uint32_t stepShift(Component& c) {
    const std::int32_t v = *c.inputs[0];
    c.seenInputs[0] = v;
    const std::int32_t out = c.form.shifted(v);
    c.changed = static_cast<std::uint32_t>(out != c.outputs[0]);
    c.outputs[0] = out;
    return kComputed;
}

// Zero delay, and none of its inputs is its own output: the inputs are
// recorded first and the selection read from the record.
[[gnu::always_inline]] inline std::uint32_t stepSelect(Component& c) {
    c.seeAllInputs();
    const std::int32_t out = c.selectBy([&c](int i) { return c.seenInputs[static_cast<std::size_t>(i)]; });
    c.changed = static_cast<std::uint32_t>(out != c.outputs[0]);
    c.outputs[0] = out;
    return kComputed;
}

[[gnu::always_inline]] inline void latch(Component& c) {
    c.changed = 0;
    c.latchInputs();
}

using Booker = FastSchedule::Booker;

// After an input change of a component with a positive delay: books its
// evaluation at t + delay (Component::bookAfterChange), and notes a booking
// taken in the ring.
[[gnu::always_inline]] inline std::uint32_t bookAfterChange(Component& c, const Booker& b) {
    const std::int32_t due = c.dueAfter(b.t);
    const EventManager::Booking booking = b.events.bookKnown(due, c.id);
    if (booking == EventManager::Booking::Taken) b.dueRing[FastSchedule::dueSlot(due)] |= std::uint64_t{1} << c.id;
    return Component::bookingFlags(booking);
}

// A positive delay: evaluates (`evaluate`) for its event due now; a change
// books one. `due`: whether the component had an event due at t when the
// settle began (no booking can add one at t during it).
// Compares the inputs marked stale, and leaves only those always compared
// marked; true when one differed.
[[gnu::always_inline]] inline bool compareStale(Component& c, std::uint32_t& stale, std::uint32_t always) {
    std::uint32_t marked = stale;
    stale = always;
    bool differed = false;
    for (; marked != 0; marked &= marked - 1) {
        const auto i = static_cast<std::size_t>(__builtin_ctz(marked));
        const std::int32_t v = *c.inputs[i];
        if (v != c.seenInputs[i]) {
            c.seenInputs[i] = v;
            differed = true;
        }
    }
    return differed;
}

template <typename Evaluate>
[[gnu::always_inline]] inline std::uint32_t stepDelayed(Component& c, std::uint32_t& stale, std::uint32_t always, const Booker& b, bool due,
                                                        Evaluate&& evaluate) {
    std::uint32_t flags = 0;
    if (due && b.events.consumeIfEarliestKnown(b.t, c.id)) {
        evaluate();
        flags = kComputed | kEvaluated;
    }
    if (!compareStale(c, stale, always)) return flags;
    return flags | bookAfterChange(c, b);
}

[[gnu::always_inline]] inline std::uint32_t stepLatch(Component& c, std::uint32_t& stale, std::uint32_t always, const Booker& b,
                                                      bool due) {
    return stepDelayed(c, stale, always, b, due, [&c] { latch(c); });
}

// Zero delay: captures on every step.
[[gnu::always_inline]] inline std::uint32_t stepLatchEveryPass(Component& c) {
    latch(c);
    c.seeAllInputs();
    return kComputed;
}

// A kind of its own, zero delay.
[[gnu::always_inline]] inline std::uint32_t stepCallEveryPass(Component& c, Component::ComputeFn compute) {
    c.changed = 0;
    compute(c);
    c.seeAllInputs();
    return kComputed;
}

// A kind of its own, a positive delay.
[[gnu::always_inline]] inline std::uint32_t stepCall(Component& c, Component::ComputeFn compute, std::uint32_t& stale,
                                                     std::uint32_t always, const Booker& b, bool due) {
    return stepDelayed(c, stale, always, b, due, [&c, compute] {
        c.changed = 0;
        compute(c);
    });
}

// A negative delay (never built): evaluates, without consuming, while its
// earliest event is due now.
std::uint32_t stepCallUnconsumed(Component& c, Component::ComputeFn compute, std::uint32_t& stale,
                                 std::uint32_t always, EventManager& events, std::int32_t t) {
    std::uint32_t flags = 0;
    std::int32_t due = 0;
    if (events.hasPending(c.id) && events.earliestFor(c.id, due) && due == t) {
        c.changed = 0;
        compute(c);
        flags = kComputed;
    }
    return compareStale(c, stale, always) ? flags | kInputsChanged : flags;
}
}  // namespace


void FastSchedule::build() {
    const int count = p_.componentCount;
    clockedCount_ = 0;
    // Which inputs of which reader read each output slot: [(j * kSlots + slot) * kMaxComponents + reader].
    std::vector<std::uint32_t> feedInputs(static_cast<std::size_t>(kMaxComponents) * kSlots * kMaxComponents);
    // Bit k: component k reads one of its own outputs.
    std::uint64_t readsOwn = 0;
    auto feedAt = [&feedInputs](std::size_t j, std::size_t slot, std::size_t reader) -> std::uint32_t& {
        return feedInputs[(j * kSlots + slot) * kMaxComponents + reader];
    };
    for (int k = 0; k < count; ++k) {
        Component& reader = p_.component(k);
        table_[static_cast<std::size_t>(k)] = &reader;
        compute_[static_cast<std::size_t>(k)] = reader.directCompute();
        readMask_[static_cast<std::size_t>(k)] = p_.readSlots(k);
        std::uint32_t& always = alwaysStale_[static_cast<std::size_t>(k)];
        always = 0;
        if (reader.clocked != 0) clocked_[static_cast<std::size_t>(clockedCount_++)] = &reader;
        // Marking costs about what comparing costs: a component with few
        // inputs compares them all on every step instead.
        // A zero-delay component records all its inputs on every step
        // instead (nothing but its seen inputs depends on the comparison).
        const bool follow = reader.inputCount > kComparedInputs && reader.delayNs != 0;
        if (!follow) always = reader.allInputs();
        for (int i = 0; i < reader.inputCount; ++i) {
            const std::int32_t* cell = reader.inputs[static_cast<std::size_t>(i)];
            std::int32_t j = 0;
            int slot = 0;
            if (p_.outputCell(cell, j, slot)) {
                // Its own output changes in the very step that compares
                // (after computing), too early for a mark: compared always.
                if (j == k) {
                    always |= std::uint32_t{1} << i;
                    readsOwn |= std::uint64_t{1} << k;
                } else if (follow) {
                    feedAt(static_cast<std::size_t>(j), static_cast<std::size_t>(slot), static_cast<std::size_t>(k)) |=
                        std::uint32_t{1} << i;
                }
            } else if (!p_.constantCell(cell)) {
                // A cell the schedule cannot follow: compared on every step.
                always |= std::uint32_t{1} << i;
            }
        }
    }
    longestDelay_ = 0;
    for (int k = 0; k < count; ++k) {
        const Component& c = p_.component(k);
        if (c.delayNs > longestDelay_) longestDelay_ = c.delayNs;
        StepWay way = c.delayNs == 0 ? StepWay::CallEveryPass : c.delayNs > 0 ? StepWay::Call : StepWay::CallUnconsumed;
        switch (c.form.op) {
            case InlineForm::Op::Custom: break;
            case InlineForm::Op::Shift:
                if (c.delayNs == 0 && c.inputCount == 1) way = StepWay::Shift;
                break;
            case InlineForm::Op::Select:
                if (c.delayNs == 0 && ((readsOwn >> k) & 1) == 0) way = StepWay::Select;
                break;
            case InlineForm::Op::Latch:
                if (c.delayNs > 0) way = StepWay::Latch;
                else if (c.delayNs == 0) way = StepWay::LatchEveryPass;
                break;
        }
        if (c.writesAtEdge()) way = StepWay::Settle;
        stepWay_[static_cast<std::size_t>(k)] = way;
    }
    std::uint16_t at = 0;
    fanout_ = {};
    for (int j = 0; j < count; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        // Readers after j step in the same pass, the others (j itself among
        // them) in the next.
        const std::uint64_t above = ~((std::uint64_t{2} << j) - 1);
        for (std::size_t k = 0; k < kSlots; ++k) {
            SlotFanout& f = fanout_[sj][k];
            const std::uint64_t readers = p_.readersOf(j, static_cast<int>(k));
            f.above = readers & above;
            f.below = readers & ~above;
            f.firstFeed = feeds_.data() + at;
            for (int r = 0; r < count; ++r) {
                const std::uint32_t bits = feedAt(sj, k, static_cast<std::size_t>(r));
                if (bits != 0) feeds_[at++] = {&stale_[static_cast<std::size_t>(r)], bits};
            }
            f.endFeed = feeds_.data() + at;
        }
    }
}

void FastSchedule::wakeAll() {
    wakeNext_ = Processor::allOf(p_.componentCount);
    edgeWakesOwed_ = false;  // everyone is woken
    for (int i = 0; i < p_.componentCount; ++i) stale_[static_cast<std::size_t>(i)] = p_.component(i).allInputs();
    wholeEdgeDue_.fill(true);
    makeDueRing();
}

void FastSchedule::makeDueRing() {
    // Exact while every pending entry falls in the next kDueSlots
    // nanoseconds and no booking can reach further.
    const EventManager& events = p_.events;
    dueRing_ = {};
    dueRingValid_ = longestDelay_ < kDueSlots;
    events.activeEntries().forEach([&](int i) {
        const PendingEvent& e = events.entries[static_cast<std::size_t>(i)];
        if (e.active != 1 || e.componentId < 0 || e.componentId >= p_.componentCount) return true;
        const std::uint32_t ahead = static_cast<std::uint32_t>(e.time) - static_cast<std::uint32_t>(p_.timeNs);
        if (ahead >= static_cast<std::uint32_t>(kDueSlots)) dueRingValid_ = false;
        dueRing_[dueSlot(e.time)] |= std::uint64_t{1} << e.componentId;
        return true;
    });
    ringEdits_ = events.edits();
}

[[gnu::always_inline]] inline std::uint64_t FastSchedule::takeDue(std::int32_t t) {
    if (p_.events.edits() != ringEdits_) makeDueRing();  // changed from outside
    if (!dueRingValid_) return p_.dueFromTable(t);
    std::uint64_t& slot = dueRing_[dueSlot(t)];
    const std::uint64_t due = slot;
    slot = 0;  // all of them are stepped now, and consume their events
    return due;
}

void FastSchedule::payEdgeWakes() {
    edgeWakesOwed_ = false;
    for (int i = 0; i < clockedCount_; ++i) {
        const Component& c = *clocked_[static_cast<std::size_t>(i)];
        const SlotFanout* slots = fanout_[static_cast<std::size_t>(c.id)].data();
        for (std::uint32_t m = c.changed & readMask_[static_cast<std::size_t>(c.id)]; m != 0; m &= m - 1) {
            const SlotFanout& f = slots[__builtin_ctz(m)];
            wakeNext_ |= f.above | f.below;
            f.markInputs();
        }
    }
}

void FastSchedule::settle(Observer* stepObserver) {
    if (edgeWakesOwed_) [[unlikely]]
        payEdgeWakes();
    // First pass: what the edge or a load woke, and every component with an
    // event due now.
    const std::uint64_t due = takeDue(p_.timeNs);
    const std::uint64_t pass = wakeNext_ | due;
    wakeNext_ = 0;
    const Booker booker{p_.events, dueRing_.data(), p_.timeNs};
    p_.stepsTaken += stepObserver != nullptr ? settleFast<true>(booker, pass, due, stepObserver)
                                             : settleFast<false>(booker, pass, due, nullptr);
}

void FastSchedule::runUnwatched(std::int32_t first, std::int32_t last) {
    // Nobody is told anything during these nanoseconds, so what is left is
    // the fast settles and the clock. Only an edge can leave wakes owed.
    if (edgeWakesOwed_) [[unlikely]]
        payEdgeWakes();
    std::uint64_t steps = 0;
    for (std::int32_t k = first; k <= last; ++k) {
        const std::int32_t t = p_.timeNs;
        const std::uint64_t due = takeDue(t);
        const std::uint64_t pass = wakeNext_ | due;
        wakeNext_ = 0;
        steps += settleFast<false>(Booker{p_.events, dueRing_.data(), t}, pass, due, nullptr);
        p_.timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + 1u);
    }
    p_.stepsTaken += steps;
}

template <bool Observed>
std::uint64_t FastSchedule::settleFast(const Booker& booker, std::uint64_t pass, std::uint64_t due,
                                       Observer* stepObserver) {
    const std::int32_t t = booker.t;
    // The tables are read at fixed offsets from `this`: no register of
    // their own.
    std::uint64_t steps = 0;
    while (pass != 0) {
        std::uint64_t nextPass = 0;
        while (pass != 0) {
            const int j = lowestBit(pass);
            pass &= pass - 1;  // j leaves; everything still set is above j
            Component& c = *table_[static_cast<std::size_t>(j)];
            std::uint32_t flags = 0;
            // Wakes the readers of one changed output slot.
            const auto wake = [&](const SlotFanout& f) {
                pass |= f.above;
                nextPass |= f.below;
                f.markInputs();
            };
            // Output slot 0 is the only one the inline selects and shifts write.
            const auto wakeSlot0 = [&] { wake(fanout_[static_cast<std::size_t>(j)][0]); };
            // Who must step after a kind of its own computed.
            const auto wakeChanged = [&] {
                if ((flags & kComputed) == 0) return;
                const SlotFanout* slots = fanout_[static_cast<std::size_t>(j)].data();
                for (std::uint32_t m = c.changed & readMask_[static_cast<std::size_t>(j)]; m != 0; m &= m - 1) wake(slots[__builtin_ctz(m)]);
            };
            switch (stepWay_[static_cast<std::size_t>(j)]) {
                case StepWay::Shift:
                    flags = stepShift(c);
                    if (c.changed != 0) wakeSlot0();
                    break;
                case StepWay::Select:
                    flags = stepSelect(c);
                    if (c.changed != 0) wakeSlot0();
                    break;
                // A latch captures into nextOutputs: its outputs move only at
                // the clock edge, so its steps wake nobody.
                case StepWay::Latch: flags = stepLatch(c, stale_[static_cast<std::size_t>(j)], alwaysStale_[static_cast<std::size_t>(j)], booker, ((due >> j) & 1) != 0); break;
                case StepWay::LatchEveryPass: flags = stepLatchEveryPass(c); break;
                case StepWay::Call:
                    flags = stepCall(c, compute_[static_cast<std::size_t>(j)], stale_[static_cast<std::size_t>(j)], alwaysStale_[static_cast<std::size_t>(j)], booker, ((due >> j) & 1) != 0);
                    wakeChanged();
                    break;
                case StepWay::CallEveryPass:
                    flags = stepCallEveryPass(c, compute_[static_cast<std::size_t>(j)]);
                    wakeChanged();
                    break;
                case StepWay::CallUnconsumed:
                    flags = stepCallUnconsumed(c, compute_[static_cast<std::size_t>(j)], stale_[static_cast<std::size_t>(j)], alwaysStale_[static_cast<std::size_t>(j)],
                                               booker.events, t);
                    wakeChanged();
                    break;
                case StepWay::Settle: {
                    // The generic step; its booking goes into the ring as
                    // the fast steps' do, so that the ring stays valid.
                    const bool ringInStep = booker.events.edits() == ringEdits_;
                    flags = c.settleStep();
                    if (ringInStep) {
                        if ((flags & kBooked) != 0) dueRing_[dueSlot(c.dueAfter(t))] |= std::uint64_t{1} << j;
                        ringEdits_ = booker.events.edits();
                    }
                    wakeChanged();
                    break;
                }
                default: __builtin_unreachable();  // build sets one of the above
            }
            ++steps;
            if constexpr (Observed) {
                // Most steps have nothing to tell: they changed no output
                // and neither evaluated for an event nor booked. The call
                // is written into the loop: a call per observed step and the
                // registers it saves cost about a sixth of what the
                // recorder adds.
                const bool changedSome = (flags & kComputed) != 0 && c.changed != 0;
                if (changedSome || (flags & (kEvaluated | kBooked | kBookingDropped)) != 0)
                    reportStep(*stepObserver, c, flags, t);
            }
        }
        pass = nextPass;
    }
    return steps;
}

void FastSchedule::clockEdge(Observer* stepObserver) {
    if (atOnce_) {
        atOnce_ = false;
        publishEdge();
        return;
    }
    // Only clocked components move at the edge; their changed slots wake
    // their readers for the next settle.
    for (int i = 0; i < clockedCount_; ++i) {
        Component& c = *clocked_[static_cast<std::size_t>(i)];
        if (c.clockEdgeOver(wholeEdgeDue_[static_cast<std::size_t>(i)] ? kSlots : edgeWidth(c)) == 0) continue;
        wholeEdgeDue_[static_cast<std::size_t>(i)] = false;
        const SlotFanout* slots = fanout_[static_cast<std::size_t>(c.id)].data();
        std::uint64_t readers = 0;
        for (std::uint32_t m = c.changed & readMask_[static_cast<std::size_t>(c.id)]; m != 0; m &= m - 1) {
            const SlotFanout& f = slots[__builtin_ctz(m)];
            readers |= f.above | f.below;
            f.markInputs();
        }
        wakeNext_ |= readers;
        if (stepObserver != nullptr) [[unlikely]]
            reportEdge(*stepObserver, c, p_.timeNs);
    }
    p_.stepsTaken += static_cast<std::uint64_t>(clockedCount_);
}

void FastSchedule::settledAtOnce() {
    wakeNext_ = 0;
    edgeWakesOwed_ = false;
    atOnce_ = true;
}

void FastSchedule::publishEdge() {
    for (int i = 0; i < clockedCount_; ++i) {
        Component& c = *clocked_[static_cast<std::size_t>(i)];
        if (c.clockEdgeOver(wholeEdgeDue_[static_cast<std::size_t>(i)] ? kSlots : edgeWidth(c)) != 0)
            wholeEdgeDue_[static_cast<std::size_t>(i)] = false;
    }
    edgeWakesOwed_ = true;
    p_.stepsTaken += static_cast<std::uint64_t>(clockedCount_);
}

}  // namespace velatrix
