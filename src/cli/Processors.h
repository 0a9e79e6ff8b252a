#pragma once
// How many processors this process may use: the ones its affinity mask
// allows, fewer when a cgroup's CPU quota allows less (a container limited
// to 2 CPUs on a 64-core host counts 2). grade runs that many submissions
// at once by default.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velatrix::cli {

// The processors of a cgroup v2 "cpu.max" line ("200000 100000": 2;
// "150000 100000": 2, rounded up; "max 100000": none), or of cgroup v1's
// quota and period in microseconds.
std::optional<std::size_t> quotaProcessors(std::string_view cpuMax);
std::optional<std::size_t> quotaProcessors(long long quotaUs, long long periodUs);

// At least 1.
std::size_t usableProcessors();

}  // namespace velatrix::cli
