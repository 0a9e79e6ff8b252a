#pragma once
// The output slots a unit leaves unused, for the units that write only their
// low slots and keep the rest at 0 (the control unit, the forwarding unit).

#include <algorithm>
#include <array>
#include <cstdint>

#include "kernel/Component.h"

namespace velatrix {

// Output slots first..14 to 0, with the very effect of
// Component::clearOutputsFrom(first) on the slots and on the changed mask.
// The slots are 0 from the unit's first evaluation on, and writing 0 over 0
// changes neither, so while they are all 0 they are only compared. Compared
// with a zero array, the compiler makes that two or three word-pair compares;
// clearOutputsFrom()'s own check, a loop over the slots, stays a loop of
// eleven steps (23 instructions per cycle of the counting loop between them).
inline void clearUnusedOutputs(Component& c, int first) {
    static constexpr std::array<std::int32_t, Component::kSlots> kZeros{};
    if (!std::equal(c.outputs.begin() + first, c.outputs.end(), kZeros.begin() + first)) c.clearOutputsFrom(first);
}

}  // namespace velatrix
