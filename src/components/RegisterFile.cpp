/*
 * Performs one optional write and two reads per evaluation on an array of registers. Reads and the
 * write share one range check, so a number outside the array is never used as an index.
 */
#include "components/RegisterFile.h"

#include <utility>

namespace velatrix {

namespace {
bool valid(std::int32_t n) { return n >= 0 && n < RegisterFile::kRegisters; }
}  // namespace

RegisterFile::RegisterFile(std::int32_t delay, std::int32_t id_, std::string name_)
    : Component(std::move(name_), id_, delay, 6, 0) {}

std::int32_t RegisterFile::read(std::int32_t n) const {
    return valid(n) ? storage[static_cast<std::size_t>(n)] : 0;
}

void RegisterFile::compute() {
    const std::int32_t readA = in(1), readB = in(2), written = in(3);
    // If register 5 holds 1, writing 7 to it while port A reads 5 puts 7 on output 0.
    if (in(0) != 0 && valid(written)) storage[static_cast<std::size_t>(written)] = in(4);
    setOutput(0, read(readA));
    setOutput(1, read(readB));
    // Output 2, the window pointer, is never written: register windows are
    // not modelled.
}

void RegisterFile::reset() { storage.fill(0); }

}  // namespace velatrix
