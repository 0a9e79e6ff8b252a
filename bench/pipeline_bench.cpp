// Speed of the whole 49-component netlist: simulated cycles per second at
// 5 ns per cycle on a counting loop, and component steps per second, under
// the fast scheduler, the reference scheduler (every component, every pass)
// and the fast one with an observer attached.

#include <benchmark/benchmark.h>

#include <vector>

#include "datapath/Machine.h"
#include "kernel/Observer.h"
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

// Counts what it is told, the least any view does.
class CountingObserver final : public velatrix::Observer {
public:
    std::uint64_t seen = 0;
    void onEvaluate(std::int32_t, std::int32_t) override { ++seen; }
    void onOutputChange(std::int32_t, int, std::int32_t, std::int32_t) override { ++seen; }
    void onBooking(std::int32_t, std::int32_t, std::int32_t, bool) override { ++seen; }
    void onClockEdge(const velatrix::Processor&, std::int32_t, bool) override { ++seen; }
};

void countingLoop(benchmark::State& state, velatrix::Processor::Scheduler scheduler, bool observed) {
    velatrix::Processor p;
    CountingObserver observer;
    p.setScheduler(scheduler);
    if (observed) p.setObserver(&observer);
    velatrix::loadProgram(p, kLoop.data(), static_cast<std::int32_t>(kLoop.size()), nullptr, 0);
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
    if (observed) state.counters["observed/cycle"] = static_cast<double>(observer.seen) / cycles;
}

void BM_CountingLoop_Fast(benchmark::State& state) {
    countingLoop(state, velatrix::Processor::Scheduler::Fast, false);
}
void BM_CountingLoop_Reference(benchmark::State& state) {
    countingLoop(state, velatrix::Processor::Scheduler::Reference, false);
}
void BM_CountingLoop_FastObserved(benchmark::State& state) {
    countingLoop(state, velatrix::Processor::Scheduler::Fast, true);
}
BENCHMARK(BM_CountingLoop_Fast)->Arg(1000);
BENCHMARK(BM_CountingLoop_Reference)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastObserved)->Arg(1000);

void BM_LoadProgram(benchmark::State& state) {
    velatrix::Processor p;
    for (auto _ : state) {
        loadProgram(p, kLoop.data(), static_cast<std::int32_t>(kLoop.size()), nullptr, 0);
        benchmark::DoNotOptimize(p.timeNs);
    }
}
BENCHMARK(BM_LoadProgram);

}  // namespace
