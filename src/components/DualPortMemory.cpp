/*
 * Serves reads from inputs 0 and 1, and writes from inputs 2 to 4, reporting whether the stored
 * word changed.
 */
#include "components/DualPortMemory.h"

#include <utility>

namespace velatrix {

DualPortMemory::DualPortMemory(std::int32_t delay, std::int32_t id_, std::string name_)
    : Memory(delay, id_, std::move(name_), 5) {
    edgeInputs = 0b11100u;  // the write port
}

void DualPortMemory::compute() {
    if (in(0) == kRead) setOutput(0, readWord(in(1)));
}

bool DualPortMemory::writeAtEdge() {
    if (in(2) != kWrite || !wordsInside(in(3))) return false;
    // Compared before writing, while the old word is still there.
    const bool changes = readWord(in(3)) != in(4);
    writeWord(in(3), in(4));
    return changes;
}

}  // namespace velatrix
