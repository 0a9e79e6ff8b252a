#include "components/BitSelector.h"

#include <utility>

namespace velatrix {

BitSelector::BitSelector(std::int32_t delay, std::int32_t id_, std::int32_t low, std::int32_t high,
                         std::string name_)
    : Component(std::move(name_), id_, delay, 1, 0), lowBit(low), highBit(high) {
    // Bits highBit..lowBit: up by 31 - highBit, then down (zeros in) by
    // 31 - highBit + lowBit. A field outside the word selects nothing.
    form.op = InlineForm::Op::Shift;
    if (lowBit < 0 || highBit > 31 || lowBit > highBit) {
        form.mask = 0;
        return;
    }
    form.left = static_cast<std::uint8_t>(31 - highBit);
    form.right = static_cast<std::uint8_t>(31 - highBit + lowBit);
}

void BitSelector::compute() { computeForm(); }

}  // namespace velatrix
