#include "components/DualPortMemory.h"

#include <utility>

namespace velatrix {

DualPortMemory::DualPortMemory(std::int32_t delay, std::int32_t id_, std::string name_)
    : Memory(delay, id_, std::move(name_), 5) {
    computeFn = &computeAs<DualPortMemory>;
}

void DualPortMemory::compute() {
    if (in(2) == kWrite) writeWord(in(3), in(4));
    if (in(0) == kRead) setOutput(0, readWord(in(1)));
}

}  // namespace velatrix
