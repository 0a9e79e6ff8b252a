/*
 * Sweeps the component table in id order, again and again for a settle and once for a clock edge.
 */
#include "kernel/ReferenceSchedule.h"

#include "kernel/Processor.h"
#include "kernel/StepReport.h"

namespace velatrix {

using namespace step_flags;

void ReferenceSchedule::settle(Observer* stepObserver) {
    const int count = p_.componentCount;
    const auto* table = p_.components.data();
    const std::int32_t t = p_.timeNs;
    bool active = true;
    while (active) {
        active = false;
        for (int i = 0; i < count; ++i) {
            Component& c = *table[i];
            const std::uint32_t flags = c.settleStep();
            // A part may read an output that a higher id changes later in this pass, so one active
            // component forces another full pass.
            if ((flags & (kInputsChanged | kEvaluated)) != 0) active = true;
            if (stepObserver != nullptr && flags != 0) [[unlikely]]
                reportStepCalled(*stepObserver, c, flags, t);
        }
        p_.stepsTaken += static_cast<std::uint64_t>(count);
    }
}

void ReferenceSchedule::clockEdge(Observer* stepObserver) {
    for (int i = 0; i < p_.componentCount; ++i) {
        Component& c = p_.component(i);
        // Passing kComputed alone reports the changed output slots, with no onEvaluate or
        // onBooking call.
        if (c.clockEdge() != 0 && stepObserver != nullptr) reportStepCalled(*stepObserver, c, kComputed, p_.timeNs);
    }
    p_.stepsTaken += static_cast<std::uint64_t>(p_.componentCount);
}

}  // namespace velatrix
