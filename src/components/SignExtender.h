#pragma once
// SignExtender — extends a field's sign bit over the higher bits.
//
//   inputs   0  value
//   outputs  0  bits signBit..0 of the value, bit signBit copied into all
//               higher bits (shift left by 31 - signBit, then right
//               arithmetically by the same count, modulo 32)
//   delay    always 0

#include "kernel/Component.h"

namespace velatrix {

class SignExtender final : public Component {
public:
    SignExtender(std::int32_t id, std::int32_t signBit, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<SignExtender>; }

    const std::int32_t signBit;
};

}  // namespace velatrix
