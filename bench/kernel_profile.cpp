// velatrix_profile: runs the counting loop of pipeline_bench.cpp for a fixed
// number of cycles, for instruction counts under callgrind, where the
// benchmark's own iteration counts would vary from run to run.
//
//   velatrix_profile SCHEDULER [OBSERVERS] [CYCLES]
//     SCHEDULER  fast | generic | reference
//     OBSERVERS  none, or a comma-separated list of chart, recorder, history,
//                stops, desktop (history, chart, recorder and stops together),
//                moments (with desktop: history, chart and stops say they
//                watch no steps)
//     CYCLES     default 100000
//
//   valgrind --tool=callgrind --toggle-collect='velatrix::Processor::run*'
//            bench/velatrix_profile fast none 100000
// counts only the run itself: divide Ir by CYCLES for instructions per cycle.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "trace/History.h"
#include "trace/PipelineChart.h"
#include "trace/RunStops.h"
#include "trace/TimelineRecorder.h"

namespace {

const std::vector<std::uint32_t> kLoop = {
    0x030003E8u, 0x84002003u, 0x86008001u, 0xC6202010u,
    0xC8402010u, 0x82A06001u, 0x12BFFFFBu, 0x8A010002u,
};

// Forwards only the whole moments (load, nanoseconds, edges, restores) and
// says it watches no steps: what History, PipelineChart and RunStops, which
// read only those, get once they say so themselves.
class MomentsOnly final : public velatrix::Observer {
public:
    explicit MomentsOnly(velatrix::Observer& o) : o_(o) {}
    bool watchesSteps() const override { return false; }
    void onLoad(const velatrix::Processor& p) override { o_.onLoad(p); }
    void onNanosecondStart(const velatrix::Processor& p, std::int32_t t) override { o_.onNanosecondStart(p, t); }
    void onNanosecondEnd(const velatrix::Processor& p, std::int32_t t) override { o_.onNanosecondEnd(p, t); }
    void onClockEdge(const velatrix::Processor& p, std::int32_t t, bool w) override { o_.onClockEdge(p, t, w); }
    void onRestore(const velatrix::Processor& p) override { o_.onRestore(p); }

private:
    velatrix::Observer& o_;
};

bool has(const std::string& list, const char* name) {
    const std::string item = name;
    std::size_t at = 0;
    while (at <= list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        if (list.compare(at, end - at, item) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    using velatrix::Processor;
    if (argc < 2) {
        std::fprintf(stderr, "usage: velatrix_profile fast|generic|reference [OBSERVERS] [CYCLES]\n");
        return 2;
    }
    const std::string scheduler = argv[1];
    const std::string observers = argc > 2 ? argv[2] : "none";
    const long cycles = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 100000;
    if (cycles <= 0 || cycles > 2000000000L) {
        std::fprintf(stderr, "velatrix_profile: CYCLES must be 1..2000000000\n");
        return 2;
    }
    Processor p;
    if (scheduler == "fast") p.setScheduler(Processor::Scheduler::Fast);
    else if (scheduler == "generic") p.setScheduler(Processor::Scheduler::Generic);
    else if (scheduler == "reference") p.setScheduler(Processor::Scheduler::Reference);
    else {
        std::fprintf(stderr, "velatrix_profile: unknown scheduler '%s'\n", scheduler.c_str());
        return 2;
    }
    const bool desktop = has(observers, "desktop");
    velatrix::History history;
    velatrix::PipelineChart chart;
    velatrix::trace::TimelineRecorder recorder;
    velatrix::RunStops stops;
    stops.addBreakpoint(9996);  // never reached: the loop stays below 32
    MomentsOnly historyMoments(history), chartMoments(chart), stopsMoments(stops);
    const bool moments = has(observers, "moments");
    velatrix::ObserverList list;
    if (desktop || has(observers, "history")) list.add(moments ? static_cast<velatrix::Observer*>(&historyMoments) : &history);
    if (desktop || has(observers, "chart")) list.add(moments ? static_cast<velatrix::Observer*>(&chartMoments) : &chart);
    if (desktop || has(observers, "recorder")) list.add(&recorder);
    if (desktop || has(observers, "stops")) list.add(moments ? static_cast<velatrix::Observer*>(&stopsMoments) : &stops);
    if (!list.empty()) p.setObserver(&list);
    velatrix::loadProgram(p, kLoop.data(), static_cast<std::int32_t>(kLoop.size()), nullptr, 0);
    const std::uint64_t before = p.stepsTaken;
    p.run(static_cast<std::int32_t>(cycles), 0);
    std::printf("%ld cycles, %.2f steps/cycle, time %d ns\n", cycles,
                static_cast<double>(p.stepsTaken - before) / static_cast<double>(cycles), p.timeNs);
    return 0;
}
