/*
 * Computes the arithmetic and logic results of the datapath. The static functions operate and
 * conditionCodes depend on their arguments alone; compute reads the inputs, calls them and drives
 * the outputs.
 */
#include "components/Alu.h"

#include <limits>
#include <utility>

#include "components/Shifter.h"

namespace velatrix {

Alu::Alu(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 3, 0) {}

std::int32_t Alu::operate(std::int32_t code, std::int32_t a, std::int32_t b) {
    // Add, subtract and multiply go through unsigned because signed overflow is undefined in C++:
    // 2147483647 + 1 gives -2147483648.
    const auto ua = static_cast<std::uint32_t>(a);
    const auto ub = static_cast<std::uint32_t>(b);
    switch (code & 15) {
        case kAnd: return a & b;
        case kOr: return a | b;
        case kAdd: return static_cast<std::int32_t>(ua + ub);
        case kSubtract: return static_cast<std::int32_t>(ua - ub);
        case kMultiply: return static_cast<std::int32_t>(ua * ub);
        case kDivide:
            if (b == 0) return 0;
            if (a == std::numeric_limits<std::int32_t>::min() && b == -1) return a;
            return a / b;
        case kShiftLeft: return shiftLeft(a, b);
        case kShiftRight: return shiftRightArithmetic(a, b);
        case kNand: return ~(a & b);
        case kNor: return ~(a | b);
        default: return 0;
    }
}

// Looks at the wrapped result, so 2147483647 + 1 counts as negative.
std::int32_t Alu::conditionCodes(std::int32_t result) {
    if (result < 0) return kNegative;
    if (result == 0) return kZero;
    return 0;
}

void Alu::compute() {
    const std::int32_t code = in(0);
    const std::int32_t a = in(1), b = in(2);
    // Additions tested first, before the jump on the operation: the PC
    // incrementer and the branch target adder never do anything else.
    const std::int32_t result = (code & 15) == kAdd ? operate(kAdd, a, b) : operate(code, a, b);
    // Without bit 4 output 1 is not written and keeps its earlier codes: 18 adds and sets them, 2
    // only adds.
    if ((code & kSetConditionCodes) != 0) setOutput(1, conditionCodes(result));
    setOutput(0, result);
}

}  // namespace velatrix
