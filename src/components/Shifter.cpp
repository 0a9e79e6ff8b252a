#include "components/Shifter.h"

#include <utility>

namespace velatrix {

std::int32_t shiftLeft(std::int32_t value, std::int32_t count) {
    const unsigned n = static_cast<std::uint32_t>(count) & 31u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << n);
}

std::int32_t shiftRightArithmetic(std::int32_t value, std::int32_t count) {
    const unsigned n = static_cast<std::uint32_t>(count) & 31u;
    // Right shift of a negative int32 is arithmetic in C++20.
    return value >> n;
}

Shifter::Shifter(std::int32_t id_, std::int32_t amount, std::string name_)
    : Component(std::move(name_), id_, 0, 1, 0), shiftAmount(amount) {
    settleFn = &settleAs<Shifter>;
}

void Shifter::compute() {
    if (shiftAmount > 0) {
        setOutput(0, shiftLeft(in(0), shiftAmount));
    } else {
        // -shiftAmount computed unsigned so that INT32_MIN cannot overflow.
        setOutput(0, shiftRightArithmetic(in(0), static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(shiftAmount))));
    }
}

}  // namespace velatrix
