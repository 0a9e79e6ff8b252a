// Fuzz target: a session driven through a random sequence of operations.
//
// The input:
//   bytes 0..3   the seed of a random program (tests/support/ProgramGenerator,
//                40 instruction words and its data)
//   byte 4       the first clock period, 1 + b % 6 ns, and (b / 6) % 3 the
//                recorder window of the long-run pair: 8, 16 or 24 cycles
//   then pairs   (operation, argument), at most kMaxOperations:
//                  0 run 1 + a % 12 cycles      1 run 1 + a % 9 ns
//                  2 period 1 + a % 6 ns        3 back 1 + a % 4 cycles
//                  4 back 1 ns                  5 a breakpoint at 4 * (a % 40)
//                  6 a watch (%rN, %rN=V or a data word, by a)
//                  7 a long run of 8 + a cycles, progress every 1 + a % 5
//                    cycles, cancelled after 1 + a / 2
//
// Besides a crash or a sanitizer report, a finding is any of:
//   - after an operation, the session differs from a fresh one that ran the
//     straight sequence: the runs from the load to the same moment, the
//     period set again where it was set (a step back forgets those it
//     undid), and the breakpoints and watches set where they were set, or
//     at the moment stepped back to when that lies before. Compared: the
//     machine, the pipeline chart, the statistics, the critical paths, the
//     value change dump of the recording and every watch's hits;
//   - a session whose recorder (a small window) watches every run and one
//     that records long runs afterwards differ in the machine, the
//     recording, the dump, the chart or the last run's result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/Disassembler.h"
#include "kernel/Processor.h"
#include "render/StatisticsText.h"
#include "session/Exports.h"
#include "session/Session.h"
#include "support/ProgramGenerator.h"

namespace {

using velatrix::Session;

constexpr std::size_t kMaxOperations = 16;

[[noreturn]] void finding(const std::string& what, const std::string& done) {
    std::fprintf(stderr, "fuzz_session: %s\n  after: %s\n", what.c_str(), done.c_str());
    std::abort();
}

// The machine as text: everything a snapshot holds.
std::string machineText(const velatrix::Processor& p) {
    velatrix::MachineState s;
    p.saveState(s);
    std::ostringstream out;
    out << s.timeNs << ' ' << s.phase << ' ' << s.cyclesSinceLoad << ' ' << s.nsPerCycle << ' '
        << s.pendingNsPerCycle << '\n';
    for (const velatrix::PendingEvent& e : s.entries) {
        if (e.active != 0) out << e.componentId << '@' << e.time << ' ';
    }
    for (const auto& part : s.parts) {
        for (std::size_t k = 0; k < part.outputs.size(); ++k)
            out << part.outputs[k] << ',' << part.nextOutputs[k] << ',' << part.seenInputs[k] << ' ';
    }
    out << '\n' << std::string(s.storage.begin(), s.storage.end());
    return out.str();
}

std::string chartText(const velatrix::PipelineChart& chart) {
    std::ostringstream out;
    out << chart.cycles() << ' ' << chart.firstHeld() << '\n';
    for (std::uint64_t k = chart.firstHeld(); k >= 1 && k <= chart.cycles(); ++k) {
        const velatrix::PipelineChart::Cycle c = *chart.at(k);
        for (const std::uint16_t a : c.stage) out << a << ' ';
        out << int{c.flags} << ' ' << int{c.forwarding} << '\n';
    }
    for (const std::uint16_t a : chart.current()) out << a << ' ';
    return out.str();
}

std::string vcdText(const Session& s) {
    std::ostringstream out;
    velatrix::writeVcd(s, out, "fuzz");
    return out.str();
}

std::string recordingText(const velatrix::trace::TimelineRecorder& r) {
    std::ostringstream out;
    out << r.firstTime() << ' ' << r.lastTime() << ' ' << r.startTime() << ' ' << r.droppedCycles() << ' '
        << r.cycleCount() << '\n';
    for (std::size_t i = 0; i < r.cycleCount(); ++i) {
        const velatrix::trace::CycleInfo c = r.cycle(i);
        out << c.number << ':' << c.start << '-' << c.edge << (c.warning ? "!" : "") << ' ';
    }
    return out.str();
}

// What a fresh session must show the same.
std::string sessionText(const Session& s) {
    std::ostringstream out;
    out << machineText(s.processor()) << '\n' << chartText(*s.chart()) << '\n' << vcdText(s) << '\n';
    velatrix::writeStatistics(out, *s.statistics(), s.processor());
    const velatrix::trace::CriticalPathSummary& paths = *s.criticalPaths();
    out << paths.cycles() << ' ' << paths.slowestNs() << ' ' << paths.longerThanPeriod() << '\n';
    for (const velatrix::trace::CriticalPath& path : paths.listed())
        out << path.cycle << ' ' << path.edge << ' ' << path.settleNs << ' ' << path.steps.size() << '\n';
    for (const velatrix::RunStops::Watch& w : s.watches()) out << velatrix::RunStops::nameOf(w) << ' ' << w.hits << '\n';
    return out.str();
}

// What happened, in time order, for the straight sequence.
struct Event {
    enum class Kind { Period, Breakpoint, Watch } kind;
    std::int32_t time = 0;
    std::int32_t value = 0;
    std::string text;
};

std::string watchSpec(std::uint8_t a) {
    switch (a % 3) {
        case 0: return "%r" + std::to_string(1 + (a >> 2) % 8);
        case 1: return "%r" + std::to_string(1 + (a >> 2) % 8) + "=" + std::to_string((a >> 5) % 4);
        default: return std::to_string(4 * ((a >> 2) % 16));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const unsigned seed = static_cast<unsigned>(data[0]) << 24 | static_cast<unsigned>(data[1]) << 16 |
                          static_cast<unsigned>(data[2]) << 8 | data[3];
    velatrix::testing::ProgramGenerator gen(seed);
    const std::vector<std::uint32_t> code = gen.generate(40);
    const std::string source = velatrix::disassembleProgram(code, gen.data());
    const std::int32_t firstPeriod = 1 + data[4] % 6;

    Session::Options full;
    full.criticalPaths = true;
    full.statistics = true;
    Session::Options small;
    small.timelineCycles = 8 * (1 + (data[4] / 6) % 3);
    Session session(full);
    Session watched(small);
    Session afterwards(small);
    watched.followTimelineInRuns(true);
    const auto start = [&](Session& s) {
        if (s.assemble(source) != 0) finding("the generated program does not assemble", "");
        s.setClockPeriod(firstPeriod);
        s.load();
    };
    for (Session* s : {&session, &watched, &afterwards}) start(*s);

    std::vector<Event> events;
    std::string done;
    const std::size_t operations = std::min<std::size_t>((size - 5) / 2, kMaxOperations);
    for (std::size_t k = 0; k < operations; ++k) {
        const std::uint8_t op = data[5 + 2 * k] % 8;
        const std::uint8_t a = data[6 + 2 * k];
        std::string reason;
        const std::int32_t now = session.processor().timeNs;
        switch (op) {
            case 0:
                for (Session* s : {&session, &watched, &afterwards}) s->runCycles(1 + a % 12);
                done += "run " + std::to_string(1 + a % 12) + "; ";
                break;
            case 1:
                for (Session* s : {&session, &watched, &afterwards}) s->runNanoseconds(1 + a % 9);
                done += "run " + std::to_string(1 + a % 9) + " ns; ";
                break;
            case 2:
                for (Session* s : {&session, &watched, &afterwards}) s->setClockPeriod(1 + a % 6);
                events.push_back({Event::Kind::Period, now, 1 + a % 6, {}});
                done += "period " + std::to_string(1 + a % 6) + "; ";
                break;
            case 3:
                for (Session* s : {&session, &watched, &afterwards}) s->stepBackCycles(1 + a % 4);
                done += "back " + std::to_string(1 + a % 4) + "; ";
                break;
            case 4:
                for (Session* s : {&session, &watched, &afterwards}) s->stepBackNanosecond();
                done += "back 1 ns; ";
                break;
            case 5: {
                const std::string at = std::to_string(4 * (a % 40));
                for (Session* s : {&session, &watched, &afterwards}) s->addBreakpoint(at, reason);
                events.push_back({Event::Kind::Breakpoint, now, 0, at});
                done += "break " + at + "; ";
                break;
            }
            case 6: {
                const std::string spec = watchSpec(a);
                for (Session* s : {&session, &watched, &afterwards}) {
                    if (!s->addWatch(spec, reason)) finding("watch " + spec + " refused: " + reason, done);
                }
                events.push_back({Event::Kind::Watch, now, 0, spec});
                done += "watch " + spec + "; ";
                break;
            }
            default: {
                const int cycles = 8 + a;
                const int every = 1 + a % 5;
                const int cancelAt = 1 + a / 2;
                const auto progress = [cancelAt](std::int32_t d) { return d < cancelAt; };
                for (Session* s : {&session, &watched, &afterwards}) s->runCycles(cycles, false, progress, every);
                done += "long run " + std::to_string(cycles) + " every " + std::to_string(every) + " to " +
                        std::to_string(cancelAt) + "; ";
                break;
            }
        }

        // The recorder watching every run, and long runs recorded afterwards.
        if (machineText(watched.processor()) != machineText(afterwards.processor()))
            finding("the machines of the watched and the afterwards-recorded runs differ", done);
        if (recordingText(*watched.timeline()) != recordingText(*afterwards.timeline()) ||
            vcdText(watched) != vcdText(afterwards))
            finding("the recordings of the watched and the afterwards-recorded runs differ", done);
        if (chartText(*watched.chart()) != chartText(*afterwards.chart()))
            finding("the charts of the watched and the afterwards-recorded runs differ:\n" +
                        chartText(*watched.chart()) + "\n  and\n" + chartText(*afterwards.chart()),
                    done);
        if (watched.lastRun().ran != afterwards.lastRun().ran ||
            watched.lastRun().description != afterwards.lastRun().description)
            finding("the last runs of the watched and the afterwards-recorded runs differ: " +
                        std::to_string(watched.lastRun().ran) + " " + watched.lastRun().description + " and " +
                        std::to_string(afterwards.lastRun().ran) + " " + afterwards.lastRun().description,
                    done);

        // The straight sequence to the same moment.
        const std::int32_t target = session.processor().timeNs;
        std::vector<Event> straight;
        for (const Event& e : events) {
            if (e.time <= target) straight.push_back(e);
            else if (e.kind != Event::Kind::Period) straight.push_back({e.kind, target, e.value, e.text});
        }
        events = straight;
        Session fresh(full);
        start(fresh);
        const auto runTo = [&fresh](std::int32_t t) {
            while (fresh.processor().timeNs < t) {
                if (fresh.runNanoseconds(t - fresh.processor().timeNs).ran == 0) return;
            }
        };
        for (const Event& e : straight) {
            runTo(e.time);
            switch (e.kind) {
                case Event::Kind::Period: fresh.setClockPeriod(e.value); break;
                case Event::Kind::Breakpoint: fresh.addBreakpoint(e.text, reason); break;
                case Event::Kind::Watch: fresh.addWatch(e.text, reason); break;
            }
        }
        runTo(target);
        const std::string mine = sessionText(session);
        const std::string theirs = sessionText(fresh);
        if (mine != theirs) {
            std::size_t at = 0;
            while (at < mine.size() && at < theirs.size() && mine[at] == theirs[at]) ++at;
            const std::size_t from = at > 60 ? at - 60 : 0;
            finding("the session differs from the straight sequence at\n    " + mine.substr(from, 120) +
                        "\n  the straight sequence:\n    " + theirs.substr(from, 120),
                    done);
        }
    }
    return 0;
}
