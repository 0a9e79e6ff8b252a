#pragma once
// BitSelector — extracts a bit field.
//
//   inputs   0  value (taken as unsigned)
//   outputs  0  bits highBit..lowBit moved down to bit 0, zeros above; 0 when
//               lowBit > highBit or a bit number lies outside 0..31
//   delay    constructor parameter (0 throughout the datapath)

#include "kernel/Component.h"

namespace velatrix {

class BitSelector final : public Component {
public:
    BitSelector(std::int32_t delay, std::int32_t id, std::int32_t lowBit, std::int32_t highBit, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<BitSelector>; }

    const std::int32_t lowBit;
    const std::int32_t highBit;
};

}  // namespace velatrix
