#pragma once
// DualPortMemory — the data memory of the single-cycle machine: the storage
// of Memory with a read port and a write port of their own.
//
//   inputs   0  read: 1 = read (the MEM field's operation bits), anything
//               else = no read
//            1  read address
//            2  write: 2 = write, anything else = no write
//            3  write address
//            4  data to write
//   outputs  0  the word read by the last read (unchanged otherwise)
//   delay    constructor parameter (2 ns in the single-cycle machine)
//   reset    clears the storage
//
// The write happens before the read of the same evaluation, so a read of the
// word being written yields the new value. The single-cycle machine feeds
// the write port from a latch that captures the store at the clock edge
// (s4_writeLatch), so a store writes once, with the address and data it had
// at the edge, and never the values its inputs pass through while the cycle
// settles. Addresses as in Memory.

#include "components/Memory.h"

namespace velatrix {

class DualPortMemory final : public Memory {
public:
    DualPortMemory(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    // The read operation decides whether the output keeps the last word
    // read; the write operation, address and data decide a write.
    std::uint32_t stateInputs() const override { return 0b11101u; }
};

}  // namespace velatrix
