#pragma once
// CompletionTrace: the order in which instructions complete. An observer
// that follows the stages exactly as the pipeline chart does (it calls the
// chart's own reading of the edge, PipelineChart::readEdge and stagesAfter)
// and, at every clock edge at which an instruction leaves write-back, tells
// its listener that instruction's address. Bubbles, empty stages and edges
// at which a cache held every stage complete nothing. On the single-cycle
// machine every edge completes the instruction at the PC.
//
// The listener is called from onClockEdge, with the machine standing right
// after that edge: the register file holds what the instruction wrote, and
// nothing that the instructions behind it write later. Control transfers
// keep their delay slot: after a call or jmpl the instruction behind it
// completes next, then the target.
//
// A step back ends the trace until the next load (the listener has been
// told the instructions once, in the order they first ran, and nothing is
// taken back). Nothing is allocated: the observer holds the stages of the
// cycle under way, and nothing more.

#include <cstdint>

#include "kernel/Observer.h"
#include "trace/PipelineChart.h"

namespace velatrix::trace {

class CompletionTrace final : public MomentObserver {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The machine was loaded: a new run starts.
        virtual void onStart(const Processor&) {}
        // The instruction at byte address `address` left write-back at the
        // edge under way.
        virtual void onCompleted(const Processor& p, std::uint16_t address) = 0;
    };

    explicit CompletionTrace(Listener& listener) : listener_(listener) {}

    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    void onRestore(const Processor& p) override;

    // Instructions reported since the load.
    std::uint64_t completed() const { return completed_; }
    // false after a step back, until the next load.
    bool following() const { return following_; }

private:
    Listener& listener_;
    PipelineChart::Stages current_{};
    std::uint64_t completed_ = 0;
    bool following_ = false;
};

}  // namespace velatrix::trace
