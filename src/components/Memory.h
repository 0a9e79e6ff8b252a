#pragma once
// Memory — byte-addressed, big-endian word memory of 10000 bytes
// (instruction memory and data memory).
//
//   inputs   0  operation: 1 = read, 2 = write, anything else = no access
//            1  byte address
//            2  data to write
//   outputs  0  the word read by the last read (unchanged by writes and by
//               evaluations without access)
//   delay    constructor parameter
//   reset    clears the storage
//
// A word at address a is bytes a..a+3, the byte at a the most significant. No
// alignment is required: any address 0..9996 is a valid word access. An access
// whose four bytes are not all inside 0..9999 touches nothing: a read yields 0,
// a write is ignored.

#include <array>
#include <cstdint>

#include "kernel/Component.h"

namespace velatrix {

class Memory : public Component {
public:
    static constexpr std::int32_t kSize = 10000;
    enum Operation : std::int32_t { kRead = 1, kWrite = 2 };

    Memory(std::int32_t delay, std::int32_t id, std::string name);

    // Whether `count` consecutive words from byte address a lie inside the
    // storage: the one rule for where words can be read and set, at any
    // alignment.
    static constexpr bool wordsInside(std::int64_t a, std::int64_t count = 1) {
        return a >= 0 && count >= 1 && a + 4 * count <= kSize;
    }

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<Memory>; }
    void reset() override;
    Storage ownStorage() override { return {storage.data(), sizeof storage}; }
    int outputCount() const override { return 1; }
    // The operation decides whether the output keeps the last word read; the
    // three together decide a write.
    std::uint32_t stateInputs() const override { return allInputs(); }

    // Word at address a, big-endian; 0 when a..a+3 is not inside the storage.
    std::int32_t readWord(std::int32_t address) const;
    // Writes v at address a..a+3, big-endian; ignored outside the storage.
    void writeWord(std::int32_t address, std::int32_t value);

    std::array<std::uint8_t, kSize> storage{};

protected:
    // For a kind with other ports over the same storage (DualPortMemory).
    Memory(std::int32_t delay, std::int32_t id, std::string name, std::int32_t inputCount);
};

}  // namespace velatrix
