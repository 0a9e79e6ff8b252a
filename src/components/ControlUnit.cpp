#include "components/ControlUnit.h"

#include <array>
#include <cstddef>
#include <utility>

#include "components/Alu.h"
#include "components/InstructionFields.h"

namespace velatrix {

namespace {

constexpr std::int32_t aluOperationFor(std::int32_t op3) {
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

// The decoder, the definition of what every word means.
constexpr Decoded decode(std::uint32_t w, bool branchTaken) {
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

// The evaluation looks its four outputs up instead of running the decoder.
// decode() reads the word only through op and op3 (bits 30..31 and 19..24;
// op2, for op 0, is the top of op3), whether rd is nonzero (it only ever
// decides RegWrite) and the i bit (it only decides ALUSrc), and the branch
// condition only decides the next-PC select. So a row per (op, op3), made by
// decode() itself at compile time, holds the outputs for each of those cases.
// (The unit's own tests compare it with decodeInstruction() on every
// combination of those fields.)
struct Row {
    std::array<std::array<std::int32_t, 2>, 2> control{};  // [rd nonzero][i]
    std::array<std::int32_t, 2> nextPc{};                   // [branch taken]
    std::int32_t callFlag = 0;
    std::int32_t storeFlag = 0;
};

constexpr std::size_t rowOf(std::uint32_t w) {
    return static_cast<std::size_t>(field::op(w)) * 64 + static_cast<std::size_t>(field::op3(w));
}

constexpr std::array<Row, 4 * 64> kRows = [] {
    std::array<Row, 4 * 64> rows{};
    for (std::uint32_t op = 0; op < 4; ++op) {
        for (std::uint32_t op3 = 0; op3 < 64; ++op3) {
            const std::uint32_t w = op << 30 | op3 << 19;  // rd 0, i 0
            Row& row = rows[rowOf(w)];
            for (std::uint32_t rd = 0; rd < 2; ++rd) {
                for (std::uint32_t i = 0; i < 2; ++i) {
                    const Decoded d = decode(w | rd << 25 | i << 13, false);
                    row.control[rd][i] = control::word(d.wb, d.mem, d.ex);
                }
            }
            const Decoded notTaken = decode(w, false);
            row.nextPc = {notTaken.nextPc, decode(w, true).nextPc};
            row.callFlag = notTaken.callFlag;
            row.storeFlag = notTaken.storeFlag;
        }
    }
    return rows;
}();

}  // namespace

Decoded decodeInstruction(std::uint32_t w, bool branchTaken) { return decode(w, branchTaken); }

ControlUnit::ControlUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 2, 0) {}

void ControlUnit::compute() {
    const auto w = static_cast<std::uint32_t>(in(0));
    const bool branchTaken = in(1) != 0;
    const Row& row = kRows[rowOf(w)];
    setOutput(0, row.control[field::rd(w) != 0][static_cast<std::size_t>(field::i(w))]);
    setOutput(1, row.nextPc[branchTaken]);
    setOutput(2, row.callFlag);
    setOutput(3, row.storeFlag);
    clearOutputsFrom(4);
}

}  // namespace velatrix
