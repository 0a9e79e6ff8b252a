#pragma once
// Questions a view asks of a recorded timeline, answered once here for the
// desktop, the command line and the browser alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/TimelineRecorder.h"

namespace velatrix::trace {

// The components whose evaluations were still pending at the edge that ended
// held cycle `index`, by name, each once, in the table's order; empty unless
// that cycle ended with the clock-period warning.
std::vector<std::string> pendingAtEdge(const TimelineRecorder& recorder, std::size_t index);

// The warning cycles among the cycles that overlap times t0..t1: their
// numbers, in order, and what was pending at the first one's edge.
struct WarningCycles {
    std::vector<std::uint64_t> cycles;
    std::vector<std::string> firstPending;
};
WarningCycles warningCyclesBetween(const TimelineRecorder& recorder, std::int32_t t0, std::int32_t t1);

}  // namespace velatrix::trace
