#include "kernel/Component.h"

#include <utility>

#include "kernel/EventManager.h"

namespace velatrix {

const std::int32_t Component::kUnwired = 0;

Component::Component(std::string name_, std::int32_t id_, std::int32_t delayNs_,
                     std::int32_t inputCount_, std::int32_t clocked_)
    : enable(&kUnwired),
      delayNs(delayNs_),
      clocked(clocked_),
      id(id_),
      inputCount(inputCount_ < 1 ? 1 : (inputCount_ > kSlots ? kSlots : inputCount_)),
      name(std::move(name_)) {
    inputs.fill(&kUnwired);
}

void Component::clearValues() {
    seenInputs.fill(0);
    outputs.fill(0);
    nextOutputs.fill(0);
}

std::int32_t Component::step(std::int32_t phase) {
    if (phase == 1) {
        // Clock edge: publish what was captured, all 15 slots, under the enable.
        if (clocked != 0 && *enable != 0) outputs = nextOutputs;
        return 0;
    }

    const std::int32_t t = *now;
    bool evaluated = false;
    if (delayNs == 0) {
        compute();
    } else {
        std::int32_t due = 0;
        // The per-component count spares the table scan when nothing is pending.
        if (eventTable->pendingFor(id) > 0 && eventTable->earliestFor(id, due) && due == t) {
            compute();
            if (delayNs > 0) {
                eventTable->consume(t, id);
                evaluated = true;
            }
        }
    }

    // Change detection runs after the evaluation and compares every input.
    bool changed = false;
    for (int i = 0; i < inputCount; ++i) {
        const std::int32_t v = *inputs[static_cast<std::size_t>(i)];
        std::int32_t& seen = seenInputs[static_cast<std::size_t>(i)];
        if (v != seen) {
            seen = v;
            changed = true;
        }
    }

    if (delayNs > 0 && changed) {
        // Time wraps like the hardware counter would; computed unsigned.
        const auto dueTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(t) +
                                                       static_cast<std::uint32_t>(delayNs));
        eventTable->book(dueTime, id);
    }
    return (changed || evaluated) ? 1 : 0;
}

}  // namespace velatrix
