#pragma once
// ForwardingUnit — chooses where operands come from when a later stage holds a
// newer value than the register file.
//
//   inputs   0  rs1 of the instruction in execute        (IDEX 7)
//            1  rs2 of the instruction in execute        (IDEX 8)
//            2  rs1 of the instruction in decode
//            3  WB field in write-back                   (MEMWB 0)
//            4  destination in memory                    (EXMEM 5)
//            5  MEM field in memory                      (EXMEM 1)
//            6  destination in write-back                (MEMWB 4)
//            7  WB field in memory                       (EXMEM 0)
//            8  WB field in execute                      (IDEX 0)
//            9  destination in execute                   (IDEX 9)
//           10  MEM field in execute                     (IDEX 1)
//   outputs  0  jmpl target: 0 register file, 1 result in execute,
//               2 ALU value in memory, 3 word being read in memory
//            1  ALU operand a: 0 IDEX 4, 1 EXMEM value, 2 write-back value
//            2  second register value (operand b, store data): same codes
//            3  store data in memory: 0 EXMEM 3, 1 write-back value (a load
//               in write-back feeding a store in memory)
//   delay    constructor parameter (0 in the datapath: every pass)
//
// Rules, in order; a later rule overwrites an earlier one, so a match in the
// memory stage (the newer value) wins over one in write-back:
//   out0 = 1 if RegWrite(in8) and in9 = in2, else 2 + MemRead(in5) if
//          RegWrite(in7) and in4 = in2, else 0 (register 0 not excluded)
//   out1 = 2 if RegWrite(in3) and in6 != 0 and in6 = in0
//   out2 = 2 if RegWrite(in3) and in6 != 0 and in6 = b
//   out1 = 1 if RegWrite(in7) and in4 != 0 and in4 = in0
//   out2 = 1 if RegWrite(in7) and in4 != 0 and in4 = b
//   out3 = 1 if RegWrite(in3) and MemToReg(in3) and MemWrite(in5) and in6 = in4
// where b, the register the instruction in execute really reads as its second
// operand, is its rd (in9) for a store (MemWrite(in10)) and its rs2 (in1)
// otherwise. Store data therefore comes only from an instruction that really
// writes the stored register.

#include "kernel/Component.h"

namespace velatrix {

class ForwardingUnit final : public Component {
public:
    ForwardingUnit(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<ForwardingUnit>; }
    std::uint32_t stateInputs() const override { return 0; }  // every output written every time
};

}  // namespace velatrix
