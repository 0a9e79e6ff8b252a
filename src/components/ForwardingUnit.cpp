#include "components/ForwardingUnit.h"

#include <utility>

#include "components/ControlUnit.h"

namespace velatrix {

namespace {
bool regWrite(std::int32_t wb) { return (wb & control::kRegWrite) != 0; }
bool memToReg(std::int32_t wb) { return (wb & control::kMemToReg) != 0; }
// Returns the bit itself, not a bool, because compute() adds it to a select; that needs kMemRead
// to stay bit 0.
std::int32_t memRead(std::int32_t mem) { return mem & control::kMemRead; }
bool memWrite(std::int32_t mem) { return (mem & control::kMemWrite) != 0; }
}  // namespace

ForwardingUnit::ForwardingUnit(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 11, 0) {}

void ForwardingUnit::compute() {
    const std::int32_t rs1Ex = in(0), rs2Ex = in(1), rs1Id = in(2);
    const std::int32_t wbWb = in(3), rdMem = in(4), memMem = in(5), rdWb = in(6);
    const std::int32_t wbMem = in(7), wbEx = in(8), rdEx = in(9), memEx = in(10);
    // A store reads rd as its second register. For a store of r5 at r1 + 8, the rs2 field holds 8,
    // part of the immediate, so 5 must be compared instead.
    const std::int32_t secondOperand = memWrite(memEx) ? rdEx : rs2Ex;
    // Each output is worked out in full and written once.
    std::int32_t jmplTarget = 0, operandA = 0, operandB = 0, storeData = 0;

    // jmpl target in decode
    if (regWrite(wbEx) && rdEx == rs1Id) {
        jmplTarget = 1;
    } else if (regWrite(wbMem) && rdMem == rs1Id) {
        jmplTarget = 2 + memRead(memMem);
    }

    // operands in execute: write-back first, then memory (newer) overrides
    const bool fromWb = regWrite(wbWb) && rdWb != 0;
    if (fromWb && rdWb == rs1Ex) operandA = 2;
    if (fromWb && rdWb == secondOperand) operandB = 2;
    const bool fromMem = regWrite(wbMem) && rdMem != 0;
    if (fromMem && rdMem == rs1Ex) operandA = 1;
    if (fromMem && rdMem == secondOperand) operandB = 1;

    // a load in write-back feeding a store in memory
    if (regWrite(wbWb) && memToReg(wbWb) && memWrite(memMem) && rdWb == rdMem) storeData = 1;

    setOutput(0, jmplTarget);
    setOutput(1, operandA);
    setOutput(2, operandB);
    setOutput(3, storeData);
    clearOutputsFrom(4);
}

}  // namespace velatrix
