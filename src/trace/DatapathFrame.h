#pragma once
// What a schematic view of the datapath shows at one moment: every output
// slot's value, the slots that changed in the latest nanosecond (or at the
// latest clock edge), the pending evaluations with their due times, and the
// instruction in each of the five stages.
//
// DatapathWatcher, an observer, follows a run to know what the Processor
// alone cannot tell: which instruction each stage holds (the later stages
// keep no instruction word) and what changed last. It takes a frame of the
// processor on request, or by itself right after the settle of a chosen
// nanosecond (the kernel cannot stop in the middle of a cycle).
//
// Stages are tracked at the clock edges, from the addresses the registers
// latch: IF holds the instruction at the PC; at an edge that IFID takes, ID
// gets the instruction IF fetched, and EX the one ID held; at an edge that
// holds IFID (the load-use stall) ID keeps its instruction and EX gets a
// bubble; MEM and WB follow EX and MEM. After a program load only IF holds an
// instruction.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/Component.h"
#include "kernel/Observer.h"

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
    std::uint32_t cycle = 0;      // clock edges since the load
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
    // Starts as after a load of the processor as it is now.
    explicit DatapathWatcher(const Processor& processor);

    // A frame of the processor now.
    DatapathFrame frame(const Processor& processor) const;

    // Takes a frame by itself at the end of nanosecond `t` (absolute time,
    // as in Observer::onNanosecondEnd): right after its settle.
    void captureAfterNanosecond(std::int32_t t) { captureAt_ = t; }
    const std::optional<DatapathFrame>& captured() const { return captured_; }

    void onLoad(const Processor& p) override;
    void onNanosecondStart(const Processor& p, std::int32_t t) override;
    void onOutputChange(std::int32_t componentId, int slot, std::int32_t value, std::int32_t t) override;
    void onNanosecondEnd(const Processor& p, std::int32_t t) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

private:
    struct Held {
        StageInstruction::Kind kind = StageInstruction::Kind::Empty;
        std::int32_t address = 0;
    };
    void restart(const Processor& p);
    void freshChanges();

    std::array<Held, 4> held_{};  // ID, EX, MEM, WB
    std::int32_t fetched_ = 0;    // the PC while the cycle ran
    std::vector<std::uint32_t> changed_;
    bool settled_ = true;  // the next change starts a new set
    std::uint32_t cycle_ = 0;
    std::int32_t nanosecond_ = 0;
    std::optional<std::int32_t> captureAt_;
    std::optional<DatapathFrame> captured_;
};

}  // namespace trace
}  // namespace velatrix
