// Machines with caches against the same machine without: simulated cycles
// per second at 5 ns per cycle, in one run, on the counting loop of
// CountingLoop.h (one store and one load per pass, always the same word: the
// data cache hits after the first pass) and on a memory-heavy loop that
// walks 2 KB of data memory with a stride of one word, loading and storing
// every word (the data cache misses once per block). Counters report the
// simulated cycles per pass of the program and the caches' miss rates, so
// the cost of a miss and the cost of simulating the caches are read apart.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

#include "CountingLoop.h"
#include "components/Cache.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace {

using velatrix::CacheChoice;
using velatrix::Processor;

// Adds 1 to each of the words at 0..2044, then starts again:
//   0: top: add %r0, 0, %r1     4: loop: ld %r1, 0, %r2
//   8: add %r2, 1, %r2         12: st %r1, 0, %r2
//  16: subcc %r1, 2044, %r0    20: bne loop
//  24: add %r1, 4, %r1 (delay) 28: ba top
//  32: add %r0, %r0, %r0
constexpr std::array<std::uint32_t, 9> kMemoryLoop = {
    0x82002000u,  // add %r0, 0, %r1
    0xC4406000u,  // ld %r1, 0, %r2
    0x8400A001u,  // add %r2, 1, %r2
    0xC4206000u,  // st %r1, 0, %r2
    0x80A067FCu,  // subcc %r1, 2044, %r0
    0x12BFFFFBu,  // bne loop
    0x82006004u,  // add %r1, 4, %r1
    0x10BFFFF8u,  // ba top
    0x80000000u,  // add %r0, %r0, %r0
};

enum class Program { Counting, Memory };

CacheChoice cachesFor(bool with) {
    CacheChoice c;
    if (!with) return c;
    velatrix::CacheConfig i, d;
    i.sets = 16;
    i.blockBytes = 16;
    d.sets = 16;
    d.ways = 2;
    d.blockBytes = 16;
    c.instruction = i;
    c.data = d;
    return c;
}

void run(benchmark::State& state, Program program, bool withCaches) {
    Processor p{velatrix::standardWithCaches(cachesFor(withCaches))};
    const auto load = [&] {
        if (program == Program::Counting) velatrix::bench::loadCountingLoop(p);
        else velatrix::loadProgram(p, kMemoryLoop.data(), static_cast<std::int32_t>(kMemoryLoop.size()), nullptr, 0);
    };
    load();
    const auto cycles = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        if (p.cyclesSinceLoad() > 50'000'000) load();
        p.run(cycles, 0);
    }
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * cycles,
                                                    benchmark::Counter::kIsRate);
    if (const velatrix::Cache* d = velatrix::dataCache(p))
        state.counters["dataMissRate"] = d->counters().missRate().value_or(0.0);
    if (const velatrix::Cache* i = velatrix::instructionCache(p))
        state.counters["instructionMissRate"] = i->counters().missRate().value_or(0.0);
}

void BM_CountingLoop_NoCaches(benchmark::State& s) { run(s, Program::Counting, false); }
void BM_CountingLoop_Caches(benchmark::State& s) { run(s, Program::Counting, true); }
void BM_MemoryLoop_NoCaches(benchmark::State& s) { run(s, Program::Memory, false); }
void BM_MemoryLoop_Caches(benchmark::State& s) { run(s, Program::Memory, true); }
BENCHMARK(BM_CountingLoop_NoCaches)->Arg(1000);
BENCHMARK(BM_CountingLoop_Caches)->Arg(1000);
BENCHMARK(BM_MemoryLoop_NoCaches)->Arg(1000);
BENCHMARK(BM_MemoryLoop_Caches)->Arg(1000);

}  // namespace
