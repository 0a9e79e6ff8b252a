/*
 * Splits the register file's work in two: compute only reads the two ports, while writeAtEdge
 * alone changes the storage and returns whether the stored value really changed.
 */
#include "components/EdgeRegisterFile.h"

#include <utility>

namespace velatrix {

EdgeRegisterFile::EdgeRegisterFile(std::int32_t delay, std::int32_t id_, std::string name_)
    : RegisterFile(delay, id_, std::move(name_)) {
    edgeInputs = 0b11001u;  // enable, number, value
}

void EdgeRegisterFile::compute() {
    setOutput(0, read(in(1)));
    setOutput(1, read(in(2)));
}

bool EdgeRegisterFile::writeAtEdge() {
    const std::int32_t written = in(3);
    if (in(0) == 0 || written < 0 || written >= kRegisters) return false;
    std::int32_t& r = storage[static_cast<std::size_t>(written)];
    // Compared before the assignment, since afterwards the two are equal.
    const bool changes = r != in(4);
    r = in(4);
    return changes;
}

}  // namespace velatrix
