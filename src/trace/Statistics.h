#pragma once
// Statistics: how well the pipeline did since the load, and why. An observer
// that follows the stages exactly as the pipeline chart does (it calls the
// chart's own reading of the hazard, forwarding and control units) and counts:
//
//   cycles               clock edges since the load
//   completed            instructions that left write-back (bubbles and
//                        empty stages do not count)
//   stall cycles         edges at which the hazard unit held PC and IFID, by
//                        cause: LoadUse, the instruction in decode reads the
//                        register the load in execute writes; ImmediateBits,
//                        it does not, but the bits the unit compares (14..18
//                        and 0..4) hold that number in an immediate or a
//                        displacement; Unsettled, no load was in execute
//                        at all: at a clock period too short for the hazard
//                        unit to settle, its stall signal can be left over
//                        from the cycle before. Each stall is kept with its
//                        producer (the load, none for Unsettled), its
//                        consumer and the register. On a machine with
//                        caches also CacheMiss: a cache held the pipeline,
//                        the producer being the instruction that missed
//                        (the fetch in IF, or the access in MEM; its
//                        consumer the instruction held in decode behind an
//                        instruction-cache miss, none for the data cache).
//                        An edge at which the data cache held every stage
//                        moves no instruction: it counts as a stall cycle
//                        and for nothing else.
//                        On a machine whose hazard unit interlocks every
//                        read-after-write (no-forwarding), ReadAfterWrite:
//                        the instruction in decode reads a register that the
//                        instruction in execute (or else the one in memory)
//                        writes.
//   stale reads          on a machine without a hazard unit: an instruction
//                        that left decode having read a register before the
//                        instruction writing it had produced the value (with
//                        forwarding, a load just before it; without, any
//                        writer in execute or memory). Kept like the stalls,
//                        with producer, consumer and register.
//   bubbles              cycles with the bubble of a stall in execute
//   branches             decided in decode at an edge that did not stall:
//                        taken (the fetch was redirected) or not; jumps (call,
//                        jmpl) the same way; delay slots, the instruction
//                        fetched behind a branch or jump
//   forwarded operands   the chart's forwarding marks, by path
//   memory reads/writes  a load or a store in the memory stage
//   warnings             cycles that ended with the clock-period warning
//
// and, per instruction address, the times completed, the stall cycles it
// suffered (held in decode), the stall cycles it caused (the load in
// execute) and the operands forwarded to it.
//
// A step back: onRestore takes away the cycles after Processor::
// cyclesSinceLoad(), from a record of the last `rewindCycles` cycles (12
// bytes each, allocated once); the counts are then those of a fresh run to
// that cycle. Further back than that, counting starts again at the new
// present (countedFrom() says where).
//
// Memory: the rewind record, the per-address table (32 bytes an instruction
// word, sized at the load from the program in instruction memory, growing
// only if the machine runs beyond it) and one entry per distinct stall (same
// producer, consumer, register and cause). Nothing is allocated per cycle
// beyond that amortised growth.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "trace/PipelineChart.h"

namespace velatrix {

class Statistics final : public MomentObserver {
public:
    enum class Cause : std::uint8_t { LoadUse = 0, ImmediateBits = 1, Unsettled = 2, CacheMiss = 3, ReadAfterWrite = 4 };
    static constexpr int kCauses = 5;

    // A stall as the hazard unit made it: the load in execute (kEmpty for
    // Unsettled), the instruction it held in decode (kEmpty when decode held
    // none) and the register the load writes (0 for Unsettled).
    // Stall::reg of a CacheMiss: which cache held the pipeline.
    static constexpr std::uint8_t kInstructionCacheMiss = 1, kDataCacheMiss = 2;
    struct Stall {
        std::uint16_t producer = PipelineChart::kEmpty;
        std::uint16_t consumer = PipelineChart::kEmpty;
        std::uint8_t reg = 0;
        Cause cause = Cause::LoadUse;
    };
    struct StallCount {
        Stall stall;
        std::uint64_t cycles = 0;
    };

    // Forwarded operands by path: where the value came from, where it went.
    struct Forwarded {
        std::uint64_t aluAFromMem = 0, aluAFromWb = 0;
        std::uint64_t aluBFromMem = 0, aluBFromWb = 0;
        std::uint64_t storeDataFromWb = 0;
        std::uint64_t jumpTargetFromEx = 0, jumpTargetFromMem = 0, jumpTargetFromMemLoad = 0;
        std::uint64_t total() const {
            return aluAFromMem + aluAFromWb + aluBFromMem + aluBFromWb + storeDataFromWb + jumpTargetFromEx +
                   jumpTargetFromMem + jumpTargetFromMemLoad;
        }
        bool operator==(const Forwarded&) const = default;
    };

    struct Totals {
        std::uint64_t cycles = 0;
        std::uint64_t completed = 0;
        std::uint64_t stallCycles = 0;
        std::uint64_t stallsByCause[kCauses] = {};
        std::uint64_t bubbles = 0;
        std::uint64_t branchesTaken = 0;
        std::uint64_t branchesNotTaken = 0;
        std::uint64_t jumps = 0;
        std::uint64_t delaySlots = 0;
        std::uint64_t memoryReads = 0;
        std::uint64_t memoryWrites = 0;
        std::uint64_t warnings = 0;
        std::uint64_t staleReads = 0;
        Forwarded forwarded;

        // cycles / completed; none while nothing has completed.
        std::optional<double> cpi() const;
        // completed / cycles; none before the first cycle.
        std::optional<double> ipc() const;
        bool operator==(const Totals&) const = default;
    };

    // One instruction address.
    struct Line {
        std::uint64_t completed = 0;
        std::uint64_t stallCycles = 0;   // held in decode by a stall
        std::uint64_t stallsCaused = 0;  // the load in execute that stalled
        std::uint64_t forwarded = 0;     // operands forwarded to it
        std::uint64_t cacheMisses = 0;   // its fetch or its data access missed in a cache
        bool any() const { return (completed | stallCycles | stallsCaused | forwarded | cacheMisses) != 0; }
        bool operator==(const Line&) const = default;
    };

    // `rewindCycles`: the machine's one rewind horizon, or History::reach()
    // of another history.
    explicit Statistics(std::size_t rewindCycles = Processor::kRewindReach);

    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;
    void onRestore(const Processor& p) override;

    const Totals& totals() const { return totals_; }
    // The address's line (all zero for an address never seen).
    Line line(std::uint16_t address) const;
    // Byte address of the last table entry + 4: lines 0, 4, ... below it.
    std::uint32_t addressLimit() const { return static_cast<std::uint32_t>(lines_.size()) * 4; }
    // Every distinct stall with the cycles it cost, ordered by consumer,
    // then producer, register and cause.
    std::vector<StallCount> stalls() const;
    // Every distinct stale read with the times it happened (cause unused),
    // in the same order.
    std::vector<StallCount> staleReads() const;
    // The cycle after which counting began: 0 from the load, later after a
    // step back further than the rewind record reaches.
    std::uint64_t countedFrom() const { return countedFrom_; }

    // The stall that cycle record c shows, if its edge stalled. Reads the
    // instruction words from instruction memory.
    static std::optional<Stall> stallOf(const PipelineChart::Cycle& c, const Processor& p);
    // The register the instruction leaving decode at this edge read before
    // its producer had made it, on a machine without a hazard unit.
    static std::optional<Stall> staleReadOf(const PipelineChart::Cycle& c, const Processor& p);

private:
    // Adds (sign 1) or takes away (sign -1) one cycle's counts.
    void account(const PipelineChart::Cycle& c, const Processor& p, int sign);
    void countStall(const PipelineChart::Cycle& c, const Processor& p, int sign);
    Line& lineAt(std::uint16_t address);
    void clear(const Processor& p);

    Totals totals_;
    std::vector<Line> lines_;
    std::vector<StallCount> stalls_;
    std::vector<StallCount> staleReads_;
    PipelineChart::Stages current_{};
    std::uint64_t countedFrom_ = 0;
    bool loaded_ = false;
    // The newest cycles' records, a ring: cycle k sits at (k - 1) % size.
    std::vector<PipelineChart::Cycle> recent_;
    std::uint64_t held_ = 0;  // records in the ring, the newest being cycle totals_.cycles + countedFrom_
};

}  // namespace velatrix
