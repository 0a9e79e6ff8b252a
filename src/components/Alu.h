#pragma once
// Alu — 32-bit arithmetic and logic unit (the PC incrementer, the branch
// target adder and the main ALU of the execute stage).
//
//   inputs   0  operation code: bits 0..3 the operation, bit 4 set condition codes
//            1  operand a
//            2  operand b
//   outputs  0  result (always written)
//            1  integer condition codes, laid out like SPARC icc: 8 negative,
//               4 zero, 0 positive (overflow and carry are never set). Changed
//               only by an operation with bit 4 set.
//   delay    constructor parameter
//
//   code  operation         result
//     0   and               a & b
//     1   or                a | b
//     2   add               a + b, wrapping
//     3   subtract          a - b, wrapping
//     4   multiply          low 32 bits of a * b
//     5   divide            a / b truncated toward zero; b = 0 gives 0,
//                           -2147483648 / -1 gives -2147483648
//     6   shift left        a << (b mod 32)
//     7   shift right       a >> (b mod 32), arithmetic
//     8   nand              ~(a & b)
//     9   nor               ~(a | b)
//   10-15 none              0

#include "kernel/Component.h"

namespace velatrix {

class Alu final : public Component {
public:
    enum Operation : std::int32_t {
        kAnd = 0, kOr = 1, kAdd = 2, kSubtract = 3, kMultiply = 4, kDivide = 5,
        kShiftLeft = 6, kShiftRight = 7, kNand = 8, kNor = 9,
    };
    static constexpr std::int32_t kSetConditionCodes = 16;
    static constexpr std::int32_t kNegative = 8;
    static constexpr std::int32_t kZero = 4;

    Alu(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<Alu>; }
    int outputCount() const override { return 2; }
    // The operation decides whether the condition codes keep their value.
    std::uint32_t stateInputs() const override { return 0b1; }

    // The result of one operation (bits 0..3 of code), without side effects.
    static std::int32_t operate(std::int32_t code, std::int32_t a, std::int32_t b);
    static std::int32_t conditionCodes(std::int32_t result);
};

}  // namespace velatrix
