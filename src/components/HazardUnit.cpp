/*
 * Derives all three outputs from one comparison, so both write enables drop exactly when the
 * bubble select rises.
 */
#include "components/HazardUnit.h"

#include <utility>

namespace velatrix {

HazardUnit::HazardUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 4, 0) {
    // Starts with the no-stall outputs, before any evaluation has run.
    HazardUnit::reset();
}

void HazardUnit::reset() {
    setOutput(0, 1);
    setOutput(1, 1);
    setOutput(2, 0);
}

void HazardUnit::compute() {
    const bool stall = in(0) != 0 && (in(1) == in(2) || in(1) == in(3));
    setOutput(0, stall ? 0 : 1);
    setOutput(1, stall ? 0 : 1);
    setOutput(2, stall ? 1 : 0);
}

}  // namespace velatrix
