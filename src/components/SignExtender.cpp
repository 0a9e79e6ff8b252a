#include "components/SignExtender.h"

#include <utility>

#include "components/Shifter.h"

namespace velatrix {

SignExtender::SignExtender(std::int32_t id_, std::int32_t bit, std::string name_)
    : Component(std::move(name_), id_, 0, 1, 0), signBit(bit) {
    settleFn = &settleAs<SignExtender>;
}

void SignExtender::compute() {
    const auto s = static_cast<std::int32_t>((31u - static_cast<std::uint32_t>(signBit)) & 31u);
    setOutput(0, shiftRightArithmetic(shiftLeft(in(0), s), s));
}

}  // namespace velatrix
