#include "components/BranchUnit.h"

#include <utility>

#include "components/InstructionFields.h"

namespace velatrix {

BranchUnit::BranchUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 2, 0) {
    computeFn = &computeAs<BranchUnit>;
}

bool BranchUnit::conditionHolds(std::int32_t cond, std::int32_t icc) {
    const bool z = (icc & 4) != 0;
    const bool n = (icc & 8) != 0;
    switch (cond) {
        case 1: return z;
        case 6: return n;
        case 8: return true;
        case 9: return !z;
        default: return false;
    }
}

void BranchUnit::compute() {
    setOutput(0, conditionHolds(field::cond(static_cast<std::uint32_t>(in(0))), in(1)) ? 1 : 0);
}

}  // namespace velatrix
