#include "kernel/Processor.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace velatrix {

using namespace step_flags;

static_assert(Processor::kMaxComponents <= 64, "wake sets are 64-bit masks");

namespace {
int lowestBit(std::uint64_t m) { return __builtin_ctzll(m); }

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

// What the delayed steps need besides the component: the table, the ring of
// due sets (Processor::dueRing_) and the time.
struct Booker {
    EventManager& events;
    std::uint64_t* dueRing;
    std::int32_t t;
};

// After an input change of a component with a positive delay: books its
// evaluation at t + delay (Component::bookAfterChange), and notes a booking
// taken in the ring.
[[gnu::always_inline]] inline std::uint32_t bookAfterChange(Component& c, const Booker& b) {
    const std::int32_t due = c.dueAfter(b.t);
    const EventManager::Booking booking = b.events.bookKnown(due, c.id);
    if (booking == EventManager::Booking::Taken) b.dueRing[Processor::dueSlot(due)] |= std::uint64_t{1} << c.id;
    return Component::bookingFlags(booking);
}

// A positive delay: evaluates (`evaluate`) for its event due now; a change
// books one. `due`: whether the component had an event due at t when the
// settle began (no booking can add one at t during it).
template <typename Evaluate>
[[gnu::always_inline]] inline std::uint32_t stepDelayed(Component& c, const Booker& b, bool due, Evaluate&& evaluate) {
    std::uint32_t flags = 0;
    if (due && b.events.consumeIfEarliestKnown(b.t, c.id)) {
        evaluate();
        flags = kComputed | kEvaluated;
    }
    if (!c.compareStaleInputs()) return flags;
    return flags | bookAfterChange(c, b);
}

[[gnu::always_inline]] inline std::uint32_t stepLatch(Component& c, const Booker& b, bool due) {
    return stepDelayed(c, b, due, [&c] { latch(c); });
}

// Zero delay: captures on every step.
[[gnu::always_inline]] inline std::uint32_t stepLatchEveryPass(Component& c) {
    latch(c);
    c.seeAllInputs();
    return kComputed;
}

// A kind of its own, zero delay.
[[gnu::always_inline]] inline std::uint32_t stepCallEveryPass(Component& c) {
    c.changed = 0;
    c.computeFn(c);
    c.seeAllInputs();
    return kComputed;
}

// A kind of its own, a positive delay.
[[gnu::always_inline]] inline std::uint32_t stepCall(Component& c, const Booker& b, bool due) {
    return stepDelayed(c, b, due, [&c] {
        c.changed = 0;
        c.computeFn(c);
    });
}

// A negative delay (never built): evaluates, without consuming, while its
// earliest event is due now.
std::uint32_t stepCallUnconsumed(Component& c, EventManager& events, std::int32_t t) {
    std::uint32_t flags = 0;
    std::int32_t due = 0;
    if (events.hasPending(c.id) && events.earliestFor(c.id, due) && due == t) {
        c.changed = 0;
        c.computeFn(c);
        flags = kComputed;
    }
    return c.compareStaleInputs() ? flags | kInputsChanged : flags;
}
}  // namespace

Processor::Processor(const NetlistBuilder& build) {
    build(*this);
    checkDesign();
    findReaders();  // wakes every component for the first settle
    nsPerCycle = kDefaultNsPerCycle;
    timeNs = 0;
}

bool Processor::outputCell(const std::int32_t* cell, std::int32_t& id, int& slot) const {
    const std::less<const std::int32_t*> before;  // a total order over unrelated cells too
    for (int j = 0; j < componentCount; ++j) {
        const auto& outs = component(j).outputs;
        if (!before(cell, outs.data()) && before(cell, outs.data() + outs.size())) {
            id = j;
            slot = static_cast<int>(cell - outs.data());
            return true;
        }
    }
    return false;
}

void Processor::findReaders() {
    // Bit r of readers[j][k]: component r reads output slot k of component j.
    std::array<std::array<std::uint64_t, Component::kSlots>, kMaxComponents> readers{};
    readMask_ = {};
    clockedCount_ = 0;
    edgeCount_ = 0;
    auto constantCell = [this](const std::int32_t* cell) {
        return cell == &Component::kUnwired || cell == &constOne || cell == &constTwo || cell == &constFour ||
               cell == &constFifteen || cell == &constZero;
    };
    // Which inputs of which reader read each output slot: [(j * kSlots + slot) * kMaxComponents + reader].
    std::vector<std::uint32_t> feedInputs(static_cast<std::size_t>(kMaxComponents) * Component::kSlots * kMaxComponents);
    // Bit k: component k reads one of its own outputs.
    std::uint64_t readsOwn = 0;
    auto feedAt = [&feedInputs](std::size_t j, std::size_t slot, std::size_t reader) -> std::uint32_t& {
        return feedInputs[(j * Component::kSlots + slot) * kMaxComponents + reader];
    };
    for (int k = 0; k < componentCount; ++k) {
        Component& reader = component(k);
        reader.alwaysStale = 0;
        if (reader.clocked != 0) clockedTable_[static_cast<std::size_t>(clockedCount_++)] = &reader;
        if (reader.writesAtEdge()) edgeTable_[static_cast<std::size_t>(edgeCount_++)] = &reader;
        // Marking costs about what comparing costs: a component with few
        // inputs compares them all on every step instead.
        // A zero-delay component records all its inputs on every step
        // instead (nothing but its seen inputs depends on the comparison).
        const bool follow = reader.inputCount > kComparedInputs && reader.delayNs != 0;
        if (!follow) reader.alwaysStale = reader.allInputs();
        for (int i = 0; i < reader.inputCount; ++i) {
            const std::int32_t* cell = reader.inputs[static_cast<std::size_t>(i)];
            std::int32_t j = 0;
            int slot = 0;
            if (outputCell(cell, j, slot)) {
                const auto sj = static_cast<std::size_t>(j);
                const auto ss = static_cast<std::size_t>(slot);
                readers[sj][ss] |= std::uint64_t{1} << k;
                readMask_[sj] |= std::uint32_t{1} << slot;
                // Its own output changes in the very step that compares
                // (after computing), too early for a mark: compared always.
                if (j == k) {
                    reader.alwaysStale |= std::uint32_t{1} << i;
                    readsOwn |= std::uint64_t{1} << k;
                }
                else if (follow) feedAt(sj, ss, static_cast<std::size_t>(k)) |= std::uint32_t{1} << i;
            } else if (!constantCell(cell)) {
                // A cell the scheduler cannot follow: compared on every step.
                reader.alwaysStale |= std::uint32_t{1} << i;
            }
        }
    }
    longestDelay_ = 0;
    for (int k = 0; k < componentCount; ++k) {
        const Component& c = component(k);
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
    for (int j = 0; j < componentCount; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        // Readers after j step in the same pass, the others (j itself among
        // them) in the next.
        const std::uint64_t above = ~((std::uint64_t{2} << j) - 1);
        for (std::size_t k = 0; k < Component::kSlots; ++k) {
            SlotFanout& f = fanout_[sj][k];
            f.above = readers[sj][k] & above;
            f.below = readers[sj][k] & ~above;
            f.firstFeed = feeds_.data() + at;
            for (int r = 0; r < componentCount; ++r) {
                const std::uint32_t bits = feedAt(sj, k, static_cast<std::size_t>(r));
                if (bits != 0) feeds_[at++] = {&component(r), bits};
            }
            f.endFeed = feeds_.data() + at;
        }
    }
    std::vector<int> order;
    cycleLevelObstacle_ = cycleLevelProof(order);
    if (cycleLevelObstacle_.empty()) cycleLevel_.build(*this, order);
    wakeAll();
}

void Processor::wakeAll() {
    wakeNext_ = componentCount >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << componentCount) - 1;
    cycleLevelReady_ = false;
    cycleLevel_.suspectStorage();
    cycleLevelBackoff_ = 0;
    cycleLevelPause_ = 0;
    edgeWakesOwed_ = false;  // everyone is woken
    for (int i = 0; i < componentCount; ++i) {
        Component& c = component(i);
        c.staleInputs = c.allInputs();
        c.wholeEdgeDue = true;
    }
    makeDueRing();
}

void Processor::makeDueRing() {
    // Exact while every pending entry falls in the next kDueSlots
    // nanoseconds and no booking can reach further.
    dueRing_ = {};
    dueRingValid_ = longestDelay_ < kDueSlots;
    events.activeEntries().forEach([&](int i) {
        const PendingEvent& e = events.entries[static_cast<std::size_t>(i)];
        if (e.active != 1 || e.componentId < 0 || e.componentId >= componentCount) return true;
        const std::uint32_t ahead = static_cast<std::uint32_t>(e.time) - static_cast<std::uint32_t>(timeNs);
        if (ahead >= static_cast<std::uint32_t>(kDueSlots)) dueRingValid_ = false;
        dueRing_[dueSlot(e.time)] |= std::uint64_t{1} << e.componentId;
        return true;
    });
    ringEdits_ = events.edits();
}

std::uint64_t Processor::dueFromTable(std::int32_t t) const {
    std::uint64_t due = 0;
    events.activeEntries().forEach([&](int i) {
        const PendingEvent& e = events.entries[static_cast<std::size_t>(i)];
        if (e.time == t && e.componentId >= 0 && e.componentId < componentCount)
            due |= std::uint64_t{1} << e.componentId;
        return true;
    });
    return due;
}

void Processor::setScheduler(Scheduler s) {
    scheduler_ = s;
    events.setLiteral(s == Scheduler::Reference);
    wakeAll();
}

Processor::~Processor() {
    // Components go in table order.
    for (auto& c : components) c.reset();
}

Component& Processor::add(std::unique_ptr<Component> component) {
    if (!component) throw std::logic_error("netlist: null component");
    if (componentCount >= kMaxComponents)
        throw std::logic_error("netlist: more than " + std::to_string(kMaxComponents) + " components");
    if (component->id != componentCount)
        throw std::logic_error("netlist: component \"" + component->name + "\" has id " +
                               std::to_string(component->id) + " at position " +
                               std::to_string(componentCount));
    component->eventTable = &events;
    component->now = &timeNs;
    component->enable = &constOne;
    auto& slot = components[static_cast<std::size_t>(componentCount)];
    slot = std::move(component);
    stepTable_[static_cast<std::size_t>(componentCount)] = slot.get();
    ++componentCount;
    return *slot;
}

std::uint32_t Processor::cyclesExecuted() const {
    const auto ns = static_cast<std::uint32_t>(timeNs);
    const auto period = static_cast<std::uint32_t>(nsPerCycle);
    return period == 0 ? 0 : ns / period;
}

inline void Processor::reportStep(const Component& c, std::uint32_t flags, std::int32_t t) {
    if ((flags & kEvaluated) != 0) stepObserver_->onEvaluate(c.id, t);
    if ((flags & kComputed) != 0) {
        for (std::uint32_t m = c.changedSlots(); m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            stepObserver_->onOutputChange(c.id, k, c.outputs[static_cast<std::size_t>(k)], t);
        }
    }
    if ((flags & (kBooked | kBookingDropped)) != 0) {
        const auto due = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(c.delayNs));
        stepObserver_->onBooking(c.id, t, due, (flags & kBooked) != 0);
    }
}

void Processor::report(const Component& c, std::uint32_t flags, std::int32_t t) { reportStep(c, flags, t); }

void Processor::settleReference() {
    const int count = componentCount;
    Component* const* table = stepTable_.data();
    const std::int32_t t = timeNs;
    bool active = true;
    while (active) {
        active = false;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t flags = table[i]->settleStep();
            if ((flags & (kInputsChanged | kEvaluated)) != 0) active = true;
            if (stepObserver_ != nullptr && flags != 0) [[unlikely]]
                report(*table[i], flags, t);
        }
        stepsTaken += static_cast<std::uint64_t>(count);
    }
}

[[gnu::always_inline]] inline std::uint64_t Processor::takeDueFast(std::int32_t t) {
    if (events.edits() != ringEdits_) makeDueRing();  // changed from outside
    if (!dueRingValid_) return dueFromTable(t);
    std::uint64_t& slot = dueRing_[dueSlot(t)];
    const std::uint64_t due = slot;
    slot = 0;  // all of them are stepped now, and consume their events
    return due;
}

void Processor::payEdgeWakes() {
    edgeWakesOwed_ = false;
    for (int i = 0; i < clockedCount_; ++i) {
        const Component& c = *clockedTable_[static_cast<std::size_t>(i)];
        const SlotFanout* slots = fanout_[static_cast<std::size_t>(c.id)].data();
        for (std::uint32_t m = c.changed & readMask_[static_cast<std::size_t>(c.id)]; m != 0; m &= m - 1) {
            const SlotFanout& f = slots[__builtin_ctz(m)];
            wakeNext_ |= f.above | f.below;
            f.markInputs();
        }
    }
}

void Processor::settle() {
    if (edgeWakesOwed_) [[unlikely]]
        payEdgeWakes();
    if (scheduler_ == Scheduler::Reference) {
        wakeNext_ = 0;
        settleReference();
        return;
    }
    const std::int32_t t = timeNs;
    // First pass: what the edge or a load woke, and every component with an
    // event due now.
    const std::uint64_t due = scheduler_ == Scheduler::Fast ? takeDueFast(t) : dueFromTable(t);
    const std::uint64_t pass = wakeNext_ | due;
    wakeNext_ = 0;
    if (scheduler_ == Scheduler::Generic) settleGeneric(pass);
    else if (stepObserver_ != nullptr) settleFast<true>(pass, due);
    else settleFast<false>(pass, due);
}

template <bool Observed>
void Processor::settleFast(std::uint64_t pass, std::uint64_t due) {
    const std::int32_t t = timeNs;
    const Booker booker{events, dueRing_.data(), t};
    // Locals, so that the calls below do not force them back to memory.
    Component* const* table = stepTable_.data();
    const std::uint32_t* readMask = readMask_.data();
    const StepWay* ways = stepWay_.data();
    std::uint64_t steps = 0;
    while (pass != 0) {
        std::uint64_t nextPass = 0;
        while (pass != 0) {
            const int j = lowestBit(pass);
            pass &= pass - 1;  // j leaves; everything still set is above j
            Component& c = *table[j];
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
                for (std::uint32_t m = c.changed & readMask[j]; m != 0; m &= m - 1) wake(slots[__builtin_ctz(m)]);
            };
            switch (ways[j]) {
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
                case StepWay::Latch: flags = stepLatch(c, booker, ((due >> j) & 1) != 0); break;
                case StepWay::LatchEveryPass: flags = stepLatchEveryPass(c); break;
                case StepWay::Call:
                    flags = stepCall(c, booker, ((due >> j) & 1) != 0);
                    wakeChanged();
                    break;
                case StepWay::CallEveryPass:
                    flags = stepCallEveryPass(c);
                    wakeChanged();
                    break;
                case StepWay::CallUnconsumed:
                    flags = stepCallUnconsumed(c, events, t);
                    wakeChanged();
                    break;
                case StepWay::Settle: {
                    // The generic step; its booking goes into the ring as
                    // the fast steps' do, so that the ring stays valid.
                    const bool ringInStep = events.edits() == ringEdits_;
                    flags = c.settleStep();
                    if (ringInStep) {
                        if ((flags & kBooked) != 0) dueRing_[dueSlot(c.dueAfter(t))] |= std::uint64_t{1} << j;
                        ringEdits_ = events.edits();
                    }
                    wakeChanged();
                    break;
                }
                default: __builtin_unreachable();  // findReaders sets one of the above
            }
            ++steps;
            if constexpr (Observed) {
                // Most steps have nothing to tell: they changed no output
                // and neither evaluated for an event nor booked.
                const bool changedSome = (flags & kComputed) != 0 && c.changed != 0;
                if (changedSome || (flags & (kEvaluated | kBooked | kBookingDropped)) != 0) reportStep(c, flags, t);
            }
        }
        pass = nextPass;
    }
    stepsTaken += steps;
}

void Processor::settleGeneric(std::uint64_t pass) {
    const std::int32_t t = timeNs;
    Component* const* table = stepTable_.data();
    Observer* const observer = stepObserver_;
    std::uint64_t steps = 0;
    while (pass != 0) {
        std::uint64_t nextPass = 0;
        while (pass != 0) {
            const int j = lowestBit(pass);
            pass &= pass - 1;
            Component& c = *table[j];
            const std::uint32_t flags = c.settleStep();
            ++steps;
            if ((flags & kComputed) != 0) {
                const std::uint64_t readers = readersOfChanged(c);
                if (readers != 0) {
                    const std::uint64_t above = ~((std::uint64_t{2} << j) - 1);
                    pass |= readers & above;
                    nextPass |= readers & ~above;
                }
            }
            if (observer != nullptr && flags != 0) [[unlikely]]
                report(c, flags, t);
        }
        pass = nextPass;
    }
    stepsTaken += steps;
}

void Processor::writeAtEdge() {
    for (int i = 0; i < edgeCount_; ++i) {
        Component& c = *edgeTable_[static_cast<std::size_t>(i)];
        if (!c.writeAtEdge()) continue;
        c.edgeWritten = true;
        wakeNext_ |= std::uint64_t{1} << c.id;
    }
}

void Processor::clockEdge() {
    if (edgeCount_ != 0) [[unlikely]]
        writeAtEdge();
    if (scheduler_ == Scheduler::Reference) {
        // The definition: every component takes the edge.
        for (int i = 0; i < componentCount; ++i) {
            Component& c = *stepTable_[static_cast<std::size_t>(i)];
            if (c.clockEdge() != 0 && stepObserver_ != nullptr) report(c, kComputed, timeNs);
        }
        stepsTaken += static_cast<std::uint64_t>(componentCount);
        return;
    }
    if (settledAtOnce_) {
        // Publish only; the wakes wait (payEdgeWakes). Nobody watches steps.
        for (int i = 0; i < clockedCount_; ++i) {
            Component& c = *clockedTable_[static_cast<std::size_t>(i)];
            if (c.clockEdgeOver(c.wholeEdgeDue ? Component::kSlots : c.edgeWidth()) != 0) c.wholeEdgeDue = false;
        }
        edgeWakesOwed_ = true;
        stepsTaken += static_cast<std::uint64_t>(clockedCount_);
        return;
    }
    // Only clocked components move at the edge; their changed slots wake
    // their readers for the next settle.
    for (int i = 0; i < clockedCount_; ++i) {
        Component& c = *clockedTable_[static_cast<std::size_t>(i)];
        if (c.clockEdgeOver(c.wholeEdgeDue ? Component::kSlots : c.edgeWidth()) == 0) continue;
        c.wholeEdgeDue = false;
        const SlotFanout* slots = fanout_[static_cast<std::size_t>(c.id)].data();
        std::uint64_t readers = 0;
        for (std::uint32_t m = c.changed & readMask_[static_cast<std::size_t>(c.id)]; m != 0; m &= m - 1) {
            const SlotFanout& f = slots[__builtin_ctz(m)];
            readers |= f.above | f.below;
            f.markInputs();
        }
        wakeNext_ |= readers;
        if (stepObserver_ != nullptr) [[unlikely]]
            report(c, kComputed, timeNs);
    }
    stepsTaken += static_cast<std::uint64_t>(clockedCount_);
}

int Processor::eventLines(std::array<std::string_view, EventManager::kCapacity>& lines) {
    int n = 0;
    for (const PendingEvent& e : events.entries) {
        if (e.active == 0) continue;
        auto& buf = lineText_[static_cast<std::size_t>(n)];
        std::string_view name = "?";
        if (e.componentId >= 0 && e.componentId < componentCount) name = component(e.componentId).name;
        // Leave room for " ," and a signed 32-bit number.
        const std::size_t room = buf.size() - 14;
        const std::size_t len = name.size() < room ? name.size() : room;
        std::memcpy(buf.data(), name.data(), len);
        char* p = buf.data() + len;
        *p++ = ' ';
        *p++ = ',';
        p = std::to_chars(p, buf.data() + buf.size(), e.time).ptr;
        lines[static_cast<std::size_t>(n)] = std::string_view(buf.data(), static_cast<std::size_t>(p - buf.data()));
        ++n;
    }
    return n;
}

void Processor::publishEventList() {
    if (!host_.eventList) return;
    const int n = eventLines(lineViews_);
    host_.eventList(std::span<const std::string_view>(lineViews_.data(), static_cast<std::size_t>(n)));
}

void Processor::nanosecond(std::int32_t k, std::int32_t showNanoseconds) {
    if (showNanoseconds != 0 && host_.nanosecondNotice) {
        char* p = noticeText_.data();
        std::memcpy(p, kNanosecondNoticePrefix.data(), kNanosecondNoticePrefix.size());
        p += kNanosecondNoticePrefix.size();
        p = std::to_chars(p, noticeText_.data() + noticeText_.size(), k).ptr;
        host_.nanosecondNotice(std::string_view(noticeText_.data(), static_cast<std::size_t>(p - noticeText_.data())));
    }
    const std::int32_t t = timeNs;
    if (nanosecondObserver_ != nullptr) [[unlikely]]
        nanosecondObserver_->onNanosecondStart(*this, t);
    settle();
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + 1u);
    phase_ = k;
    if (nanosecondObserver_ != nullptr) [[unlikely]]
        nanosecondObserver_->onNanosecondEnd(*this, t);
    publishEventList();
}

bool Processor::unwatchedFast(std::int32_t showNanoseconds) const {
    // An observer of whole cycles only (Observer::stepWatcher() and
    // watchesNanoseconds() say no) is told at the edge, as ever.
    return scheduler_ == Scheduler::Fast && stepObserver_ == nullptr && nanosecondObserver_ == nullptr &&
           !host_.eventList && (showNanoseconds == 0 || !host_.nanosecondNotice);
}

// nanosecond() and settle() when unwatchedFast(): nobody is told anything
// during the nanosecond, so what is left is the fast settle and the time.
[[gnu::always_inline]] inline void Processor::nanosecondUnwatched(std::int32_t k) {
    if (edgeWakesOwed_) [[unlikely]]
        payEdgeWakes();
    const std::int32_t t = timeNs;
    const std::uint64_t due = takeDueFast(t);
    const std::uint64_t pass = wakeNext_ | due;
    wakeNext_ = 0;
    settleFast<false>(pass, due);
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + 1u);
    phase_ = k;
}

bool Processor::settleWholeCycle() {
    if (!cycleLevelOn_ || !cycleLevelReady_ || phase_ != 0 || events.anyActive() || !cycleLevelObstacle_.empty())
        return false;
    if (cycleLevelPause_ > 0) {
        --cycleLevelPause_;
        return false;
    }
    const CycleLevel::Outcome outcome = cycleLevel_.settleCycle(nsPerCycle);
    if (outcome == CycleLevel::Outcome::NotWorthIt) return false;
    if (outcome == CycleLevel::Outcome::Refused) {
        // A refused try costs about a third of a cycle by the nanosecond:
        // after refusals in a row, wait longer before the next.
        ++cyclesRefused_;
        cycleLevelBackoff_ = cycleLevelBackoff_ == 0 ? 1 : std::min(2 * cycleLevelBackoff_, kMaxBackoff);
        cycleLevelPause_ = cycleLevelBackoff_;
        return false;
    }
    cycleLevelBackoff_ = 0;
    ++cyclesAtOnce_;
    wakeNext_ = 0;  // everybody has seen everything
    edgeWakesOwed_ = false;
    settledAtOnce_ = true;
    timeNs = static_cast<std::int32_t>(static_cast<std::uint32_t>(timeNs) + static_cast<std::uint32_t>(nsPerCycle));
    phase_ = nsPerCycle;
    return true;
}

void Processor::endCycle() {
    clockEdge();
    settledAtOnce_ = false;
    phase_ = 0;
    ++cyclesSinceLoad_;
    if (pendingNsPerCycle_ != 0) {
        nsPerCycle = pendingNsPerCycle_;
        pendingNsPerCycle_ = 0;
    }
    const bool warning = events.anyActive();
    cycleLevelReady_ = !warning;
    if (observer_ != nullptr) [[unlikely]]
        observer_->onClockEdge(*this, timeNs, warning);
    if (warning && host_.warningNotice) host_.warningNotice(kClockWarning);
}

void Processor::setObserver(Observer* o) {
    observer_ = o;
    stepObserver_ = o != nullptr ? o->stepWatcher() : nullptr;
    nanosecondObserver_ = o != nullptr && o->watchesNanoseconds() ? o : nullptr;
}

std::int32_t Processor::run(std::int32_t cycles, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    setObserver(observer_);  // an ObserverList may have changed since
    if (cycles <= 0) return 0;
    std::int32_t done = 0;
    while (done < cycles) {
        // nsPerCycle is read anew before every nanosecond. A cycle that an
        // earlier runNanoseconds left part-way continues where it stopped.
        if (unwatchedFast(showNanoseconds)) {
            if (!settleWholeCycle())
                for (std::int32_t k = phase_ + 1; k <= nsPerCycle; ++k) nanosecondUnwatched(k);
        } else {
            for (std::int32_t k = phase_ + 1; k <= nsPerCycle; ++k) nanosecond(k, showNanoseconds);
        }
        endCycle();
        ++done;
        if (stopRequested_) break;
    }
    stopRequested_ = false;
    return done;
}

std::int32_t Processor::runNanoseconds(std::int32_t count, std::int32_t showNanoseconds) {
    stopRequested_ = false;
    setObserver(observer_);
    std::int32_t done = 0;
    while (done < count) {
        nanosecond(phase_ + 1, showNanoseconds);
        ++done;
        if (phase_ >= nsPerCycle) {
            endCycle();
            if (stopRequested_) break;
        }
    }
    stopRequested_ = false;
    return done;
}

bool Processor::setClockPeriod(std::int32_t ns) {
    if (ns < kMinNsPerCycle || ns > kMaxNsPerCycle) return false;
    if (phase_ == 0) {
        nsPerCycle = ns;
        pendingNsPerCycle_ = 0;
    } else {
        pendingNsPerCycle_ = ns == nsPerCycle ? 0 : ns;
    }
    return true;
}

void Processor::saveState(MachineState& s) const {
    s.timeNs = timeNs;
    s.phase = phase_;
    s.cyclesSinceLoad = cyclesSinceLoad_;
    s.nsPerCycle = nsPerCycle;
    s.pendingNsPerCycle = pendingNsPerCycle_;
    s.entries = events.entries;
    s.parts.resize(static_cast<std::size_t>(componentCount));
    s.storage.clear();
    for (int i = 0; i < componentCount; ++i) {
        Component& c = *components[static_cast<std::size_t>(i)];  // reading its storage changes nothing
        auto& part = s.parts[static_cast<std::size_t>(i)];
        part.seenInputs = c.seenInputs;
        part.outputs = c.outputs;
        part.nextOutputs = c.nextOutputs;
        part.edgeWritten = c.edgeWritten;
        const Component::Storage own = c.ownStorage();
        const auto* bytes = static_cast<const std::uint8_t*>(own.data);
        s.storage.insert(s.storage.end(), bytes, bytes + own.size);
    }
}

bool Processor::restoreState(const MachineState& s) {
    if (s.parts.size() != static_cast<std::size_t>(componentCount)) return false;
    std::size_t storageSize = 0;
    for (int i = 0; i < componentCount; ++i) storageSize += component(i).ownStorage().size;
    if (storageSize != s.storage.size()) return false;
    timeNs = s.timeNs;
    phase_ = s.phase;
    cyclesSinceLoad_ = s.cyclesSinceLoad;
    if (s.nsPerCycle != 0) nsPerCycle = s.nsPerCycle;
    pendingNsPerCycle_ = s.pendingNsPerCycle;
    events.entries = s.entries;
    events.recount();
    std::size_t at = 0;
    for (int i = 0; i < componentCount; ++i) {
        Component& c = component(i);
        const auto& part = s.parts[static_cast<std::size_t>(i)];
        c.seenInputs = part.seenInputs;
        c.outputs = part.outputs;
        c.nextOutputs = part.nextOutputs;
        c.edgeWritten = part.edgeWritten;
        c.changed = 0;
        const Component::Storage own = c.ownStorage();
        if (own.size > 0) std::memcpy(own.data, s.storage.data() + at, own.size);
        at += own.size;
    }
    wakeAll();
    return true;
}

}  // namespace velatrix
