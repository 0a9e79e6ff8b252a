#include "debug/WriteBackStop.h"

#include "kernel/Processor.h"
#include "trace/PipelineChart.h"

namespace velatrix {

void WriteBackStop::onClockEdge(const Processor& p, std::int32_t, bool) {
    if (reachedCycle_ != 0) {
        return;  // the first time only; a later run goes on from there
    }
    const std::uint64_t k = chart_.cycles();
    const auto cycle = chart_.at(k);
    if (cycle && cycle->stage[PipelineChart::WB] == address_) {
        reachedCycle_ = k;
        p.requestStop();
    }
}

void WriteBackStop::onRestore(const Processor& p) {
    if (reachedCycle_ > p.cyclesSinceLoad()) reachedCycle_ = 0;
}

}  // namespace velatrix
