#pragma once
// EdgeRegisterFile ("ScratchPad" of the single-cycle machine) — the 512
// registers of RegisterFile, written at the clock edge.
//
//   inputs   0  write enable (nonzero = write)        read at the clock edge
//            1  register read on port A
//            2  register read on port B
//            3  register written                      read at the clock edge
//            4  value written                         read at the clock edge
//            5  window pointer (watched for change only)
//   outputs  0  value of the register on port A
//            1  value of the register on port B
//            2  window pointer, always 0
//   delay    constructor parameter (2 ns in the single-cycle machine)
//   reset    clears every register
//
// An evaluation only reads. The write happens at the clock edge, with the
// enable, number and value the inputs settled on at the end of the cycle
// (Component::writeAtEdge), so a register is written once per cycle and
// never with the values the cycle passes through before it settles; the
// write inputs' changes book no evaluation. A write that changes a register
// books an evaluation after the delay (in the next cycle), so the read
// ports then show the new contents. Register numbers outside 0..511 write
// nothing and read 0.

#include "components/RegisterFile.h"

namespace velatrix {

class EdgeRegisterFile final : public RegisterFile {
public:
    EdgeRegisterFile(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<EdgeRegisterFile>; }
    bool writeAtEdge() override;
    // Each port depends on its own number alone; nothing is left behind.
    std::uint32_t inputsOf(int slot) const override { return slot == 0 ? 0b10u : slot == 1 ? 0b100u : 0u; }
    std::uint32_t stateInputs() const override { return 0; }
};

}  // namespace velatrix
