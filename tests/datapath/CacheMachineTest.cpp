// Machines with caches: the same results as without, the hit and miss counts
// of a plain cache model fed the plain executor's accesses, and the stall
// cycles the rules give.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/Cache.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "support/PlainCache.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"

namespace velatrix {
namespace {

using testing::PlainCache;
using testing::ProgramGenerator;
using Access = ReferenceExecutor::Access;

CacheConfig config(const std::string& text) {
    std::string error;
    const std::optional<CacheConfig> c = parseCacheConfig(text, error);
    EXPECT_TRUE(c.has_value()) << text << ": " << error;
    return c.value_or(CacheConfig{});
}

// One access as the cache's published record shows it.
struct Seen {
    Access access;
    bool hit;
};

struct CacheRun {
    Processor processor;
    std::vector<Seen> fetches, data;
    std::uint64_t cycles = 0;

    CacheRun(const CacheChoice& caches, const std::vector<std::uint32_t>& program,
             const std::vector<std::uint8_t>& data, const MachineDesign& machine = standardMachine())
        : processor(netlistWithCaches(machine, {}, caches)) {
        loadProgram(processor, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                    static_cast<std::int32_t>(data.size()));
    }
    void cycle() {
        processor.run(1, 0);
        ++cycles;
        note(instructionCache(processor), fetches);
        note(dataCache(processor), data);
    }
    static void note(const Cache* c, std::vector<Seen>& into) {
        if (c == nullptr) return;
        const std::int32_t e = c->out(Cache::kEvent);
        if ((e & (Cache::kHit | Cache::kMiss)) == 0) return;
        into.push_back({{c->role() == Cache::Role::Instruction, (e & Cache::kWrite) != 0,
                         static_cast<std::uint32_t>(c->out(Cache::kAccessAddress))},
                        (e & Cache::kHit) != 0});
    }
    std::int32_t reg(int r) const { return registerFile(processor).storage[static_cast<std::size_t>(r)]; }
};

struct Case {
    const char* icache;  // "" for none
    const char* dcache;
};
// Direct-mapped and associative, every policy, both write policies, with
// and without write-allocate, a hit time, a penalty of 0 and of 1.
const Case kCases[] = {
    {"sets=4,ways=1,block=8,miss=3", "sets=4,ways=1,block=8,miss=3"},
    {"sets=2,ways=2,block=4,policy=fifo,miss=5", "sets=2,ways=4,block=4,policy=lru,write=back,miss=4"},
    {"", "sets=1,ways=2,block=16,policy=random,seed=7,write=through,allocate=off,hit=1,miss=2"},
    {"sets=8,ways=2,block=16,policy=random,seed=3,hit=1,miss=1", ""},
    {"sets=1,ways=1,block=4,miss=0", "sets=2,ways=1,block=4,write=through,allocate=on,miss=6"},
    {"sets=16,ways=2,block=16,miss=10", "sets=16,ways=2,block=16,policy=lru,write=back,allocate=off,miss=10"},
};

CacheChoice choiceOf(const Case& k) {
    CacheChoice c;
    if (*k.icache != '\0') c.instruction = config(k.icache);
    if (*k.dcache != '\0') c.data = config(k.dcache);
    return c;
}

TEST(CacheMachine, RandomProgramsEndAsOnThePlainExecutorAndCountAsThePlainModel) {
    for (const Case& k : kCases) {
        const CacheChoice caches = choiceOf(k);
        for (int seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string("program ") + std::to_string(seed) + ", icache " + k.icache + ", dcache " +
                         k.dcache);
            ProgramGenerator gen(static_cast<unsigned>(seed));
            const std::vector<std::uint32_t> program = gen.generate(40);
            const std::vector<std::uint8_t> data = gen.data();
            std::vector<Access> accesses;
            ReferenceExecutor reference(program, data);
            reference.accessLog = &accesses;
            const int executed = reference.runToEnd(100000);
            std::vector<Access> fetches, loads;
            for (const Access& a : accesses) (a.instruction ? fetches : loads).push_back(a);

            CacheRun run(caches, program, data);
            // Until every fetch and data access of the program has been made,
            // then long enough for the last instruction to write back.
            const std::uint64_t limit = 200000;
            while (run.cycles < limit && (run.fetches.size() < (caches.instruction ? fetches.size() : 0) ||
                                          run.data.size() < (caches.data ? loads.size() : 0)))
                run.cycle();
            ASSERT_LT(run.cycles, limit);
            // The slowest access costs hit + 3 x miss (a fill, a write-back
            // and a write-through); four stages to drain.
            const auto slowest = [](const std::optional<CacheConfig>& c) {
                return c ? c->hitCycles + 3 * c->missCycles + 1 : 1;
            };
            for (int n = 0; n < 5 * (slowest(caches.instruction) + slowest(caches.data)) + 10; ++n) run.cycle();
            ASSERT_GT(executed, 0);

            for (int r = 0; r < 32; ++r)
                ASSERT_EQ(run.reg(r), reference.registers[static_cast<std::size_t>(r)]) << "r" << r;
            ASSERT_TRUE(dataMemory(run.processor).storage == reference.memory);

            const auto compare = [](const std::optional<CacheConfig>& c, const Cache* cache,
                                    const std::vector<Access>& expected, const std::vector<Seen>& seen, bool exact) {
                if (!c) return;
                ASSERT_NE(cache, nullptr);
                if (exact) {
                    ASSERT_EQ(seen.size(), expected.size());
                }
                ASSERT_GE(seen.size(), expected.size());
                PlainCache model(*c);
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    ASSERT_EQ(seen[i].access, expected[i]) << "access " << i;
                    ASSERT_EQ(seen[i].hit, model.access(expected[i].address, expected[i].write).hit) << "access " << i;
                }
                // Past the program's end the pipeline fetches on: feed those too.
                for (std::size_t i = expected.size(); i < seen.size(); ++i)
                    ASSERT_EQ(seen[i].hit, model.access(seen[i].access.address, seen[i].access.write).hit);
                const Cache::Counters& n = cache->counters();
                EXPECT_EQ(n.accesses, model.accesses);
                EXPECT_EQ(n.hits, model.hits);
                EXPECT_EQ(n.misses, model.misses);
                EXPECT_EQ(n.writeBacks, model.writeBacks);
                EXPECT_EQ(n.writeThroughs, model.writeThroughs);
                // Every stall cycle the rules give, stalled or (the fetches
                // past the end) still to come.
                EXPECT_EQ(n.stallCycles + static_cast<std::uint64_t>(cache->out(Cache::kRemaining)),
                          model.stallCycles);
            };
            compare(caches.instruction, instructionCache(run.processor), fetches, run.fetches, false);
            compare(caches.data, dataCache(run.processor), loads, run.data, true);
        }
    }
}

// On every machine of the registry, whatever its hazards do, a program ends
// with the registers and memory it ends with on the same machine without
// caches. A cache that holds every stage (the data cache; the instruction
// cache on a machine without a bubble select, which has no hazard unit) is
// invisible but for time: after the same number of cycles in which no cache
// held the pipeline, the machine is where it is without caches, also where
// its hazards make the program run on for ever.
TEST(CacheMachine, EveryMachineEndsAsWithoutCaches) {
    CacheChoice dataOnly = choiceOf(kCases[0]), fetchOnly = choiceOf(kCases[0]);
    dataOnly.instruction.reset();
    fetchOnly.data.reset();
    const CacheChoice choices[] = {dataOnly, fetchOnly, choiceOf(kCases[1]), choiceOf(kCases[3])};
    for (const MachineDesign* machine : machineRegistry()) {
        if (machine->find("IFID") < 0) continue;  // the caches hang on the pipeline registers
        const bool bubbles = machine->find("s2_stallMux") >= 0;
        for (const CacheChoice& caches : choices) {
            for (int seed = 1; seed <= 15; ++seed) {
                SCOPED_TRACE(machine->name + ", program " + std::to_string(seed) + ", caches " +
                             (caches.instruction ? caches.instruction->text() : "-") + " " +
                             (caches.data ? caches.data->text() : "-"));
                ProgramGenerator gen(static_cast<unsigned>(seed));
                const std::vector<std::uint32_t> program = gen.generate(40);
                const std::vector<std::uint8_t> data = gen.data();
                ReferenceExecutor reference(program, data);
                const int cycles = 2 * reference.runToEnd(100000) + 10;
                CacheRun plain({}, program, data, *machine);
                CacheRun cached(caches, program, data, *machine);
                for (int n = 0; n < cycles; ++n) plain.cycle();
                if (const Cache* i = instructionCache(cached.processor)) {
                    ASSERT_EQ(i->holdsAll(), !bubbles);
                }
                if (bubbles && caches.instruction) {
                    // The fetch stalls with bubbles: the same end, later.
                    while (cached.cycles < static_cast<std::uint64_t>(cycles) * 12) cached.cycle();
                } else {
                    for (int moved = 0; moved < cycles && cached.cycles < 100000;) {
                        cached.cycle();
                        bool held = false;
                        for (const Cache* c : {instructionCache(cached.processor), dataCache(cached.processor)})
                            held = held || (c != nullptr && c->out(Cache::kStall) != 0);
                        if (!held) ++moved;
                    }
                }
                for (int r = 0; r < 32; ++r) ASSERT_EQ(cached.reg(r), plain.reg(r)) << "r" << r;
                ASSERT_TRUE(dataMemory(cached.processor).storage == dataMemory(plain.processor).storage);
                if (!(bubbles && caches.instruction)) {
                    ASSERT_EQ(cached.processor.component(cached.processor.pcId).out(0),
                              plain.processor.component(plain.processor.pcId).out(0));
                }
            }
        }
    }
}

// The cycle-level path leaves a machine with caches to the event kernel: its
// proof names the cache, and the machine without caches takes the path.
TEST(CacheMachine, TheCycleLevelPathLeavesCachesToTheEventKernel) {
    CacheChoice caches = choiceOf(kCases[0]);
    for (const MachineDesign* machine : machineRegistry()) {
        if (machine->find("IFID") < 0) {
            // No pipeline registers to hold: refused, with the reason.
            EXPECT_THROW(Processor{netlistWithCaches(*machine, {}, caches)}, std::logic_error);
            continue;
        }
        Processor plain{netlistOf(*machine)};
        Processor cached{netlistWithCaches(*machine, {}, caches)};
        EXPECT_FALSE(needsEventKernel(plain));
        EXPECT_TRUE(needsEventKernel(cached));
        EXPECT_NE(cached.cycleLevelObstacle().find("Cache\""), std::string::npos) << cached.cycleLevelObstacle();
        EXPECT_EQ(plain.cycleLevelObstacle().find("Cache"), std::string::npos) << plain.cycleLevelObstacle();
    }
}

// A data-cache miss holds every stage: the run is the run without the cache,
// moved on by exactly the cache's stall cycles, and the statistics count each
// instruction once however long it waited.
TEST(CacheMachine, ADataCacheAddsExactlyItsStallCyclesAndTheStatisticsCountEachInstructionOnce) {
    std::uint64_t stalled = 0;
    for (int seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("program " + std::to_string(seed));
        ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(40);
        const std::vector<std::uint8_t> data = gen.data();
        ReferenceExecutor reference(program, data);
        const auto executed = static_cast<std::uint64_t>(reference.runToEnd(100000));
        // Cycles until the executed instructions have all left write-back.
        const auto finish = [&](const CacheChoice& caches, Statistics& stats, const Cache** cache) {
            CacheRun run(caches, program, data);
            run.processor.setObserver(&stats);
            stats.onLoad(run.processor);
            while (stats.totals().completed < executed && run.cycles < 100000) run.cycle();
            *cache = dataCache(run.processor);
            return std::pair{run.cycles, dataCache(run.processor) ? dataCache(run.processor)->counters() : Cache::Counters{}};
        };
        Statistics plain, cached;
        const Cache* none = nullptr;
        const Cache* d = nullptr;
        CacheChoice caches;
        caches.data = config("sets=2,ways=1,block=8,write=back,miss=4");
        const auto [plainCycles, unused] = finish({}, plain, &none);
        const auto [cachedCycles, counters] = finish(caches, cached, &d);
        EXPECT_EQ(cachedCycles, plainCycles + counters.stallCycles);
        EXPECT_EQ(cached.totals().completed, plain.totals().completed);
        EXPECT_EQ(cached.totals().memoryReads, plain.totals().memoryReads);
        EXPECT_EQ(cached.totals().forwarded, plain.totals().forwarded);
        EXPECT_EQ(cached.totals().stallsByCause[static_cast<int>(Statistics::Cause::CacheMiss)], counters.stallCycles);
        EXPECT_EQ(cached.totals().stallCycles, plain.totals().stallCycles + counters.stallCycles);
        stalled += counters.stallCycles;
    }
    EXPECT_GT(stalled, 0u);
}

}  // namespace
}  // namespace velatrix
