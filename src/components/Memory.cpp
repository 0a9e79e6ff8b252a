/*
 * Stores words as four separate bytes, most significant first, and lets compute choose a read or a
 * write by the operation input. readWord and writeWord both ask wordsInside before forming a
 * pointer, so an access that is only partly inside the storage moves no byte at all.
 */
#include "components/Memory.h"

#include <utility>

namespace velatrix {

Memory::Memory(std::int32_t delay, std::int32_t id_, std::string name_) : Memory(delay, id_, std::move(name_), 3) {}

Memory::Memory(std::int32_t delay, std::int32_t id_, std::string name_, std::int32_t inputCount_)
    : Component(std::move(name_), id_, delay, inputCount_, 0) {}

std::int32_t Memory::readWord(std::int32_t a) const {
    // Address 9996 passes, as 9996 + 4 = 10000; 9997 would end at 10001 and yields 0.
    if (!wordsInside(a)) return 0;
    // Through data() rather than &storage[a]: the compiler then sees the four
    // byte loads as one word load and byte swap.
    const std::uint8_t* p = storage.data() + a;
    // Bytes 0x12, 0x34, 0x56, 0x78 become 0x12345678.
    const std::uint32_t w = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    return static_cast<std::int32_t>(w);
}

void Memory::writeWord(std::int32_t a, std::int32_t value) {
    if (!wordsInside(a)) return;
    const auto w = static_cast<std::uint32_t>(value);
    std::uint8_t* p = storage.data() + a;  // as in readWord
    p[0] = static_cast<std::uint8_t>(w >> 24);
    p[1] = static_cast<std::uint8_t>(w >> 16);
    p[2] = static_cast<std::uint8_t>(w >> 8);
    p[3] = static_cast<std::uint8_t>(w);
}

void Memory::compute() {
    const std::int32_t op = in(0);
    if (op == kRead) {
        setOutput(0, readWord(in(1)));
    } else if (op == kWrite) {
        writeWord(in(1), in(2));
    }
}

void Memory::reset() { storage.fill(0); }

}  // namespace velatrix
