/*
 * Works out a processor count from three sources: the hardware's count, the affinity mask that
 * replaces it when it can be read, and a cgroup quota that can only lower it. The quota comes from
 * the process's own v2 group, then the v2 root, then the v1 files, and the first usable one ends
 * the search. Missing files and unlimited quotas both come out as nullopt, so neither stops the
 * search.
 */
#include "cli/Processors.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace velatrix::cli {

std::optional<std::size_t> quotaProcessors(long long quotaUs, long long periodUs) {
    // The v1 files give -1 for no limit, which ends here as no quota; the test also keeps the
    // division from a zero period.
    if (quotaUs <= 0 || periodUs <= 0) return std::nullopt;
    // Rounds up: 250000 over 100000 gives 349999 / 100000 = 3. A quota below one period still
    // gives 1.
    return static_cast<std::size_t>(std::max(1LL, (quotaUs + periodUs - 1) / periodUs));
}

std::optional<std::size_t> quotaProcessors(std::string_view cpuMax) {
    const std::size_t space = cpuMax.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view quota = cpuMax.substr(0, space);
    std::string_view period = cpuMax.substr(space + 1);
    while (!period.empty() && (period.back() == '\n' || period.back() == ' ')) period.remove_suffix(1);
    long long q = 0;
    long long p = 0;
    // "max" is not a number, so an unlimited group fails here and yields nullopt.
    if (std::from_chars(quota.data(), quota.data() + quota.size(), q).ec != std::errc{}) return std::nullopt;
    if (std::from_chars(period.data(), period.data() + period.size(), p).ec != std::errc{}) return std::nullopt;
    return quotaProcessors(q, p);
}

namespace {

// A file that cannot be opened gives an empty string, which the parsers turn into no quota.
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// This process's own cgroup v2 folder ("0::/user.slice/..."), or the root.
std::optional<std::size_t> cgroupProcessors() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // The v2 entry starts with "0::"; the text after these three characters is the group's
        // path.
        if (!line.starts_with("0::")) continue;
        const std::string path = "/sys/fs/cgroup" + line.substr(3) + "/cpu.max";
        if (auto n = quotaProcessors(firstLine(path.c_str()))) return n;
    }
    if (auto n = quotaProcessors(firstLine("/sys/fs/cgroup/cpu.max"))) return n;
    const std::string quota = firstLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    const std::string period = firstLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    long long q = 0;
    long long p = 0;
    if (std::from_chars(quota.data(), quota.data() + quota.size(), q).ec == std::errc{} &&
        std::from_chars(period.data(), period.data() + period.size(), p).ec == std::errc{}) {
        return quotaProcessors(q, p);
    }
    return std::nullopt;
}

}  // namespace

std::size_t usableProcessors() {
    // hardware_concurrency() may return 0 when the count is unknown.
    std::size_t count = std::max(1U, std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = std::max(1, CPU_COUNT(&set));
    if (const auto quota = cgroupProcessors()) count = std::min(count, *quota);
    return std::max<std::size_t>(1, count);
}

}  // namespace velatrix::cli
