/*
 * Turns a signed amount into a left or right count once, at construction, and leaves the shift to
 * computeForm.
 */
#include "components/Shifter.h"

#include <utility>

namespace velatrix {

Shifter::Shifter(std::int32_t id_, std::int32_t amount, std::string name_)
    : Component(std::move(name_), id_, 0, 1, 0), shiftAmount(amount) {
    form.op = InlineForm::Op::Shift;
    if (shiftAmount > 0) {
        // An amount of 33 is stored as 1.
        form.left = static_cast<std::uint8_t>(static_cast<std::uint32_t>(shiftAmount) & 31u);
    } else {
        // -shiftAmount computed unsigned so that INT32_MIN cannot overflow.
        form.right = static_cast<std::uint8_t>((0u - static_cast<std::uint32_t>(shiftAmount)) & 31u);
        // An amount of -3 gets here with a right count of 3.
        form.arithmetic = true;
    }
}

void Shifter::compute() { computeForm(); }

}  // namespace velatrix
