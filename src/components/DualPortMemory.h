#pragma once
// DualPortMemory — the data memory of the single-cycle machine: the storage
// of Memory with a read port and a write port of their own, written at the
// clock edge.
//
//   inputs   0  read: 1 = read (the MEM field's operation bits), anything
//               else = no read
//            1  read address
//            2  write: 2 = write, anything else = no write  read at the clock edge
//            3  write address                               read at the clock edge
//            4  data to write                               read at the clock edge
//   outputs  0  the word read by the last read (unchanged otherwise)
//   delay    constructor parameter (2 ns in the single-cycle machine)
//   reset    clears the storage
//
// An evaluation only reads. The write happens at the clock edge, with the
// operation, address and data the write port's inputs settled on at the end
// of the cycle (Component::writeAtEdge), so a store writes once, and never
// with the values its inputs pass through while the cycle settles; the write
// port's changes book no evaluation. A write that changes the storage books
// an evaluation after the delay (in the next cycle), so a read of the word
// written then yields the new value. Addresses as in Memory.

#include "components/Memory.h"

namespace velatrix {

class DualPortMemory final : public Memory {
public:
    DualPortMemory(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<DualPortMemory>; }
    bool writeAtEdge() override;
    // The read operation decides whether the output keeps the last word read.
    std::uint32_t stateInputs() const override { return 0b1u; }
};

}  // namespace velatrix
