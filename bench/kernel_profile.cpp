// velatrix_profile: runs the counting loop of pipeline_bench.cpp for a fixed
// number of cycles, for instruction counts under callgrind, where the
// benchmark's own iteration counts would vary from run to run.
//
//   velatrix_profile SCHEDULER [OBSERVERS] [CYCLES]
//     SCHEDULER  fast | generic | reference | cycle-level (the fast one,
//                with whole cycles settled at once where that is exact)
//     OBSERVERS  none, or a comma-separated list of chart, recorder, history,
//                stops, statistics, desktop (history, chart, recorder and
//                stops together)
//                session (Execute... through a Session with the desktop's
//                options: history, chart, recorder, statistics),
//                session-timeline (the same with the Timeline panel shown:
//                the recorder watches the run) or
//                session-bare (the same calls with every view off); these
//                run the session's own scheduler, the fast one
//     CYCLES     default 100000
//
//   valgrind --tool=callgrind --toggle-collect='velatrix::Processor::run*'
//            bench/velatrix_profile fast none 100000
// counts only the run itself: divide Ir by CYCLES for instructions per cycle.
// The session modes are counted with --toggle-collect='velatrix::Session::runCycles*'.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
        std::fprintf(stderr, "usage: velatrix_profile fast|generic|reference|cycle-level [OBSERVERS] [CYCLES]\n");
        return 2;
    }
    const std::string scheduler = argv[1];
    const std::string observers = argc > 2 ? argv[2] : "none";
    const long cycles = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 100000;
    if (cycles <= 0 || cycles > 2000000000L) {
        std::fprintf(stderr, "velatrix_profile: CYCLES must be 1..2000000000\n");
        return 2;
    }
    Processor p{velatrix::standardNetlist()};
    if (scheduler == "fast") p.setScheduler(Processor::Scheduler::Fast);
    else if (scheduler == "cycle-level") p.setCycleLevel(true);
    else if (scheduler == "generic") p.setScheduler(Processor::Scheduler::Generic);
    else if (scheduler == "reference") p.setScheduler(Processor::Scheduler::Reference);
    else {
        std::fprintf(stderr, "velatrix_profile: unknown scheduler '%s'\n", scheduler.c_str());
        return 2;
    }
    if (observers == "session" || observers == "session-timeline" || observers == "session-bare") {
        velatrix::Session session(observers == "session-bare" ? velatrix::bench::bareOptions()
                                                              : velatrix::bench::desktopOptions());
        session.followTimelineInRuns(observers == "session-timeline");
        velatrix::bench::loadCountingLoop(session);
        const Processor& sp = session.processor();
        const std::uint64_t before = sp.stepsTaken;
        const std::int32_t ran = velatrix::bench::execute(session, static_cast<std::int32_t>(cycles));
        std::printf("%d cycles through a session, %.2f steps/cycle, time %d ns\n", ran,
                    static_cast<double>(sp.stepsTaken - before) / static_cast<double>(cycles), sp.timeNs);
        return 0;
    }
    const bool desktop = has(observers, "desktop");
    velatrix::History history;
    velatrix::PipelineChart chart;
    velatrix::trace::TimelineRecorder recorder;
    velatrix::Statistics statistics;
    velatrix::RunStops stops;
    stops.addBreakpoint(9996);  // never reached: the loop stays below 32
    velatrix::ObserverList list;
    if (desktop || has(observers, "history")) list.add(&history);
    if (desktop || has(observers, "chart")) list.add(&chart);
    if (desktop || has(observers, "recorder")) list.add(&recorder);
    if (desktop || has(observers, "stops")) list.add(&stops);
    if (has(observers, "statistics")) list.add(&statistics);
    if (!list.empty()) p.setObserver(&list);
    velatrix::bench::loadCountingLoop(p);
    const std::uint64_t before = p.stepsTaken;
    p.run(static_cast<std::int32_t>(cycles), 0);
    std::printf("%ld cycles, %.2f steps/cycle, time %d ns, %llu settled at once\n", cycles,
                static_cast<double>(p.stepsTaken - before) / static_cast<double>(cycles), p.timeNs,
                static_cast<unsigned long long>(p.cyclesAtOnce()));
    return 0;
}
