// Speed of the whole 49-component netlist: simulated cycles per second at
// 5 ns per cycle on a counting loop, component steps per second and the time
// of one step, under the three schedulers (fast; generic, the same steps
// through the virtual settleStep; reference, every component on every pass),
// and the fast one with each view attached: a counting observer, the pipeline
// chart, the timeline recorder, the run statistics, and the set the desktop
// program keeps attached during Execute... (history, chart, recorder and run
// stops).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "CountingLoop.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "debug/History.h"
#include "trace/PipelineChart.h"
#include "debug/RunStops.h"
#include "trace/Statistics.h"
#include "trace/TimelineRecorder.h"

namespace {


// Counts what it is told, the least any view does.
class CountingObserver final : public velatrix::Observer {
public:
    std::uint64_t seen = 0;
    void onEvaluate(std::int32_t, std::int32_t) override { ++seen; }
    void onOutputChange(std::int32_t, int, std::int32_t, std::int32_t) override { ++seen; }
    void onBooking(std::int32_t, std::int32_t, std::int32_t, bool) override { ++seen; }
    void onClockEdge(const velatrix::Processor&, std::int32_t, bool) override { ++seen; }
};


enum class Views { None, Counting, Chart, Recorder, Statistics, Desktop };

void countingLoop(benchmark::State& state, velatrix::Processor::Scheduler scheduler, Views views) {
    velatrix::Processor p{velatrix::standardNetlist()};
    CountingObserver counting;
    velatrix::History history;
    velatrix::PipelineChart chart;
    velatrix::trace::TimelineRecorder recorder;
    velatrix::Statistics statistics;
    velatrix::RunStops stops;
    stops.addBreakpoint(9996);  // never reached: the loop stays below address 32
    velatrix::ObserverList list;
    switch (views) {
        case Views::None: break;
        case Views::Counting: list.add(&counting); break;
        case Views::Chart: list.add(&chart); break;
        case Views::Recorder: list.add(&recorder); break;
        case Views::Statistics: list.add(&statistics); break;
        case Views::Desktop:
            list.add(&history);
            list.add(&chart);
            list.add(&recorder);
            list.add(&stops);
            break;
    }
    p.setScheduler(scheduler);
    if (!list.empty()) p.setObserver(&list);
    velatrix::bench::loadCountingLoop(p);
    const auto cyclesPerIteration = static_cast<std::int32_t>(state.range(0));
    const std::uint64_t stepsBefore = p.stepsTaken;
    for (auto _ : state) {
        p.run(cyclesPerIteration, 0);
        benchmark::DoNotOptimize(p.timeNs);
    }
    const double cycles = static_cast<double>(state.iterations()) * cyclesPerIteration;
    const auto steps = static_cast<double>(p.stepsTaken - stepsBefore);
    state.counters["cycles/s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    // Seconds per step, shown with its prefix (n = nanoseconds).
    state.counters["s/step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["steps/cycle"] = steps / cycles;
    if (views == Views::Counting) state.counters["observed/cycle"] = static_cast<double>(counting.seen) / cycles;
}

using velatrix::Processor;
void BM_CountingLoop_Fast(benchmark::State& state) { countingLoop(state, Processor::Scheduler::Fast, Views::None); }
void BM_CountingLoop_Generic(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Generic, Views::None);
}
void BM_CountingLoop_Reference(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Reference, Views::None);
}
void BM_CountingLoop_FastObserved(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Fast, Views::Counting);
}
void BM_CountingLoop_FastChart(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Fast, Views::Chart);
}
void BM_CountingLoop_FastRecorder(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Fast, Views::Recorder);
}
void BM_CountingLoop_FastStatistics(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Fast, Views::Statistics);
}
void BM_CountingLoop_FastDesktopViews(benchmark::State& state) {
    countingLoop(state, Processor::Scheduler::Fast, Views::Desktop);
}
BENCHMARK(BM_CountingLoop_Fast)->Arg(1000);
BENCHMARK(BM_CountingLoop_Generic)->Arg(1000);
BENCHMARK(BM_CountingLoop_Reference)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastObserved)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastChart)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastRecorder)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastStatistics)->Arg(1000);
BENCHMARK(BM_CountingLoop_FastDesktopViews)->Arg(1000);

// Execute... of state.range(0) cycles through a Session, with the desktop's
// options or with every view off: what the desktop's views cost, measured
// behind the same calls as the bare kernel.
void execute(benchmark::State& state, const velatrix::Session::Options& options, bool timelineShown = false,
             bool datapathShown = false) {
    velatrix::Session session(options);
    session.followTimelineInRuns(timelineShown);
    session.watchDatapath(datapathShown);
    const auto cycles = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        velatrix::bench::loadCountingLoop(session);  // the clock starts again
        state.ResumeTiming();
        benchmark::DoNotOptimize(velatrix::bench::execute(session, cycles));
    }
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cycles, benchmark::Counter::kIsRate);
}
void BM_Execute_Bare(benchmark::State& state) { execute(state, velatrix::bench::bareOptions()); }
void BM_Execute_DesktopViews(benchmark::State& state) { execute(state, velatrix::bench::desktopOptions()); }
// With the Timeline panel shown the recorder watches the run as it goes.
void BM_Execute_DesktopViewsTimelineShown(benchmark::State& state) {
    execute(state, velatrix::bench::desktopOptions(), true);
}
// With the Datapath panel shown its watcher sits out the run and hears the
// last cycles again afterwards, with the recorder.
void BM_Execute_DesktopViewsDatapathShown(benchmark::State& state) {
    execute(state, velatrix::bench::desktopOptions(), false, true);
}
// The page's worker: the same views, the run made of pieces of 50,000 cycles.
void BM_Execute_PageInPieces(benchmark::State& state) {
    velatrix::Session session(velatrix::bench::desktopOptions());
    const auto cycles = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        velatrix::bench::loadCountingLoop(session);
        state.ResumeTiming();
        session.beginRunInPieces(cycles);
        for (std::int32_t done = 0; done < cycles;) done += session.runCycles(std::min(50000, cycles - done)).ran;
        session.endRunInPieces();
    }
    state.counters["cycles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * cycles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Execute_Bare)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_DesktopViewsDatapathShown)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_PageInPieces)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_DesktopViews)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Execute_DesktopViewsTimelineShown)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LoadProgram(benchmark::State& state) {
    velatrix::Processor p{velatrix::standardNetlist()};
    for (auto _ : state) {
        velatrix::bench::loadCountingLoop(p);
        benchmark::DoNotOptimize(p.timeNs);
    }
}
BENCHMARK(BM_LoadProgram);

}  // namespace
