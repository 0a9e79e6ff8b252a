/*
 * Finds the held cycles that ended with a clock-period warning in a time range, and looks up the
 * pending components for the first of them only.
 */
#include "trace/TimelineAnalysis.h"

#include <algorithm>

namespace velatrix::trace {

std::vector<std::string> pendingAtEdge(const TimelineRecorder& recorder, std::size_t index) {
    std::vector<std::string> names;
    if (index >= recorder.cycleCount()) return names;
    const CycleInfo c = recorder.cycle(index);
    if (!c.closed() || !c.warning) return names;
    // The table as the last settle of the cycle left it.
    for (const PendingEntry& e : recorder.pendingAt(c.edge - 1)) {
        const std::string& name = recorder.netlist().part(e.component).name;
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

WarningCycles warningCyclesBetween(const TimelineRecorder& recorder, std::int32_t t0, std::int32_t t1) {
    WarningCycles result;
    if (recorder.cycleCount() == 0) return result;
    std::size_t i = 0;
    // When no held cycle contains t0, the scan starts at index 0 if t0 lies before the first
    // cycle; otherwise the result stays empty.
    if (const auto at = recorder.cycleIndexAt(t0)) i = *at;
    else if (t0 >= recorder.cycle(0).start) return result;
    for (; i < recorder.cycleCount(); ++i) {
        const CycleInfo c = recorder.cycle(i);
        // Cycles are held in time order, so later ones cannot overlap either; one starting exactly
        // at t1 still counts.
        if (c.start > t1) break;
        if (!c.warning) continue;
        if (result.cycles.empty()) result.firstPending = pendingAtEdge(recorder, i);
        result.cycles.push_back(c.number);
    }
    return result;
}

}  // namespace velatrix::trace
