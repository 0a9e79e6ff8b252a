#pragma once
// What a schedule tells the step observer of one step (flags: step_flags),
// in the order of the observer seam (kernel/Observer.h): onEvaluate, then
// onOutputChange per changed slot, then onBooking.

#include <cstdint>

#include "kernel/Component.h"
#include "kernel/Observer.h"

namespace velatrix {

[[gnu::always_inline]] inline void reportStep(Observer& o, const Component& c, std::uint32_t flags, std::int32_t t) {
    using namespace step_flags;
    if ((flags & kEvaluated) != 0) o.onEvaluate(c.id, t);
    if ((flags & kComputed) != 0) {
        for (std::uint32_t m = c.changedSlots(); m != 0; m &= m - 1) {
            const int k = __builtin_ctz(m);
            o.onOutputChange(c.id, k, c.outputs[static_cast<std::size_t>(k)], t);
        }
    }
    if ((flags & (kBooked | kBookingDropped)) != 0) o.onBooking(c.id, t, c.dueAfter(t), (flags & kBooked) != 0);
}

// The same as a call of its own (Processor.cpp), for the steps that are
// rarely told: the written-out form costs registers in the loops around it.
void reportStepCalled(Observer& o, const Component& c, std::uint32_t flags, std::int32_t t);

}  // namespace velatrix
