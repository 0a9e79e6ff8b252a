#pragma once
// Shifter — fixed shift.
//
//   inputs   0  value
//   outputs  0  value shifted left by shiftAmount (> 0, zeros in), or right
//               arithmetically by -shiftAmount (<= 0, sign copied in); counts
//               taken modulo 32
//   delay    always 0

#include "kernel/Component.h"

namespace velatrix {

class Shifter final : public Component {
public:
    Shifter(std::int32_t id, std::int32_t shiftAmount, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<Shifter>; }

    const std::int32_t shiftAmount;
};

// Shift helpers shared by the shifting kinds; counts are taken modulo 32.
// Inline, so that the ALU's evaluation makes no call.
inline std::int32_t shiftLeft(std::int32_t value, std::int32_t count) {
    const unsigned n = static_cast<std::uint32_t>(count) & 31u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << n);
}

inline std::int32_t shiftRightArithmetic(std::int32_t value, std::int32_t count) {
    const unsigned n = static_cast<std::uint32_t>(count) & 31u;
    // Right shift of a negative int32 is arithmetic in C++20.
    return value >> n;
}

}  // namespace velatrix
