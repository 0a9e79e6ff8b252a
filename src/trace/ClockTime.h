#pragma once
// ClockTime: arithmetic on the simulated clock (Processor::timeNs), an int32
// count of nanoseconds that wraps past its largest value the way the kernel
// advances it. Recorded times are compared and stepped only through these,
// so a run that ends at 2147483647 ns never overflows a signed int.

#include <cstdint>

namespace velatrix::trace {

// b - a as the wrapping clock counts it: negative when b is before a.
constexpr std::int32_t timeDiff(std::int32_t b, std::int32_t a) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
}

// The time d nanoseconds after t (before it for negative d).
constexpr std::int32_t timeAdd(std::int32_t t, std::int32_t d) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(t) + static_cast<std::uint32_t>(d));
}

}  // namespace velatrix::trace
