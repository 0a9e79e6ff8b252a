// The counting loop of CountingLoop.h on every machine of the registry, in
// one run: simulated cycles per second at each machine's default period,
// with the machine's CPI on the loop (stall cycles differ: no-forwarding
// interlocks, no-hazard-unit and bare never stall and compute other values)
// so that the cost of simulating a machine and its cycles are read apart.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CountingLoop.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "trace/Statistics.h"

namespace {

using velatrix::MachineDesign;
using velatrix::Processor;

void runMachine(benchmark::State& state, const MachineDesign* machine) {
    const std::unique_ptr<Processor> p = velatrix::buildProcessor(*machine);
    velatrix::bench::loadCountingLoop(*p);
    const auto cycles = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        if (p->cyclesSinceLoad() > 50'000'000) velatrix::bench::loadCountingLoop(*p);
        p->run(cycles, 0);
    }
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cycles, benchmark::Counter::kIsRate);
    // The machine's CPI on the loop, measured apart from the timed runs.
    const std::unique_ptr<Processor> counted = velatrix::buildProcessor(*machine);
    velatrix::Statistics stats;
    counted->setObserver(&stats);
    velatrix::bench::loadCountingLoop(*counted);
    counted->run(2000, 0);
    state.counters["cpi"] = stats.totals().cpi().value_or(0.0);
    state.counters["nsPerCycle"] = machine->defaultNsPerCycle;
    counted->setObserver(nullptr);
}

const bool kRegistered = [] {
    for (const MachineDesign* m : velatrix::machineRegistry())
        benchmark::RegisterBenchmark(("BM_CountingLoopOnMachine/" + m->name).c_str(), runMachine, m)->Arg(1000);
    return true;
}();

}  // namespace
