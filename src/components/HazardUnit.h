#pragma once
// HazardUnit — load-use stall of the front of the pipeline.
//
//   inputs   0  MemRead of the instruction in execute
//            1  destination register of the instruction in execute (IDEX 9)
//            2  rs1 field of the instruction in decode
//            3  rs2 field of the instruction in decode
//   outputs  0  PC write enable          (0 while stalling)
//            1  IFID write enable        (0 while stalling)
//            2  bubble select            (1 while stalling)
//   delay    constructor parameter (1 ns in the datapath)
//   reset    outputs back to no-stall: 1, 1, 0
//
// Stalls for one cycle when the instruction in execute is a load whose
// destination equals bits 14..18 or bits 0..4 of the instruction in decode.
// Numbers are compared as they are: register 0 is not excluded and bits 0..4
// are compared even when they belong to an immediate.

#include "kernel/Component.h"

namespace velatrix {

class HazardUnit final : public Component {
public:
    HazardUnit(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<HazardUnit>; }
    std::uint32_t stateInputs() const override { return 0; }  // every output written every time
    int outputCount() const override { return 3; }
    void reset() override;
};

}  // namespace velatrix
