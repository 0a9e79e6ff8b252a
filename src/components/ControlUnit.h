#pragma once
// ControlUnit — the decoder of the instruction in decode.
//
//   inputs   0  instruction in decode (IFID slot 1)
//            1  branch condition (Branch Unit output 0)
//   outputs  0  control word = WB * 2^22 + MEM * 2^11 + EX
//            1  next-PC select: 0 PC + 4, 1 branch target, 2 jump target
//            2  call flag: the destination register is 15
//            3  store flag: register read port B reads rd instead of rs2
//   delay    constructor parameter (1 ns in the datapath)
//
// Control word fields (bit numbers within the field):
//   EX   0..3 ALU operation, 4 SetCC, 5 Jump (result = address + 4),
//        6 ALUSrc (operand b = immediate)
//   MEM  0 MemRead, 1 MemWrite, 2 Sethi (write back the sethi value)
//   WB   0 RegWrite, 1 MemToReg
// A control word of 0 is a bubble.
//
// Decoding (departures from SPARC V8 are deliberate and documented in the
// instruction set): call; branches (op 0, op2 2) select the branch target when
// the branch unit says so; sethi; jmpl (op3 0x38); other op3 0x30..0x3F,
// including save and restore, do nothing; op3 below 0x30 maps its low four
// bits to an ALU operation (0 add, 2 or, 4 subtract, 5 shift left if op3 is
// 0x2x else and, 6 shift right if 0x2x else nor, 11 multiply, 13 nand,
// 15 divide, anything else and), SetCC for 0x10..0x1F; ld (op 3, op3 8) and
// st (op3 4) always add the immediate. rd 0 never gets RegWrite.

#include "kernel/Component.h"

namespace velatrix {

namespace control {
// EX field
constexpr std::int32_t kAluOperationMask = 15;
constexpr std::int32_t kSetCC = 1 << 4;
constexpr std::int32_t kJump = 1 << 5;
constexpr std::int32_t kAluSrc = 1 << 6;
// MEM field
constexpr std::int32_t kMemRead = 1 << 0;
constexpr std::int32_t kMemWrite = 1 << 1;
constexpr std::int32_t kSethi = 1 << 2;
// WB field
constexpr std::int32_t kRegWrite = 1 << 0;
constexpr std::int32_t kMemToReg = 1 << 1;

constexpr std::int32_t word(std::int32_t wb, std::int32_t mem, std::int32_t ex) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(wb) << 22) |
                                     (static_cast<std::uint32_t>(mem) << 11) |
                                     static_cast<std::uint32_t>(ex));
}

enum NextPc : std::int32_t { kSequential = 0, kBranchTarget = 1, kJumpTarget = 2 };
}  // namespace control

// What the control unit makes of one instruction word.
struct Decoded {
    std::int32_t wb = 0, mem = 0, ex = 0;
    std::int32_t nextPc = control::kSequential;
    std::int32_t callFlag = 0;
    std::int32_t storeFlag = 0;
};
Decoded decodeInstruction(std::uint32_t word, bool branchTaken);

class ControlUnit final : public Component {
public:
    ControlUnit(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<ControlUnit>; }
    std::uint32_t stateInputs() const override { return 0; }  // every output written every time
    // Only the next-PC select depends on the branch condition.
    std::uint32_t inputsOf(int slot) const override { return slot == 1 ? 0b11u : 0b1u; }
};

}  // namespace velatrix
