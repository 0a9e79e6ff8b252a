#pragma once
// RegisterFile ("ScratchPad") — 512 int32 registers, one write port and two
// read ports. Register windows are not modelled.
//
//   inputs   0  write enable (nonzero = write)
//            1  register read on port A
//            2  register read on port B
//            3  register written
//            4  value written
//            5  window pointer of the instruction in write-back (watched for
//               change only)
//   outputs  0  value of the register on port A
//            1  value of the register on port B
//            2  window pointer, always 0
//   delay    constructor parameter
//   reset    clears every register
//
// The write happens before the reads of the same evaluation, so a read of the
// register being written yields the new value. Register numbers outside
// 0..511 write nothing and read 0.

#include <array>
#include <cstdint>

#include "kernel/Component.h"

namespace velatrix {

class RegisterFile : public Component {
public:
    static constexpr std::int32_t kRegisters = 512;

    RegisterFile(std::int32_t delay, std::int32_t id, std::string name);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<RegisterFile>; }
    void reset() override;
    Storage ownStorage() override { return {storage.data(), sizeof storage}; }
    int outputCount() const override { return 3; }
    // Port A reads after the write, so it depends on the write inputs 0, 3
    // and 4 and on its own number 1; port B likewise on 2; output 2 on none.
    std::uint32_t inputsOf(int slot) const override {
        return slot == 0 ? 0b11011u : slot == 1 ? 0b11101u : 0u;
    }
    std::uint32_t stateInputs() const override { return 0b11001u; }  // enable, number, value

    std::int32_t read(std::int32_t number) const;

    std::array<std::int32_t, kRegisters> storage{};
};

}  // namespace velatrix
