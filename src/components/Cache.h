#pragma once
// Cache — the tags of an instruction or data cache, and the stall its misses
// cost. The words themselves stay in the memory beside it (instruction
// memory, data memory): the cache decides only how long an access takes, so
// memory contents and results are the same with any cache as without.
//
//   inputs   0  operation: 1 = read, 2 = write, anything else = no access
//               (the instruction cache reads on every fetch: constOne)
//            1  byte address (the PC; the data memory's address)
//            2  its own output 5, the cycle stamp (a new cycle: the access
//               of the cycle is decided again)
//            3  PC write enable from the unit before it (hazard unit or the
//               other cache)
//            4  IFID write enable from the unit before it
//            5  bubble select from the unit before it (an instruction cache
//               that holds every stage: the IDEX, EXMEM and MEMWB enable
//               from the unit before it)
//   outputs  0  stall: 1 while this cache holds the pipeline
//            1  PC write enable:   input 3 and not stalling
//            2  IFID write enable: input 4 and not stalling
//            3  bubble select into IDEX: input 5, or 1 while an
//               instruction cache stalls
//            4  IDEX, EXMEM and MEMWB write enable: 0 while a data cache
//               stalls, else 1 (an instruction cache that holds every
//               stage: input 5 and not stalling)
//            5  cycle stamp, counted up at every clock edge
//            6  stall cycles still to come for the access under way
//            7  1 when the register that feeds the cache (PC for the
//               instruction cache, EXMEM for the data cache) was held at
//               the last edge: the access is the one already served
//            8  what the cycle that the last edge ended did (bits below)
//            9  its set, 10 its way, 11 its tag, 12 the tag it evicted
//               (-1 for none), 13 its address
//   delay    0 (the lookup is part of the memory's own delay)
//   clocked  yes: outputs 5 to 13 are published at the clock edge; outputs 0
//            to 4 follow the inputs at once (their captured copies equal
//            them, so the edge does not move them)
//   reset    every line invalid, counters 0, no stall
//
// Output 8 bits: 1 hit, 2 miss, 4 the access was a write, 8 a dirty block was
// written back, 16 the word went to the memory below (write-through, or a
// write miss without write-allocate), 32 a block was brought in, 64 the cache
// stalled in that cycle, 128 a valid block was replaced (output 12 its tag).
//
// Rules, per clock cycle:
//   1. Stall cycles still to come (output 6 > 0): stall; one fewer at the
//      edge. No new access is looked up.
//   2. Otherwise, when output 7 says the access was already served, or there
//      is no access: no stall.
//   3. Otherwise the access is looked up in the set of its address (address /
//      block mod sets; tag = address / block / sets; a word that crosses a
//      block boundary is looked up by its first byte). Its cost in cycles:
//        hit time, on every access;
//        + miss penalty when the block is not there and is brought in (every
//          read miss; a write miss with write-allocate);
//        + miss penalty when the line it replaces is dirty (written back);
//        + miss penalty when the word goes to the memory below: every write
//          of a write-through cache, a write miss without write-allocate.
//      A cost of 0 does not stall. A cost of n stalls this cycle and the
//      n - 1 after it; in the cycle after those the access is served (rule 2)
//      and the pipeline goes on.
//   The victim of a full set: LRU the line used longest ago, FIFO the line
//   brought in longest ago, random the way xorshift32(state) mod ways, the
//   state starting at the seed (0 counts as 1) and moving on once per
//   random choice. An empty line is always taken first, the lowest way.
//   A write-back cache marks a written block dirty; a write-through cache
//   keeps no dirty blocks.
//
// What the stall does (the registers it holds, where bubbles enter):
//   instruction cache: holds PC and IFID and sends bubbles into IDEX, as the
//     hazard unit's load-use stall does; EX, MEM and WB go on. On a machine
//     without a bubble select into IDEX (no hazard unit) it holds every
//     stage, as the data cache does (holdsAll).
//   data cache: holds PC, IFID, IDEX, EXMEM and MEMWB: the whole pipeline
//     stands still, the instruction in write-back too (it writes the same
//     value again, as in every cycle it is there). No bubble enters: a bubble
//     in MEMWB would take away the value the held instructions in EX and MEM
//     were forwarded from write-back, and a store would then write stale data
//     again.
//   The caches chain after the hazard unit (hazard unit -> data cache ->
//   instruction cache): each passes the enables on, cleared while it stalls.
//   Both may stall at once; each counts its own stall cycles.
//
// Every decision is made from the inputs and the state at the start of the
// cycle: a later evaluation in the same cycle with other inputs undoes the
// earlier one first (a glitch changes nothing), and one with the same inputs
// changes nothing. State: valid, dirty, tag and the two ages of every line,
// the counters, the random state and the decision of the cycle under way,
// sized when the cache is built (no allocation in a run).

#include <cstdint>
#include <memory>
#include <optional>

#include "components/CacheConfig.h"
#include "kernel/Component.h"

namespace velatrix {

class Cache final : public Component {
public:
    enum class Role : std::uint8_t { Instruction, Data };
    enum Input : int { kOperation = 0, kAddress, kStampIn, kPcEnableIn, kIfidEnableIn, kBubbleIn, kInputCount };
    enum Output : int {
        kStall = 0, kPcEnable, kIfidEnable, kBubble, kBackEnable,
        kStamp, kRemaining, kHeld, kEvent, kSet, kWay, kTag, kEvicted, kAccessAddress,
    };
    static constexpr int kCombinationalOutputs = 5;  // 0..4
    enum EventBit : std::int32_t {
        kHit = 1, kMiss = 2, kWrite = 4, kWriteBack = 8, kWriteThrough = 16, kFill = 32, kStalled = 64,
        kEvictedValid = 128,
    };

    struct Counters {
        std::uint64_t accesses = 0, hits = 0, misses = 0;
        std::uint64_t writeBacks = 0;     // dirty blocks written to the memory below
        std::uint64_t writeThroughs = 0;  // words written to the memory below directly
        std::uint64_t stallCycles = 0;
        // misses / accesses; none before the first access.
        std::optional<double> missRate() const {
            if (accesses == 0) return std::nullopt;
            return static_cast<double>(misses) / static_cast<double>(accesses);
        }
        bool operator==(const Counters&) const = default;
    };
    struct Line {
        std::uint32_t tag = 0;
        std::uint32_t lastUse = 0;   // use clock at the last access (LRU)
        std::uint32_t broughtIn = 0; // use clock when brought in (FIFO)
        std::uint8_t valid = 0, dirty = 0;
        std::uint16_t pad = 0;
    };

    // holdsAll: an instruction cache that holds every stage (a data cache
    // always does).
    Cache(Role role, const CacheConfig& config, std::int32_t id, std::string name, bool holdsAll = false);

    void compute() override;
    ComputeFn directCompute() const override { return &computeAs<Cache>; }
    void reset() override;
    Storage ownStorage() override { return {raw_.get(), rawBytes_}; }

    Role role() const { return role_; }
    bool holdsAll() const { return holdsAll_; }
    const CacheConfig& config() const { return config_; }
    const Counters& counters() const { return state_->counters; }
    const Line& line(std::int32_t set, std::int32_t way) const {
        return lines_[static_cast<std::size_t>(set * config_.ways + way)];
    }
    // Age mark of a valid line: 0 for the line the policy keeps longest (the
    // newest), up to ways - 1 for the next victim; -1 for an invalid line.
    // LRU orders by last use, FIFO and random by the time brought in.
    std::int32_t age(std::int32_t set, std::int32_t way) const;

private:
    struct Request {
        std::int32_t operation = 0, address = 0, held = 0, remaining = 0;
        bool operator==(const Request&) const = default;
    };
    struct Decision {
        std::int32_t stall = 0, event = 0, set = 0, way = 0, tag = 0, evicted = -1, remaining = 0;
    };
    struct Undo {
        Counters counters;
        Line line;
        std::int32_t lineIndex = -1;  // -1: no line changed
        std::uint32_t useClock = 0, random = 0;
    };
    struct State {
        Counters counters;
        std::uint32_t useClock = 0;
        std::uint32_t random = 1;
        std::int32_t decidedStamp = 0;
        std::int32_t decided = 0;  // 1 once a decision was made since the load
        Request request;
        Decision decision;
        Undo undo;
    };

    void decide(const Request& r);
    void undo();
    std::int32_t victim(std::int32_t set);

    Role role_;
    bool holdsAll_;
    CacheConfig config_;
    std::size_t rawBytes_ = 0;
    std::unique_ptr<std::byte[]> raw_;  // the state, then the lines: one block for snapshots
    State* state_ = nullptr;
    Line* lines_ = nullptr;
};

}  // namespace velatrix
