// What watching a run costs: the counting loop of pipeline_bench with the
// timeline recorder (the default 10,000 cycles), a streaming VCD dump, the
// critical-path analysis of every cycle, the pipeline chart, or the run
// statistics attached; and the recorder's memory per held cycle. Compare
// cycles/s with BM_CountingLoop_Fast.

#include <benchmark/benchmark.h>

#include <ostream>
#include <streambuf>
#include <vector>

#include "CountingLoop.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "trace/CriticalPath.h"
#include "trace/PipelineChart.h"
#include "trace/Statistics.h"
#include "trace/TimelineRecorder.h"
#include "trace/Vcd.h"

namespace {


// Takes bytes and forgets them, counting.
class CountingBuffer final : public std::streambuf {
public:
    // Running total of characters written through the sink; watchedLoop divides it by the
    // simulated cycles for the VCD figure.
    std::uint64_t bytes = 0;

protected:
    // The buffer sets up no put area, so a character written singly lands here. Returning c, which
    // is not the end-of-file value, tells the stream that the write succeeded.
    int overflow(int c) override {
        ++bytes;
        return c;
    }
    // Claims the whole block as written. A smaller result would make the ostream set its bad bit
    // and drop later output, and the byte count would then stop growing.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
};

enum class Watcher { Recorder, Vcd, CriticalPath, Chart, Statistics };

// Builds all the watchers whatever the choice, but attaches just the chosen one, so the timed loop
// differs only in what observes it.
void watchedLoop(benchmark::State& state, Watcher watcher) {
    velatrix::Processor p{velatrix::standardNetlist()};
    velatrix::trace::TimelineRecorder recorder(watcher == Watcher::CriticalPath ? 16 : 10000);
    velatrix::trace::CriticalPathSummary summary;
    velatrix::trace::CriticalPathCollector collector(recorder, summary);
    CountingBuffer buffer;
    std::ostream sink(&buffer);
    velatrix::trace::VcdStream vcd(sink);
    velatrix::PipelineChart chart;
    velatrix::Statistics statistics;
    velatrix::ObserverList observers;
    switch (watcher) {
        case Watcher::Recorder: observers.add(&recorder); break;
        case Watcher::Vcd: observers.add(&vcd); break;
        // The collector was built on this recorder, so this case needs both attached, the recorder
        // ahead of the collector.
        case Watcher::CriticalPath:
            observers.add(&recorder);
            observers.add(&collector);
            break;
        case Watcher::Chart: observers.add(&chart); break;
        case Watcher::Statistics: observers.add(&statistics); break;
    }
    // Attached before the program is loaded and kept for the whole benchmark. The list holds plain
    // pointers to the locals above.
    p.setObserver(&observers);
    velatrix::bench::loadCountingLoop(p);
    const auto cyclesPerIteration = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        p.run(cyclesPerIteration, 0);
        benchmark::DoNotOptimize(p.timeNs);
    }
    // Simulated cycles over all iterations: with an argument of 1000, 50 iterations make 50,000
    // cycles. The kIsRate flag then divides this by the elapsed time.
    const double cycles = static_cast<double>(state.iterations()) * cyclesPerIteration;
    state.counters["cycles/s"] = benchmark::Counter(cycles, benchmark::Counter::kIsRate);
    // The count is a divisor below, so an empty recorder reports no memory figures.
    if (watcher == Watcher::Recorder && recorder.cycleCount() > 0) {
        state.counters["held cycles"] = static_cast<double>(recorder.cycleCount());
        state.counters["bytes/cycle"] =
            static_cast<double>(recorder.memoryBytes()) / static_cast<double>(recorder.cycleCount());
    }
    if (watcher == Watcher::Vcd) state.counters["VCD bytes/cycle"] = static_cast<double>(buffer.bytes) / cycles;
}

void BM_CountingLoop_Recorded(benchmark::State& state) { watchedLoop(state, Watcher::Recorder); }
void BM_CountingLoop_VcdStream(benchmark::State& state) { watchedLoop(state, Watcher::Vcd); }
void BM_CountingLoop_CriticalPaths(benchmark::State& state) { watchedLoop(state, Watcher::CriticalPath); }
BENCHMARK(BM_CountingLoop_Recorded)->Arg(1000);
BENCHMARK(BM_CountingLoop_VcdStream)->Arg(1000);
void BM_CountingLoop_Chart(benchmark::State& state) { watchedLoop(state, Watcher::Chart); }
void BM_CountingLoop_Statistics(benchmark::State& state) { watchedLoop(state, Watcher::Statistics); }
BENCHMARK(BM_CountingLoop_CriticalPaths)->Arg(1000);
BENCHMARK(BM_CountingLoop_Chart)->Arg(1000);
BENCHMARK(BM_CountingLoop_Statistics)->Arg(1000);

// A view's query: every event of 50 cycles in the middle of a full window.
void BM_RecorderWindowQuery(benchmark::State& state) {
    velatrix::Processor p{velatrix::standardNetlist()};
    velatrix::trace::TimelineRecorder recorder;
    p.setObserver(&recorder);
    velatrix::bench::loadCountingLoop(p);
    p.run(12000, 0);
    // At 5 ns a cycle, 10,000 held cycles span 50,000 ns, so 25,000 ns past the oldest one is the
    // middle. The 250 ns queried below are the 50 cycles.
    const std::int32_t from = recorder.firstTime() + 25000;
    std::uint64_t events = 0;
    for (auto _ : state) {
        recorder.forEachEvent(from, from + 250, [&](const velatrix::trace::TimelineEvent&) {
            ++events;
            return true;
        });
        // Built anew in each iteration, so the cost of filling a fresh table is part of the
        // measured time.
        velatrix::trace::ValueTable values;
        recorder.valuesAt(from, values);
        benchmark::DoNotOptimize(values.data());
    }
    // The count grows over all iterations, so dividing by them gives the events of one query.
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecorderWindowQuery);

}  // namespace
