#pragma once
// PipelineChart: which instruction is in IF, ID, EX, MEM and WB during every
// cycle of a run, recorded from the netlist's own signals through the kernel's
// observer seam.
//
// During a cycle the PC's output is the instruction fetched (IF). At the clock
// edge that ends it, the hazard unit's outputs (on a machine with caches, the
// last cache's, which pass the hazard unit's on) say what the registers did,
// and the chart follows them:
//   WB <- MEM, MEM <- EX (EXMEM and MEMWB always latch);
//   EX <- a bubble when the bubble select was on (a load-use stall), else ID;
//   ID <- IF when IFID was enabled, else ID stays (held);
//   IF <- the PC's new output (the same address when the PC was held);
//   and every stage stays when a data cache held them all.
// The chart also keeps, per cycle, whether the edge stalled, where the
// forwarding unit took the operands from, whether the fetch was redirected by
// a branch or a jump, and whether the cycle ended with the clock-period
// warning.
//
// A record is 12 bytes. Records live in fixed chunks of 65,536 cycles; once
// `capacityCycles` are held the oldest chunk is dropped and counted, so a
// long run keeps the newest history in bounded memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "kernel/Observer.h"

namespace velatrix {

class PipelineChart final : public MomentObserver {
public:
    enum Stage { IF = 0, ID, EX, MEM, WB, kStages };
    static constexpr std::uint16_t kEmpty = 0xFFFF;   // no instruction
    static constexpr std::uint16_t kBubble = 0xFFFE;  // the bubble of a stall

    // Where the forwarding unit took a value from.
    enum class Source : std::uint8_t { None = 0, Execute, Memory, MemoryLoad, WriteBack };

    struct Cycle {
        std::array<std::uint16_t, kStages> stage{};  // byte address, kEmpty or kBubble
        std::uint8_t flags = 0;                      // kStall | kRedirect | kWarning | the cache bits | kIfidHeld
        std::uint8_t forwarding = 0;                 // the unit's four selects, packed

        static constexpr std::uint8_t kStall = 1;     // the edge held IF and ID, bubble into EX
        static constexpr std::uint8_t kRedirect = 2;  // the PC took a branch or jump target
        static constexpr std::uint8_t kWarning = 4;   // events were still pending at the edge
        // Machines with caches (datapath/Caches.h):
        static constexpr std::uint8_t kHeldBack = 8;    // a cache held every stage (no bubble)
        // The instruction cache held IF and ID (with kStall: bubble into EX;
        // with kHeldBack: every stage, on a machine without a bubble select).
        static constexpr std::uint8_t kFetchHeld = 16;
        static constexpr std::uint8_t kFetchMiss = 32;  // the fetch missed in the instruction cache
        static constexpr std::uint8_t kDataMiss = 64;   // the access in MEM missed in the data cache
        // IFID kept its instruction at the edge. Settled, the hazard unit
        // holds IFID exactly when it sends a bubble (kStall); at a period
        // too short for it to settle, its outputs need not agree.
        static constexpr std::uint8_t kIfidHeld = 128;

        bool stalled() const { return (flags & kStall) != 0; }
        bool redirected() const { return (flags & kRedirect) != 0; }
        bool warned() const { return (flags & kWarning) != 0; }
        bool heldBack() const { return (flags & kHeldBack) != 0; }
        bool fetchHeld() const { return (flags & kFetchHeld) != 0; }
        bool ifidHeld() const { return (flags & kIfidHeld) != 0; }
        // Operand sources, None when the register file's value was used.
        Source aluA() const;
        Source aluB() const;
        Source storeData() const;   // the store in MEM takes the value being written back
        Source jumpTarget() const;  // the jmpl in ID takes its target from EX or MEM
        static bool holds(std::uint16_t a) { return a != kEmpty && a != kBubble; }
    };

    static constexpr std::size_t kChunkCycles = 65536;
    static constexpr std::size_t kDefaultCapacity = 1'048'576;

    explicit PipelineChart(std::size_t capacityCycles = kDefaultCapacity);

    // Keeps at least this many of the newest cycles (rounded up to chunks).
    void setCapacity(std::size_t capacityCycles);
    std::size_t capacity() const { return capacity_; }

    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

    // Cycles recorded since the load, dropped ones included; cycle k (1-based)
    // is the one that ended with the k-th clock edge.
    std::uint64_t cycles() const { return total_; }
    // The oldest cycle still held (1 when nothing was dropped).
    std::uint64_t firstHeld() const { return total_ - held_ + 1; }
    std::uint64_t dropped() const { return total_ - held_; }
    // Cycle k, if still held.
    std::optional<Cycle> at(std::uint64_t k) const;
    // What the stages hold now, during the cycle under way.
    const std::array<std::uint16_t, kStages>& current() const { return current_; }

    // Forget everything (a load does this too).
    void clear();
    // After a step back to the end of cycle k: forget the cycles after it
    // and take the stages from cycle k's record and the PC.
    void rewindTo(std::uint64_t k, const Processor& p);
    // A step back: rewinds to the machine's own cycle count.
    void onRestore(const Processor& p) override;

    // The chart's reading of the signals, for every observer that follows
    // the stages the same way (run statistics):
    using Stages = std::array<std::uint16_t, kStages>;
    // The stages right after a load: the PC's address in IF, nobody else.
    static Stages stagesAtLoad(const Processor& p);
    // The record of the cycle that the clock edge under way ends, given the
    // stages during it (called from onClockEdge).
    static Cycle readEdge(const Processor& p, const Stages& during, bool warning);
    // The stages after the edge that ends a cycle with record c, the PC
    // standing at its new address: a bubble into EX by c.stalled(), ID
    // moving unless c.ifidHeld(), as the edge took them.
    static Stages stagesAfter(const Cycle& c, const Processor& p);

private:
    using Chunk = std::array<Cycle, kChunkCycles>;
    void push(const Cycle& c);

    std::size_t capacity_;
    std::deque<std::unique_ptr<Chunk>> chunks_;
    std::uint64_t total_ = 0;
    std::uint64_t held_ = 0;
    Stages current_{};
};

}  // namespace velatrix
