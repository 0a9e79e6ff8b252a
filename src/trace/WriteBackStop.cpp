#include "trace/WriteBackStop.h"

#include "kernel/Processor.h"
#include "trace/PipelineChart.h"

namespace velatrix {

WriteBackStop::WriteBackStop(const PipelineChart& chart, Processor& processor, std::uint16_t address)
    : chart_(chart), processor_(processor), address_(address) {}

void WriteBackStop::onClockEdge(const Processor&, std::int32_t, bool) {
    if (reachedCycle_ != 0) {
        return;  // the first time only; a later run goes on from there
    }
    const std::uint64_t k = chart_.cycles();
    const auto cycle = chart_.at(k);
    if (cycle && cycle->stage[PipelineChart::WB] == address_) {
        reachedCycle_ = k;
        processor_.requestStop();
    }
}

}  // namespace velatrix
