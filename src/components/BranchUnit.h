#pragma once
// BranchUnit — evaluates the branch condition of the word in decode.
//
//   inputs   0  instruction in decode (condition in bits 25..28)
//            1  integer condition codes (main ALU output 1): bit 2 Z, bit 3 N
//   outputs  0  1 when the condition holds:
//               cond 1 be: Z   6 bneg: N   8 ba: always   9 bne: not Z
//               every other cond (ble, bcs, bvs, bcc, bvc, ...): never
//   delay    constructor parameter (1 ns in the datapath)
//
// The unit evaluates whatever word is in decode; only the control unit gives
// the result a meaning, for branches.

#include "kernel/Component.h"

namespace velatrix {

class BranchUnit final : public Component {
public:
    BranchUnit(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<BranchUnit>; }
    std::uint32_t stateInputs() const override { return 0; }  // every output written every time
    int outputCount() const override { return 1; }

    static bool conditionHolds(std::int32_t cond, std::int32_t conditionCodes);
};

}  // namespace velatrix
