#include "components/SignExtender.h"

#include <utility>

namespace velatrix {

SignExtender::SignExtender(std::int32_t id_, std::int32_t bit, std::string name_)
    : Component(std::move(name_), id_, 0, 1, 0), signBit(bit) {
    // Up by 31 - signBit, then arithmetically down by the same count.
    const auto s = static_cast<std::uint8_t>((31u - static_cast<std::uint32_t>(signBit)) & 31u);
    form.op = InlineForm::Op::Shift;
    form.left = s;
    form.right = s;
    form.arithmetic = true;
}

void SignExtender::compute() { computeForm(); }

}  // namespace velatrix
