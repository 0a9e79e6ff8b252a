#include "kernel/Component.h"

#include <utility>

#include "kernel/EventManager.h"

namespace velatrix {

using namespace step_flags;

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
    changed = 0;
    edgeWritten = false;
}

std::uint32_t Component::clockEdge() {
    // Publish what was captured, all 15 slots, under the enable.
    return clockEdgeOver(kSlots);
}

std::uint32_t Component::settleStep() {
    const std::int32_t t = *now;
    std::uint32_t flags = 0;
    if (delayNs == 0) {
        changed = 0;
        compute();
        flags |= kComputed;
    } else {
        // The per-component count spares the table lookup when nothing is
        // pending. Consuming the event before the evaluation changes nothing:
        // compute() never looks at the table.
        // A negative delay (never built) evaluates without consuming.
        std::int32_t due = 0;
        const bool evaluate = eventTable->hasPending(id) &&
                              (delayNs > 0 ? eventTable->consumeIfEarliest(t, id)
                                           : eventTable->earliestFor(id, due) && due == t);
        if (evaluate) {
            changed = 0;
            compute();
            flags |= kComputed;
            if (delayNs > 0) flags |= kEvaluated;
        }
    }

    // Change detection runs after the evaluation and compares every input;
    // those read only at the clock edge are recorded but book nothing, and
    // a write at the last edge counts as a change.
    std::uint32_t differed = 0;
    for (int i = 0; i < inputCount; ++i) {
        const std::int32_t v = *inputs[static_cast<std::size_t>(i)];
        std::int32_t& seen = seenInputs[static_cast<std::size_t>(i)];
        if (v != seen) {
            seen = v;
            differed |= std::uint32_t{1} << i;
        }
    }
    const bool inputChanged = (differed & ~edgeInputs) != 0 || edgeWritten;
    edgeWritten = false;
    if (!inputChanged) return flags;
    return flags | bookAfterChange(t);
}

std::int32_t Component::step(std::int32_t phase) {
    if (phase == 1) {
        clockEdge();
        return 0;
    }
    return (settleStep() & (kInputsChanged | kEvaluated)) != 0 ? 1 : 0;
}

}  // namespace velatrix
