/*
 * Carries the stage contents from edge to edge and reports the write-back address, from a load
 * until a restore.
 */
#include "trace/CompletionTrace.h"

namespace velatrix::trace {

void CompletionTrace::onLoad(const Processor& p) {
    current_ = PipelineChart::stagesAtLoad(p);
    completed_ = 0;
    following_ = true;
    listener_.onStart(p);
}

void CompletionTrace::onClockEdge(const Processor& p, std::int32_t, bool warning) {
    if (!following_) return;
    const PipelineChart::Cycle c = PipelineChart::readEdge(p, current_, warning);
    // Stepped before the early return, so edges that complete nothing still update the stages.
    current_ = PipelineChart::stagesAfter(c, p);
    const std::uint16_t done = c.stage[PipelineChart::WB];
    if (c.heldBack() || !PipelineChart::Cycle::holds(done)) return;
    ++completed_;
    listener_.onCompleted(p, done);
}

void CompletionTrace::onRestore(const Processor&) { following_ = false; }

}  // namespace velatrix::trace
