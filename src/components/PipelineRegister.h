#pragma once
// PipelineRegister — clocked register of 1 to 15 slots (IFID, IDEX, EXMEM,
// MEMWB).
//
//   inputs   0..inputCount-1  values to capture
//   outputs  k                what input k held at the last capture before the
//                             last enabled clock edge
//   delay    constructor parameter (1 ns in the datapath)
//   clocked  yes: compute captures into nextOutputs; the clock edge publishes
//            all 15 slots while the enable cell is nonzero. With the enable at
//            0 (a stall) the register keeps its outputs but goes on capturing.
//
// A kind derived from this one that computes otherwise returns its own
// directCompute (computeAs<ItsKind>) and sets form.op back to Custom.

#include "kernel/Component.h"

namespace velatrix {

class PipelineRegister : public Component {
public:
    PipelineRegister(std::int32_t delay, std::int32_t id, std::int32_t inputCount, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<PipelineRegister>; }
};

}  // namespace velatrix
