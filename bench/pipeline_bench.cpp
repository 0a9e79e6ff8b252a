// Speed of the whole 49-component netlist: simulated cycles per second at
// 5 ns per cycle on a counting loop, and component steps per second.

#include <benchmark/benchmark.h>

#include <vector>

#include "kernel/Processor.h"

namespace {

// r1 counts down from a large number; the loop body keeps the ALU, the
// forwarding paths, data memory and the branch unit busy.
//   0: sethi 1000, %r1        4: add %r0, 3, %r2
//   8: loop: add %r2, %r1, %r3
//  12: st %r0, 16, %r3       16: ld %r0, 16, %r4
//  20: subcc %r1, 1, %r1     24: bne loop
//  28: add %r4, %r2, %r5     (delay slot)
const std::vector<std::uint32_t> kLoop = {
    0x030003E8u, 0x84002003u, 0x86008001u, 0xC6202010u,
    0xC8402010u, 0x82A06001u, 0x12BFFFFBu, 0x8A010002u,
};

void BM_CountingLoop(benchmark::State& state) {
    velatrix::Processor p;
    p.loadProgram(kLoop.data(), static_cast<std::int32_t>(kLoop.size()), nullptr, 0);
    const auto cyclesPerIteration = static_cast<std::int32_t>(state.range(0));
    const std::uint64_t stepsBefore = p.stepsTaken;
    for (auto _ : state) {
        p.run(cyclesPerIteration, 0);
        benchmark::DoNotOptimize(p.timeNs);
    }
    const double cycles = static_cast<double>(state.iterations()) * cyclesPerIteration;
    state.counters["cycles/s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["steps/s"] =
        benchmark::Counter(static_cast<double>(p.stepsTaken - stepsBefore), benchmark::Counter::kIsRate);
    state.counters["steps/cycle"] = static_cast<double>(p.stepsTaken - stepsBefore) / cycles;
}
BENCHMARK(BM_CountingLoop)->Arg(1000);

void BM_LoadProgram(benchmark::State& state) {
    velatrix::Processor p;
    for (auto _ : state) {
        p.loadProgram(kLoop.data(), static_cast<std::int32_t>(kLoop.size()), nullptr, 0);
        benchmark::DoNotOptimize(p.timeNs);
    }
}
BENCHMARK(BM_LoadProgram);

}  // namespace
