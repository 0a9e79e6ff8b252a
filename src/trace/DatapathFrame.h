#pragma once
// What a schematic view of the datapath shows at one moment: every output
// slot's value, the slots that changed in the latest nanosecond (or at the
// latest clock edge), the pending evaluations with their due times, and the
// instruction in each of the five stages.
//
// DatapathWatcher, an observer, follows a run to know what the Processor
// alone cannot tell: what changed last. It takes a frame of the processor on
// request (between cycles, or part-way through one after a run of
// nanoseconds), or by itself right after the settle of a chosen nanosecond,
// so that a run of whole cycles can show a moment inside one without
// stopping there. The instruction in each stage
// comes from a PipelineChart attached to the same run (the later stages keep
// no instruction word); attach the chart and the watcher together, from the
// load on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/Component.h"
#include "kernel/Observer.h"
#include "trace/PipelineChart.h"

namespace velatrix {

class Processor;

namespace trace {

struct StageInstruction {
    enum class Kind : std::uint8_t { Empty, Bubble, Instruction };
    Kind kind = Kind::Empty;
    std::int32_t address = 0;
    std::uint32_t word = 0;
    std::string text;  // the disassembly, "add %r1, %r2, %r3"; empty unless an instruction
};

struct DatapathFrame {
    std::int32_t timeNs = 0;      // the simulated clock when the frame was taken
    std::int32_t nsPerCycle = 0;
    std::uint64_t cycle = 0;      // clock edges since the load
    // 0: taken after a clock edge or a load (the settled state); k: taken
    // after the settle of nanosecond k (1 ..) of cycle `cycle` + 1.
    std::int32_t nanosecond = 0;
    std::vector<std::array<std::int32_t, Component::kSlots>> outputs;  // by component id
    // By component id: bit k set when output slot k changed in nanosecond
    // `nanosecond`, or at the clock edge when `nanosecond` is 0.
    std::vector<std::uint32_t> changed;
    // By component id: the due times of its pending evaluations, earliest first.
    std::vector<std::vector<std::int32_t>> due;
    std::array<StageInstruction, 5> stages{};  // IF, ID, EX, MEM, WB

    std::int32_t value(std::int32_t id, int slot) const {
        return outputs[static_cast<std::size_t>(id)][static_cast<std::size_t>(slot)];
    }
    bool changedSlot(std::int32_t id, int slot) const {
        return ((changed[static_cast<std::size_t>(id)] >> slot) & 1u) != 0;
    }
};

class DatapathWatcher final : public Observer {
public:
    // Starts as after a load of the processor as it is now; takes the stages
    // from `chart`, which must outlive the watcher.
    DatapathWatcher(const Processor& processor, const PipelineChart& chart);

    // A frame of the processor now.
    DatapathFrame frame(const Processor& processor) const;

    // Takes a frame by itself at the end of nanosecond `t` (absolute time,
    // as in Observer::onNanosecondEnd): right after its settle.
    void captureAfterNanosecond(std::int32_t t) { captureAt_ = t; }
    const std::optional<DatapathFrame>& captured() const { return captured_; }
    // The time asked for by captureAfterNanosecond, if any.
    const std::optional<std::int32_t>& captureTime() const { return captureAt_; }

    // After the machine was set from outside a run (a step back): forget the
    // changes; it now stands after the settle of `nanosecond` of its cycle,
    // or after a clock edge for 0 (the time alone cannot tell the two apart).
    void sync(const Processor& processor, std::int32_t nanosecond);
    // A step back: nothing marked as changed, the machine's own phase.
    void onRestore(const Processor& processor) override;

    void onLoad(const Processor& p) override;
    void onNanosecondStart(const Processor& p, std::int32_t t) override;
    void onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) override;
    void onNanosecondEnd(const Processor& p, std::int32_t t) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

private:
    void freshChanges();

    const PipelineChart& chart_;
    std::vector<std::uint32_t> changed_;
    bool settled_ = true;  // the next change starts a new set
    std::int32_t nanosecond_ = 0;
    std::optional<std::int32_t> captureAt_;
    std::optional<DatapathFrame> captured_;
};

}  // namespace trace
}  // namespace velatrix
