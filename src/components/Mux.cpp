#include "components/Mux.h"

#include <utility>

namespace velatrix {

Mux::Mux(std::int32_t id_, std::int32_t inputCount_, std::string name_)
    : Component(std::move(name_), id_, 0, inputCount_, 0) {
    settleFn = &settleAs<Mux>;
}

void Mux::compute() {
    const std::int32_t select = in(0);
    setOutput(0, (select >= 0 && select <= inputCount - 2) ? in(1 + select) : 0);
}

}  // namespace velatrix
