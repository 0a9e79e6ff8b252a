#include "components/ControlUnit.h"

#include <utility>

#include "components/Alu.h"
#include "components/InstructionFields.h"
#include "components/UnusedOutputs.h"

namespace velatrix {

namespace {

std::int32_t aluOperationFor(std::int32_t op3) {
    const std::int32_t lo = op3 & 15;
    const std::int32_t hi = op3 >> 4;
    switch (lo) {
        case 0: return Alu::kAdd;
        case 2: return Alu::kOr;
        case 4: return Alu::kSubtract;
        case 5: return hi == 2 ? Alu::kShiftLeft : Alu::kAnd;
        case 6: return hi == 2 ? Alu::kShiftRight : Alu::kNor;
        case 11: return Alu::kMultiply;
        case 13: return Alu::kNand;
        case 15: return Alu::kDivide;
        default: return Alu::kAnd;
    }
}

}  // namespace

Decoded decodeInstruction(std::uint32_t w, bool branchTaken) {
    using namespace control;
    Decoded d;
    const bool rdNonzero = field::rd(w) != 0;
    switch (field::op(w)) {
        case 1:  // call
            d.wb = kRegWrite;
            d.ex = kJump;
            d.nextPc = kJumpTarget;
            d.callFlag = 1;
            break;
        case 0:
            if (field::op2(w) == 2 && branchTaken) d.nextPc = kBranchTarget;
            if (field::op2(w) == 4) {  // sethi
                d.mem = kSethi;
                if (rdNonzero) d.wb = kRegWrite;
            }
            break;
        case 2: {
            const std::int32_t op3 = field::op3(w);
            if (op3 == 0x38) {  // jmpl
                d.nextPc = kJumpTarget;
                d.ex = kJump;
                if (rdNonzero) d.wb = kRegWrite;
            } else if (op3 < 0x30) {
                d.ex = aluOperationFor(op3);
                if ((op3 >> 4) == 1) d.ex |= kSetCC;
                if (field::i(w) == 1) d.ex |= kAluSrc;
                if (rdNonzero) d.wb = kRegWrite;
            }
            // op3 0x30..0x3F other than jmpl (save, restore, ...): no effect.
            break;
        }
        case 3: {
            const std::int32_t op3 = field::op3(w);
            if (op3 == 8) {  // ld
                d.ex = Alu::kAdd | kAluSrc;
                d.mem = kMemRead;
                d.wb = kMemToReg | (rdNonzero ? kRegWrite : 0);
            } else if (op3 == 4) {  // st
                d.ex = Alu::kAdd | kAluSrc;
                d.mem = kMemWrite;
                d.storeFlag = 1;
            }
            break;
        }
        default: break;
    }
    return d;
}

ControlUnit::ControlUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 2, 0) {
    settleFn = &settleAs<ControlUnit>;
}

void ControlUnit::compute() {
    const Decoded d = decodeInstruction(static_cast<std::uint32_t>(in(0)), in(1) != 0);
    setOutput(0, control::word(d.wb, d.mem, d.ex));
    setOutput(1, d.nextPc);
    setOutput(2, d.callFlag);
    setOutput(3, d.storeFlag);
    clearUnusedOutputs(*this, 4);
}

}  // namespace velatrix
