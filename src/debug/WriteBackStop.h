#pragma once
// WriteBackStop: ends a run at the end of the first cycle in which the
// instruction at a given byte address is in the write-back stage, so that
// it and every instruction before it in the pipeline have completed. The
// stage comes from a PipelineChart; add the stop to an ObserverList after
// the chart, so the chart has recorded the cycle when the stop looks at it.
//
//   PipelineChart chart;
//   WriteBackStop stop(chart, address);
//   ObserverList observers;
//   observers.add(&chart);
//   observers.add(&stop);
//   processor.setObserver(&observers);
//   loadProgram(processor, ...);
//   const std::int32_t ran = processor.run(budget, 0);  // stop.reached()?

#include <cstdint>

#include "kernel/Observer.h"

namespace velatrix {

class PipelineChart;

class WriteBackStop final : public MomentObserver {
public:
    WriteBackStop(const PipelineChart& chart, std::uint16_t address) : chart_(chart), address_(address) {}

    void onLoad(const Processor&) override { reachedCycle_ = 0; }
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    // A step back to before the cycle that reached the address undoes it.
    void onRestore(const Processor& p) override;

    std::uint16_t address() const { return address_; }
    bool reached() const { return reachedCycle_ != 0; }
    // The chart's number of the cycle that had the address in WB; 0 while not
    // reached.
    std::uint64_t reachedCycle() const { return reachedCycle_; }

private:
    const PipelineChart& chart_;
    std::uint16_t address_;
    std::uint64_t reachedCycle_ = 0;
};

}  // namespace velatrix
