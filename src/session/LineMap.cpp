/*
 * Follows lines through edits by keeping a sorted list of runs, each a block of original lines
 * with its present position. An edit rebuilds the list, and both lookups search it by halving, one
 * by `from` and the other by `to`. Inserted lines belong to no run, and removed ones drop out.
 */
#include "session/LineMap.h"

#include <algorithm>
#include <limits>

namespace velatrix {

void LineMap::reset() { runs_.assign(1, Run{0, 0, kForever}); }

void LineMap::edit(int at, int removed, int inserted) {
    if (at < 0) return;
    const std::int64_t start = at;
    const std::int64_t end = start + std::max(removed, 0);  // lines [start, end) now go
    const std::int64_t shift = static_cast<std::int64_t>(std::max(inserted, 0)) - (end - start);
    std::vector<Run> next;
    next.reserve(runs_.size() + 1);
    for (const Run& run : runs_) {
        const std::int64_t runEnd = run.to + run.length;
        if (run.to < start) {  // the part before the edit stays
            const std::int64_t kept = std::min(runEnd, start) - run.to;
            next.push_back(Run{run.from, run.to, kept});
        }
        if (runEnd > end) {  // the part after the edit moves
            const std::int64_t first = std::max(run.to, end);
            // The endless length is copied, never reduced, because later tests compare it with
            // kForever exactly.
            const std::int64_t length = run.length == kForever ? kForever : runEnd - first;
            next.push_back(Run{run.from + (first - run.to), first + shift, length});
        }
    }
    // Runs that follow on in both texts become one again.
    runs_.clear();
    for (const Run& run : next) {
        if (!runs_.empty()) {
            Run& last = runs_.back();
            // Inserting a line and removing it again makes both sums match, so the split heals.
            if (last.length != kForever && last.from + last.length == run.from && last.to + last.length == run.to) {
                last.length = run.length == kForever ? kForever : last.length + run.length;
                continue;
            }
        }
        runs_.push_back(run);
    }
}

int LineMap::now(int line) const {
    if (line < 0) return -1;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                               [](std::int64_t value, const Run& run) { return value < run.from; });
    if (it == runs_.begin()) return -1;
    // The run before the first one that starts later is the only candidate; the line may still lie
    // in the gap behind it.
    --it;
    const std::int64_t at = it->to + (line - it->from);
    return line - it->from < it->length && at <= std::numeric_limits<int>::max() ? static_cast<int>(at) : -1;
}

int LineMap::original(int line) const {
    if (line < 0) return -1;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), line,
                               [](std::int64_t value, const Run& run) { return value < run.to; });
    if (it == runs_.begin()) return -1;
    --it;
    const std::int64_t at = it->from + (line - it->to);
    return line - it->to < it->length && at <= std::numeric_limits<int>::max() ? static_cast<int>(at) : -1;
}

}  // namespace velatrix
