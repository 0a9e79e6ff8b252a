#pragma once
// InterlockUnit — the hazard unit of a pipeline without forwarding: holds
// the instruction in decode until every register it reads is in the
// register file.
//
//   inputs   0  instruction in decode            (IFID 1)
//            1  WB field of the instruction in execute   (IDEX 0)
//            2  destination of the instruction in execute (IDEX 9)
//            3  WB field of the instruction in memory    (EXMEM 0)
//            4  destination of the instruction in memory  (EXMEM 5)
//   outputs  0  PC write enable          (0 while stalling)
//            1  IFID write enable        (0 while stalling)
//            2  bubble select            (1 while stalling)
//   delay    constructor parameter (1 ns in the datapath)
//   reset    outputs back to no-stall: 1, 1, 0
//
// Stalls while the instruction in execute or the one in memory writes
// (RegWrite) a register, other than register 0, that the instruction in
// decode reads. What an instruction reads is decoded from its word, not
// from bit fields alone (registersRead): rs1 and, when the second operand
// is a register, rs2 of the arithmetic and logic instructions; rs1 of jmpl
// (its target) and of ld; rs1 and rd (the data) of st; nothing for call,
// sethi, the branches and the instructions that do nothing. An instruction
// in write-back needs no stall: the register file writes before it reads in
// the same evaluation. Unlike HazardUnit, bits 0..4 of an immediate never
// stall.

#include <array>
#include <cstdint>

#include "kernel/Component.h"

namespace velatrix {

// The registers instruction `word` reads, as the InterlockUnit decodes them;
// up to three, the rest of `registers` -1. Returns how many.
int registersRead(std::uint32_t word, std::array<std::int32_t, 3>& registers);

class InterlockUnit final : public Component {
public:
    InterlockUnit(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<InterlockUnit>; }
    std::uint32_t stateInputs() const override { return 0; }  // every output written every time
    void reset() override;
};

}  // namespace velatrix
