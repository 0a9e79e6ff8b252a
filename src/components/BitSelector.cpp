#include "components/BitSelector.h"

#include <utility>

namespace velatrix {

BitSelector::BitSelector(std::int32_t delay, std::int32_t id_, std::int32_t low, std::int32_t high,
                         std::string name_)
    : Component(std::move(name_), id_, delay, 1, 0), lowBit(low), highBit(high) {
    settleFn = &settleAs<BitSelector>;
}

void BitSelector::compute() {
    if (lowBit < 0 || highBit > 31 || lowBit > highBit) {
        setOutput(0, 0);
        return;
    }
    const auto up = static_cast<unsigned>(31 - highBit);
    const auto down = static_cast<unsigned>(31 - highBit + lowBit);
    const std::uint32_t v = (static_cast<std::uint32_t>(in(0)) << up) >> down;
    setOutput(0, static_cast<std::int32_t>(v));
}

}  // namespace velatrix
