#pragma once
// GenericSchedule: the reference's steps, but only those that can act. A step
// does something only when an event of the component falls due now or an
// input differs from what it last saw; so a pass steps the components with
// an event due (first pass only), the readers of outputs that the clock edge
// or a program load changed (first pass only), and the readers of every
// output changed during the settle: a reader with a higher id in the same
// pass, any other in the next one. The settle ends when nobody is awake. The
// steps that act, and so the bookings, entries and values, are exactly those
// of the reference, in the same order. Each step is the generic
// Component::settleStep(); the readers come from the netlist's own table
// (Processor::readersOf).

#include <array>
#include <cstdint>

#include "kernel/EventManager.h"

namespace velatrix {

class Component;
class Observer;
class Processor;

class GenericSchedule {
public:
    explicit GenericSchedule(Processor& p) : p_(p) {}

    // Made once the netlist is wired (Processor::findReaders).
    void build();
    // The next settle steps every component.
    void wakeAll();
    // The next settle steps the components of `set` too.
    void wake(std::uint64_t set) { wakeNext_ |= set; }

    void settle(Observer* stepObserver);
    // Only clocked components move at the edge; their changed slots wake
    // their readers for the next settle.
    void clockEdge(Observer* stepObserver);

private:
    static constexpr int kMaxComponents = EventManager::kMaxComponents;
    // The readers of the read slots that the component's last step changed.
    std::uint64_t readersOfChanged(const Component& c) const;

    Processor& p_;
    // Components to step in the first pass of the next settle.
    std::uint64_t wakeNext_ = 0;
    // The clocked components, in id order: the only ones a clock edge moves.
    std::array<Component*, kMaxComponents> clocked_{};
    int clockedCount_ = 0;
};

}  // namespace velatrix
