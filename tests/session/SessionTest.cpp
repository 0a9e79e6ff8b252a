// The session: one program from its source to the running machine, driven by
// every front end the same way. The differential test drives random programs
// through random sequences of runs, period changes, step backs, breakpoints
// and watches, and after every operation compares the session with a fresh
// one that ran the equivalent straight sequence.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/Disassembler.h"
#include "assembler/Assembler.h"
#include "datapath/Machine.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "session/Exports.h"
#include "session/Session.h"
#include "support/ProgramGenerator.h"
#include "trace/CriticalPath.h"
#include "trace/TimelineRecorder.h"

namespace velatrix {
namespace {

// The counting loop: 1,000 turns of a store, a load and a branch, the
// long-run tests' program.
constexpr const char* kCountingLoop =
    ".org\n"
    "        sethi 1000, %r1\n"
    "        add %r0, 3, %r2\n"
    "loop:   add %r2, %r1, %r3\n"
    "        st %r0, 16, %r3\n"
    "        ld %r0, 16, %r4\n"
    "        subcc %r1, 1, %r1\n"
    "        bne loop\n"
    "        add %r4, %r2, %r5\n";

constexpr const char* kForwarding =
    "        .org 0\n"
    "        ld %r0, 0, %r1\n"
    "        ld %r0, 4, %r2\n"
    "        add %r1, %r2, %r3\n"
    "        add %r3, 1, %r4\n"
    "        add %r4, 1, %r5\n"
    "        st %r0, 8, %r5\n"
    "end:    ba end\n"
    "        add %r0, %r0, %r0\n"
    "        .data\n"
    "        .word 5\n"
    "        .word 7\n"
    "        .word 0\n"
    "        .end\n";

void expectSameMachine(const Processor& a, const Processor& b) {
    MachineState x;
    MachineState y;
    a.saveState(x);
    b.saveState(y);
    ASSERT_EQ(x.timeNs, y.timeNs);
    EXPECT_EQ(x.phase, y.phase);
    EXPECT_EQ(x.cyclesSinceLoad, y.cyclesSinceLoad);
    EXPECT_EQ(x.nsPerCycle, y.nsPerCycle);
    EXPECT_EQ(x.pendingNsPerCycle, y.pendingNsPerCycle);
    for (std::size_t i = 0; i < x.entries.size(); ++i) {
        EXPECT_EQ(x.entries[i].active, y.entries[i].active) << "entry " << i;
        if (x.entries[i].active != 0) {
            EXPECT_EQ(x.entries[i].time, y.entries[i].time) << "entry " << i;
            EXPECT_EQ(x.entries[i].componentId, y.entries[i].componentId) << "entry " << i;
        }
    }
    ASSERT_EQ(x.parts.size(), y.parts.size());
    for (std::size_t k = 0; k < x.parts.size(); ++k) {
        EXPECT_EQ(x.parts[k].outputs, y.parts[k].outputs) << "component " << k;
        EXPECT_EQ(x.parts[k].nextOutputs, y.parts[k].nextOutputs) << "component " << k;
        EXPECT_EQ(x.parts[k].seenInputs, y.parts[k].seenInputs) << "component " << k;
    }
    EXPECT_TRUE(x.storage == y.storage);
}

void expectSameChart(const PipelineChart& a, const PipelineChart& b) {
    ASSERT_EQ(a.cycles(), b.cycles());
    ASSERT_EQ(a.firstHeld(), b.firstHeld());
    for (std::uint64_t k = a.firstHeld(); k <= a.cycles(); ++k) {
        const PipelineChart::Cycle x = *a.at(k);
        const PipelineChart::Cycle y = *b.at(k);
        EXPECT_EQ(x.stage, y.stage) << "cycle " << k;
        EXPECT_EQ(x.flags, y.flags) << "cycle " << k;
        EXPECT_EQ(x.forwarding, y.forwarding) << "cycle " << k;
    }
    EXPECT_EQ(a.current(), b.current());
}

void expectSameCriticalPaths(const trace::CriticalPathSummary& a, const trace::CriticalPathSummary& b) {
    EXPECT_EQ(a.cycles(), b.cycles());
    EXPECT_EQ(a.slowestNs(), b.slowestNs());
    EXPECT_EQ(a.longerThanPeriod(), b.longerThanPeriod());
    EXPECT_EQ(a.histogram(), b.histogram());
    const std::vector<trace::CriticalPath> x = a.listed();
    const std::vector<trace::CriticalPath> y = b.listed();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(x[i].cycle, y[i].cycle) << "listed " << i;
        EXPECT_EQ(x[i].edge, y[i].edge) << "listed " << i;
        EXPECT_EQ(x[i].settleNs, y[i].settleNs) << "listed " << i;
        EXPECT_EQ(x[i].origin, y[i].origin) << "listed " << i;
        EXPECT_EQ(x[i].steps, y[i].steps) << "listed " << i;
    }
}

std::string vcdOf(const Session& s) {
    std::ostringstream out;
    writeVcd(s, out, "test");
    return out.str();
}

// A period set at a moment of the run: the straight sequence sets it again
// at that moment.
struct PeriodSet {
    std::int32_t timeNs = 0;
    std::int32_t ns = 0;
};

// Runs the straight sequence up to time `target`: runs, with the period set
// where it was set. Stops (breakpoints, watches) only pause it.
void runStraight(Session& fresh, const std::vector<PeriodSet>& periods, std::int32_t target) {
    const auto runTo = [&](std::int32_t t) {
        while (fresh.processor().timeNs < t) fresh.runNanoseconds(t - fresh.processor().timeNs);
    };
    for (const PeriodSet& p : periods) {
        if (p.timeNs > target) break;
        runTo(p.timeNs);
        ASSERT_TRUE(fresh.setClockPeriod(p.ns));
    }
    runTo(target);
}

class SessionRandomOperations : public ::testing::TestWithParam<unsigned> {};

TEST_P(SessionRandomOperations, EqualTheStraightSequenceAfterEveryOperation) {
    const unsigned seed = GetParam();
    testing::ProgramGenerator gen(seed);
    const std::vector<std::uint32_t> code = gen.generate(40);
    const std::vector<std::uint8_t> data = gen.data();
    const std::string source = disassembleProgram(code, data);
    std::mt19937 rng(seed * 7919u + 1u);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    // The same stops in both sessions, set after the load.
    const std::vector<std::string> watches = {"%r" + std::to_string(pick(1, 8)), std::to_string(4 * pick(0, 15))};
    const std::int32_t breakpoint = 4 * pick(4, 30);
    const std::int32_t firstPeriod = pick(1, 6);
    const auto start = [&](Session& s) {
        ASSERT_EQ(s.assemble(source), 0);
        ASSERT_TRUE(s.setClockPeriod(firstPeriod));
        s.load();
        std::string reason;
        for (const std::string& w : watches) ASSERT_TRUE(s.addWatch(w, reason)) << reason;
        ASSERT_TRUE(s.addBreakpoint(std::to_string(breakpoint), reason)) << reason;
    };

    // Every observer that follows a step back, the critical paths included.
    Session::Options options;
    options.criticalPaths = true;
    Session session(options);
    start(session);
    std::vector<PeriodSet> periods;
    for (int op = 0; op < 40; ++op) {
        const int kind = pick(0, 9);
        std::string what;
        if (kind <= 2) {
            const int n = pick(1, 12);
            session.runCycles(n);
            what = "run " + std::to_string(n) + " cycles";
        } else if (kind <= 4) {
            const int n = pick(1, 9);
            session.runNanoseconds(n);
            what = "run " + std::to_string(n) + " ns";
        } else if (kind == 5) {
            const int ns = pick(1, 6);
            ASSERT_TRUE(session.setClockPeriod(ns));
            periods.push_back({session.processor().timeNs, ns});
            what = "period " + std::to_string(ns) + (session.processor().phase() > 0 ? " mid-cycle" : "");
        } else if (kind <= 7) {
            const int n = pick(1, 4);
            session.stepBackCycles(static_cast<std::uint64_t>(n));
            what = "back " + std::to_string(n) + " cycles";
        } else {
            session.stepBackNanosecond();
            what = "back 1 ns";
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", operation " + std::to_string(op) + ": " + what);
        const std::int32_t now = session.processor().timeNs;
        // What a step back undid is forgotten.
        while (!periods.empty() && periods.back().timeNs > now) periods.pop_back();

        Session fresh(options);
        start(fresh);
        runStraight(fresh, periods, now);
        expectSameMachine(session.processor(), fresh.processor());
        expectSameChart(*session.chart(), *fresh.chart());
        expectSameCriticalPaths(*session.criticalPaths(), *fresh.criticalPaths());
        EXPECT_EQ(vcdOf(session), vcdOf(fresh));
        ASSERT_EQ(session.watches().size(), fresh.watches().size());
        for (std::size_t w = 0; w < session.watches().size(); ++w)
            EXPECT_EQ(session.watches()[w].hits, fresh.watches()[w].hits) << "watch " << watches[w];
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionRandomOperations, ::testing::Range(1u, 13u));

// Everything the recording holds, as text: its cycles, its notice and its
// events.
std::string recordingOf(const trace::TimelineRecorder& r) {
    std::ostringstream out;
    out << "first " << r.firstTime() << " last " << r.lastTime() << " start " << r.startTime() << " dropped "
        << r.droppedCycles() << " cycles " << r.cycleCount() << " notice '" << r.historyNotice() << "'\n";
    for (std::size_t i = 0; i < r.cycleCount(); ++i) {
        const trace::CycleInfo c = r.cycle(i);
        out << c.number << ":" << c.start << "-" << c.edge << (c.warning ? "!" : "") << " ";
    }
    out << "\n";
    r.forEachEvent(r.firstTime(), r.lastTime(), [&out](const trace::TimelineEvent& e) {
        out << static_cast<int>(e.kind) << "," << e.component << "," << e.slot << "," << e.time << "," << e.value
            << "," << e.taken << " ";
        return true;
    });
    for (const trace::PendingEntry& e : r.pendingAt(r.firstTime())) out << "p" << e.component << "@" << e.due << " ";
    return out.str();
}

// Long runs go without the recorder and are recorded afterwards: random
// programs through random runs (long ones among them, some ended by a
// breakpoint, a watch or the progress callback), step backs and period
// changes give, after every operation, the same machine, recording, value
// change dump, chart and watch hits as a session whose recorder watches
// every run. The recorder keeps few cycles, so that short runs are long.
class LongRunsRecordedAfterwards : public ::testing::TestWithParam<unsigned> {};

TEST_P(LongRunsRecordedAfterwards, EqualRunsTheRecorderWatched) {
    const unsigned seed = GetParam();
    testing::ProgramGenerator gen(seed + 100u);
    const std::vector<std::uint32_t> code = gen.generate(40);
    const std::string source = disassembleProgram(code, gen.data());
    std::mt19937 rng(seed * 104729u + 3u);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Session::Options options;
    options.timelineCycles = pick(1, 3) * 8;  // chunks of 1 to 3 cycles
    Session watched(options);
    Session afterwards(options);
    watched.followTimelineInRuns(true);
    const std::string watch = "%r" + std::to_string(pick(1, 8)) + "=" + std::to_string(pick(0, 3));
    const std::string breakpoint = std::to_string(4 * pick(8, 30));
    for (Session* s : {&watched, &afterwards}) {
        ASSERT_EQ(s->assemble(source), 0);
        s->load();
        std::string reason;
        ASSERT_TRUE(s->addWatch(watch, reason)) << reason;
        if (seed % 2 == 0) {
            ASSERT_TRUE(s->addBreakpoint(breakpoint, reason)) << reason;
        }
    }
    for (int op = 0; op < 30; ++op) {
        const int kind = pick(0, 9);
        std::string what;
        if (kind <= 4) {
            const int n = pick(1, 100);
            const int every = pick(1, 7);
            const int cancelAt = pick(1, 150);
            const auto progress = [cancelAt](std::int32_t done) { return done < cancelAt; };
            for (Session* s : {&watched, &afterwards}) s->runCycles(n, false, kind == 0 ? Session::Progress{} : progress, every);
            what = "run " + std::to_string(n) + " cycles, progress every " + std::to_string(every) + " to " +
                   std::to_string(cancelAt);
        } else if (kind == 5) {
            const int n = pick(1, 9);
            for (Session* s : {&watched, &afterwards}) s->runNanoseconds(n);
            what = "run " + std::to_string(n) + " ns";
        } else if (kind == 6) {
            const int ns = pick(1, 6);
            for (Session* s : {&watched, &afterwards}) ASSERT_TRUE(s->setClockPeriod(ns));
            what = "period " + std::to_string(ns);
        } else if (kind <= 8) {
            const int n = pick(1, 40);
            for (Session* s : {&watched, &afterwards}) s->stepBackCycles(static_cast<std::uint64_t>(n));
            what = "back " + std::to_string(n) + " cycles";
        } else {
            for (Session* s : {&watched, &afterwards}) s->stepBackNanosecond();
            what = "back 1 ns";
        }
        SCOPED_TRACE("seed " + std::to_string(seed) + ", operation " + std::to_string(op) + ": " + what);
        expectSameMachine(afterwards.processor(), watched.processor());
        EXPECT_EQ(recordingOf(*afterwards.timeline()), recordingOf(*watched.timeline()));
        EXPECT_EQ(vcdOf(afterwards), vcdOf(watched));
        expectSameChart(*afterwards.chart(), *watched.chart());
        EXPECT_EQ(afterwards.lastRun().ran, watched.lastRun().ran);
        EXPECT_EQ(afterwards.lastRun().description, watched.lastRun().description);
        EXPECT_EQ(afterwards.watches().front().hits, watched.watches().front().hits);
        if (::testing::Test::HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LongRunsRecordedAfterwards, ::testing::Range(1u, 17u));

// A loop that never ends, with no stops: every long run is recorded
// afterwards from a chunk it saved, the recording having dropped all it held.
TEST(LongRunsRecordedAfterwards, FromEveryPlaceInAChunkAndAfterStepsBack) {
    // c N: N cycles; x N/K: N cycles, cancelled after K; n N: N ns; b N: back N cycles; p N: period N ns.
    const std::vector<std::vector<std::string>> scripts = {
        {"c1000"},
        {"c1", "c700"},
        {"c5", "c300", "c301"},
        {"c100", "b7", "c57", "b40", "c90"},
        {"n2", "c500", "n3", "c1", "c64"},
        {"p3", "c200", "p6", "c80", "p1", "c97"},
        {"x1000/40", "x1000/1", "c35"},
    };
    for (const auto& script : scripts) {
        Session::Options options;
        options.timelineCycles = 24;  // chunks of 3 cycles
        Session watched(options);
        Session afterwards(options);
        watched.followTimelineInRuns(true);
        for (Session* s : {&watched, &afterwards}) {
            ASSERT_EQ(s->assemble(kCountingLoop), 0);
            s->load();
        }
        std::string done;
        for (const std::string& op : script) {
            const int n = std::stoi(op.substr(1));
            const int cancelAt = op[0] == 'x' ? std::stoi(op.substr(op.find('/') + 1)) : 0;
            for (Session* s : {&watched, &afterwards}) {
                switch (op[0]) {
                    case 'c': s->runCycles(n); break;
                    case 'x': s->runCycles(n, false, [cancelAt](std::int32_t d) { return d < cancelAt; }); break;
                    case 'n': s->runNanoseconds(n); break;
                    case 'b': ASSERT_TRUE(s->stepBackCycles(static_cast<std::uint64_t>(n))); break;
                    case 'p': ASSERT_TRUE(s->setClockPeriod(n)); break;
                    default: FAIL() << op;
                }
            }
            done += op + " ";
            SCOPED_TRACE(done);
            expectSameMachine(afterwards.processor(), watched.processor());
            EXPECT_EQ(recordingOf(*afterwards.timeline()), recordingOf(*watched.timeline()));
            EXPECT_EQ(vcdOf(afterwards), vcdOf(watched));
            EXPECT_EQ(afterwards.lastRun().ran, watched.lastRun().ran);
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(afterwards.timeline()->droppedCycles(), 0u) << done;
    }
}

// Step Back a Nanosecond after the period changed part-way through a cycle
// stays in that cycle: the cycle keeps the period it started with.
TEST(Session, StepBackANanosecondAfterAMidCyclePeriodChangeStaysInTheCycle) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    s.runCycles(2);
    s.runNanoseconds(4);
    ASSERT_EQ(s.processor().timeNs, 14);
    ASSERT_TRUE(s.setClockPeriod(2));
    EXPECT_EQ(s.clockPeriod(), 5);  // this cycle still ends at 15
    EXPECT_EQ(s.nextClockPeriod(), 2);
    ASSERT_TRUE(s.stepBackNanosecond());
    EXPECT_EQ(s.processor().timeNs, 13);
    EXPECT_EQ(s.processor().phase(), 3);
    EXPECT_EQ(s.cycle(), 2u);
    EXPECT_EQ(s.chart()->cycles(), 2u);
    // The change was made after 13 ns: stepping back before it undoes it.
    EXPECT_EQ(s.nextClockPeriod(), 5);
    // Run on: the cycle ends at 15 with 5 ns, as it would have.
    s.runNanoseconds(2);
    EXPECT_EQ(s.processor().timeNs, 15);
    EXPECT_EQ(s.cycle(), 3u);
}

TEST(Session, ThePeriodIsCheckedAndTakesEffectAtTheNextCycle) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    for (const std::int32_t bad : {0, -1, 101}) EXPECT_FALSE(s.setClockPeriod(bad)) << bad;
    EXPECT_EQ(s.clockPeriod(), 5);
    s.runNanoseconds(3);
    ASSERT_TRUE(s.setClockPeriod(1));
    s.runCycles(1);  // finishes the cycle at 5 ns
    EXPECT_EQ(s.processor().timeNs, 5);
    s.runCycles(2);
    EXPECT_EQ(s.processor().timeNs, 7);
    // A step back across the change replays each cycle at its own period.
    ASSERT_TRUE(s.stepBackCycles(2));
    EXPECT_EQ(s.processor().timeNs, 5);
    EXPECT_EQ(s.nextClockPeriod(), 1);
}

// A breakpoint set on a source line stops at that line's instruction; lines
// are resolved against the program loaded.
TEST(Session, BreakpointLinesAreResolvedAgainstTheProgramLoaded) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.setBreakpointLines({5});  // add %r4, 1, %r5: nothing loaded yet
    EXPECT_TRUE(s.breakpointAddresses().empty());
    s.load();
    EXPECT_EQ(s.breakpointAddresses(), std::vector<std::int32_t>{16});
    EXPECT_EQ(s.lineOfAddress(16), 5);
    EXPECT_EQ(s.addressesOfLine(5), std::vector<std::int32_t>{16});
    const Session::RunResult run = s.runCycles(100);
    EXPECT_EQ(run.cause, Session::StopCause::Breakpoint);
    EXPECT_EQ(run.description, "breakpoint at 16");
    EXPECT_EQ(s.processor().component(s.processor().pcId).out(0), 16);
    // Assembling another text changes nothing until it is loaded.
    ASSERT_EQ(s.assemble(std::string("! a comment line first\n") + kForwarding), 0);
    EXPECT_EQ(s.breakpointAddresses(), std::vector<std::int32_t>{16});
    s.load();
    EXPECT_EQ(s.breakpointAddresses(), std::vector<std::int32_t>{12});  // line 5 is now add %r3, 1, %r4
}

// The label names and the stages are those of the program loaded, not of
// the last text assembled.
TEST(Session, LabelsAndStagesBelongToTheProgramLoaded) {
    Session s;
    EXPECT_EQ(s.stagesNow()[PipelineChart::IF].kind, Session::StageNow::Kind::Empty);  // nothing loaded
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    EXPECT_EQ(s.instructionText(24), "ba end");
    auto stages = s.stagesNow();
    EXPECT_EQ(stages[PipelineChart::IF].kind, Session::StageNow::Kind::Instruction);
    EXPECT_EQ(stages[PipelineChart::IF].address, 0);
    EXPECT_EQ(stages[PipelineChart::IF].line, 1);
    EXPECT_EQ(stages[PipelineChart::ID].kind, Session::StageNow::Kind::Empty);
    // The load-use stall of the third line: a bubble into EX.
    bool bubble = false;
    for (int k = 0; k < 8 && !bubble; ++k) {
        s.runCycles(1);
        stages = s.stagesNow();
        bubble = stages[PipelineChart::EX].kind == Session::StageNow::Kind::Bubble;
    }
    ASSERT_TRUE(bubble);
    EXPECT_EQ(stages[PipelineChart::EX].line, -1);
    EXPECT_EQ(stages[PipelineChart::ID].address, 8);
    EXPECT_EQ(stages[PipelineChart::ID].line, 3);
    // Another text assembled but not loaded renames nothing.
    std::string renamed = kForwarding;
    renamed.replace(renamed.find("end:    ba end"), 14, "stop:   ba stop");
    ASSERT_EQ(s.assemble(renamed), 0);
    EXPECT_EQ(s.instructionText(24), "ba end");
    s.load();
    EXPECT_EQ(s.instructionText(24), "ba stop");
}

// The moment the stage views show is the cycle under way, named the same
// way between cycles, part-way through one and after a step back; each
// stage's caption names it with the instruction, a bubble as "(bubble)".
TEST(Session, TheStagesMomentIsTheCycleUnderWay) {
    Session s;
    EXPECT_EQ(s.stagesMoment(), "");  // nothing loaded
    EXPECT_EQ(s.stageCaption(PipelineChart::IF), "");
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    EXPECT_EQ(s.stagesMoment(), "Cycle 1 begins");
    EXPECT_EQ(s.stageCaption(PipelineChart::IF), "Cycle 1 begins: 0: ld %r0, 0, %r1");
    EXPECT_EQ(s.stageCaption(PipelineChart::ID), "");
    EXPECT_EQ(s.stageCaption(PipelineChart::kStages), "");
    s.runCycles(4);
    EXPECT_EQ(s.stagesMoment(), "Cycle 5 begins");
    EXPECT_EQ(s.stageCaption(PipelineChart::EX), "Cycle 5 begins: (bubble)");  // the load-use stall
    EXPECT_EQ(s.stageCaption(PipelineChart::ID), "Cycle 5 begins: 8: add %r1, %r2, %r3");
    s.runNanoseconds(2);
    EXPECT_EQ(s.stagesMoment(), "Cycle 5, 2 ns in");
    EXPECT_EQ(s.stageCaption(PipelineChart::WB), "Cycle 5, 2 ns in: 0: ld %r0, 0, %r1");
    s.runNanoseconds(3);
    EXPECT_EQ(s.stagesMoment(), "Cycle 6 begins");
    ASSERT_TRUE(s.stepBackCycles(2));
    EXPECT_EQ(s.stagesMoment(), "Cycle 4 begins");
}

// Watch hit counts start afresh at a load and follow a step back.
TEST(Session, WatchHitsFollowLoadAndStepBack) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    RunStops::Watch w;
    w.kind = RunStops::WatchKind::Register;
    w.where = 1;
    w.hitCount = 3;
    s.setWatches({w});
    s.runCycles(10);  // %r1 changes once (the load of 5)
    ASSERT_EQ(s.watches()[0].hits, 1);
    s.load();
    EXPECT_EQ(s.watches()[0].hits, 0);
    s.runCycles(10);
    ASSERT_EQ(s.watches()[0].hits, 1);
    const std::uint64_t hitAt = [&] {
        Session probe;
        probe.assemble(kForwarding);
        probe.load();
        probe.setWatches({w});
        std::uint64_t c = 0;
        while (probe.watches()[0].hits == 0) {
            probe.runCycles(1);
            ++c;
        }
        return c;
    }();
    ASSERT_TRUE(s.stepBackCycles(10 - hitAt + 1));
    EXPECT_EQ(s.cycle(), hitAt - 1);
    EXPECT_EQ(s.watches()[0].hits, 0);
    s.runCycles(1);
    EXPECT_EQ(s.watches()[0].hits, 1);
}

TEST(Session, StatisticsAreCountedOnlyWhenAskedAndFollowStepBackAndLoad) {
    Session plain;
    EXPECT_EQ(plain.statistics(), nullptr);

    Session::Options counted;
    counted.statistics = true;
    Session s(counted);
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    s.runCycles(12);
    ASSERT_NE(s.statistics(), nullptr);
    const Statistics::Totals atTwelve = s.statistics()->totals();
    EXPECT_EQ(atTwelve.cycles, 12u);
    EXPECT_EQ(atTwelve.stallCycles, 1u);  // the add right after the second ld
    ASSERT_TRUE(s.stepBackCycles(5));
    EXPECT_EQ(s.statistics()->totals().cycles, 7u);
    ASSERT_TRUE(s.stepBackNanosecond());
    EXPECT_EQ(s.statistics()->totals().cycles, 6u);
    s.runCycles(6);
    EXPECT_EQ(s.statistics()->totals(), atTwelve);
    s.load();
    EXPECT_EQ(s.statistics()->totals(), Statistics::Totals{});
}

// The critical paths start afresh at a load, as every record of the run does.
TEST(Session, CriticalPathsStartAgainAtALoad) {
    Session::Options options;
    options.criticalPaths = true;
    Session s(options);
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    s.runCycles(9);
    ASSERT_EQ(s.criticalPaths()->cycles(), 9u);
    s.load();
    EXPECT_EQ(s.criticalPaths()->cycles(), 0u);
    EXPECT_TRUE(s.criticalPaths()->listed().empty());
    s.runCycles(3);
    const std::vector<trace::CriticalPath> listed = s.criticalPaths()->listed();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.front().cycle, 1u);
    EXPECT_EQ(listed.back().edge, 15);
}

TEST(Session, BreakpointAndWatchTextsAreChecked) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    struct Case {
        bool breakpoint;
        const char* text;
        const char* reason;  // empty: accepted
    };
    const Case cases[] = {
        {true, "end", ""},
        {true, "0x18", ""},
        {true, "nowhere", "no such label in the program's code"},
        {true, "6", "not an instruction address (a multiple of 4 from 0 to 9996)"},
        {false, "%r31", ""},
        {false, "%r32", "not a register (%r0 to %r31)"},
        {false, "8=0x10", ""},
        {false, "8=x", "the value after = is not a number"},
        {false, "7", "not a register (%r0 to %r31) or a data word address (a multiple of 4 from 0 to 9996)"},
    };
    for (const Case& c : cases) {
        std::string reason;
        const bool ok = c.breakpoint ? s.addBreakpoint(c.text, reason) : s.addWatch(c.text, reason);
        EXPECT_EQ(ok, std::string(c.reason).empty()) << c.text;
        EXPECT_EQ(reason, c.reason) << c.text;
    }
    EXPECT_EQ(s.breakpointAddresses(), (std::vector<std::int32_t>{24}));
}

// A progress callback sees the cycles run and cancels at a cycle boundary.
TEST(Session, ProgressCanCancelALongRun) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    std::vector<std::int32_t> seen;
    const Session::RunResult run = s.runCycles(
        1000, false,
        [&](std::int32_t done) {
            seen.push_back(done);
            return done < 300;
        },
        100);
    EXPECT_EQ(run.cause, Session::StopCause::Cancelled);
    EXPECT_EQ(run.ran, 300);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{100, 200, 300}));
    EXPECT_EQ(s.cycle(), 300u);

    // A breakpoint ends a run that reports progress after every cycle too.
    s.load();
    s.setBreakpointLines({5});
    const Session::RunResult stopped = s.runCycles(1000, false, [](std::int32_t) { return true; });
    EXPECT_EQ(stopped.cause, Session::StopCause::Breakpoint);
    EXPECT_LT(stopped.ran, 20);
    EXPECT_EQ(s.processor().component(s.processor().pcId).out(0), 16);
}

TEST(Session, InputsSetAfterTheLoadReachTheProgram) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    ASSERT_TRUE(s.setDataWord(0, 40));
    ASSERT_TRUE(s.setRegister(9, -3));
    EXPECT_FALSE(s.setRegister(0, 1));
    EXPECT_FALSE(s.setRegister(32, 1));
    EXPECT_FALSE(s.setDataWord(9997, 1));  // its last byte past the memory
    EXPECT_FALSE(s.setDataWord(-1, 1));
    EXPECT_FALSE(s.setDataWord(10000, 1));
    // At any address whose word lies inside, as the memory reads and writes words.
    ASSERT_TRUE(s.setDataWord(9994, 0x01020304));
    EXPECT_EQ(dataMemory(s.processor()).readWord(9994), 0x01020304);
    s.runCycles(12);
    EXPECT_EQ(dataMemory(s.processor()).readWord(8), 40 + 7 + 2);
    EXPECT_EQ(registerFile(s.processor()).storage[9], -3);
    // Stepping back never goes past the inputs.
    while (s.stepBackCycles(1)) {
    }
    EXPECT_EQ(s.cycle(), 0u);
    EXPECT_EQ(dataMemory(s.processor()).readWord(0), 40);
}

// A change asked for while a run is in progress (from its progress callback)
// is refused and leaves the run as it began: before, a breakpoint set there
// attached the timeline recorder in the middle of a long run, and the
// recording began thousands of cycles after the run did.
TEST(Session, ChangesWhileARunIsInProgressAreRefused) {
    constexpr const char* kLoop =
        ".org\n"
        "loop:   add %r1, 1, %r1\n"
        "        ba loop\n"
        "        add %r0, %r0, %r0\n";
    Session running;
    Session straight;
    for (Session* s : {&running, &straight}) {
        ASSERT_EQ(s->assemble(kLoop), 0);
        s->load();
    }
    int calls = 0;
    const Session::RunResult run = running.runCycles(
        30000, false,
        [&](std::int32_t) {
            ++calls;
            std::string reason;
            EXPECT_TRUE(running.running());
            EXPECT_FALSE(running.setBreakpointLines({1}));
            EXPECT_FALSE(running.addBreakpoint("4", reason));
            EXPECT_EQ(reason, "not while a run is in progress");
            EXPECT_FALSE(running.addWatch("%r1", reason));
            EXPECT_FALSE(running.setWatches({}));
            EXPECT_FALSE(running.runUntilWriteBack(4));
            EXPECT_FALSE(running.watchDatapath(true));
            EXPECT_FALSE(running.setClockPeriod(7));
            EXPECT_FALSE(running.setRegister(1, 5));
            EXPECT_FALSE(running.setDataWord(0, 5));
            EXPECT_FALSE(running.stepBackCycles(1));
            EXPECT_FALSE(running.stepBackNanosecond());
            EXPECT_TRUE(running.load().refused);
            EXPECT_EQ(running.runCycles(5).ran, 0);
            EXPECT_EQ(running.runNanoseconds(5).ran, 0);
            return true;
        },
        1000);
    EXPECT_EQ(run.ran, 30000);
    EXPECT_EQ(calls, 29);
    EXPECT_FALSE(running.running());
    EXPECT_TRUE(running.breakpointAddresses().empty());
    EXPECT_TRUE(running.watches().empty());
    straight.runCycles(30000);
    expectSameMachine(running.processor(), straight.processor());
    EXPECT_EQ(recordingOf(*running.timeline()), recordingOf(*straight.timeline()));
    EXPECT_EQ(running.timeline()->cycle(running.timeline()->cycleCount() - 1).number, running.cycle());
    // Once the run is over, the changes are taken again.
    EXPECT_TRUE(running.setBreakpointLines({1}));
    EXPECT_EQ(running.breakpointAddresses(), (std::vector<std::int32_t>{0}));
}

// A watch set while the register holds one value compares, after a step back
// to before it was set, with the value the register held there: it once
// compared with the value from when it was set and stopped on "6 -> 2", a
// change that did not happen.
TEST(Session, AWatchSteppedBackPastItsSettingComparesWithTheValueThere) {
    constexpr const char* kTwoValues =
        ".org\n"
        "        add %r0, 2, %r1\n"
        "        add %r0, 0, %r0\n"
        "        add %r0, 0, %r0\n"
        "        add %r0, 0, %r0\n"
        "        add %r0, 0, %r0\n"
        "        add %r0, 6, %r1\n"
        "end:    ba end\n"
        "        add %r0, %r0, %r0\n";
    Session s;
    ASSERT_EQ(s.assemble(kTwoValues), 0);
    s.load();
    s.runCycles(14);
    ASSERT_EQ(registerFile(s.processor()).storage[1], 6);
    std::string reason;
    ASSERT_TRUE(s.addWatch("%r1", reason)) << reason;
    // Back to cycle 6: %r1 is 2 and stays 2 for three more cycles.
    ASSERT_TRUE(s.stepBackCycles(8));
    ASSERT_EQ(registerFile(s.processor()).storage[1], 2);
    const Session::RunResult one = s.runCycles(1);
    EXPECT_EQ(one.cause, Session::StopCause::None) << one.description;
    const Session::RunResult on = s.runCycles(20);
    EXPECT_EQ(on.cause, Session::StopCause::Watch);
    EXPECT_EQ(on.description, "watch %r1: 2 -> 6");
    EXPECT_EQ(s.cycle(), 10u);
}

// Adding a watch keeps what the others know: before, it started every
// watch's record afresh, and a step back past an earlier watch's hit kept
// the hit counted.
TEST(Session, AddingAWatchKeepsTheOthersHitsForStepBack) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    std::string reason;
    ASSERT_TRUE(s.addWatch("%r1", reason)) << reason;
    const Session::RunResult hit = s.runCycles(20);
    ASSERT_EQ(hit.cause, Session::StopCause::Watch);
    const std::uint64_t hitCycle = s.cycle();
    ASSERT_EQ(s.watches()[0].hits, 1);
    ASSERT_TRUE(s.addWatch("%r5", reason)) << reason;
    ASSERT_TRUE(s.stepBackCycles(2));
    ASSERT_LT(s.cycle(), hitCycle);
    EXPECT_EQ(s.watches()[0].hits, 0);
    // And the run stops there again, as the first time.
    EXPECT_EQ(s.runCycles(20).description, hit.description);
    EXPECT_EQ(s.cycle(), hitCycle);
}

// A breakpoint stops the PC arriving at its address, not one a load-use
// stall holds there: continuing from it went no further than one cycle.
TEST(Session, ContinuingFromABreakpointTheStallHeldGoesOn) {
    constexpr const char* kStall =
        ".org\n"
        "        ld %r0, 0, %r1\n"
        "        add %r1, 1, %r2\n"
        "        add %r0, 3, %r3\n"
        "        add %r0, 4, %r4\n"
        "end:    ba end\n"
        "        add %r0, %r0, %r0\n";
    Session s;
    ASSERT_EQ(s.assemble(kStall), 0);
    s.load();
    std::string reason;
    ASSERT_TRUE(s.addBreakpoint("8", reason)) << reason;
    const Session::RunResult first = s.runCycles(50);
    ASSERT_EQ(first.cause, Session::StopCause::Breakpoint);
    EXPECT_EQ(first.ran, 2);
    // The load in EX holds the PC at 8 over the next edge.
    const Session::RunResult next = s.runCycles(50);
    EXPECT_EQ(next.cause, Session::StopCause::None) << "after " << next.ran << " cycles";
    EXPECT_EQ(next.ran, 50);
    // Stepped back to the stop, it goes on the same way.
    while (s.cycle() > 2) ASSERT_TRUE(s.stepBackCycles(1));
    EXPECT_EQ(s.runCycles(50).cause, Session::StopCause::None);
}

// Every view numbers the cycles by the machine's own count, whatever periods
// the cycles had: run 10 cycles at 5 ns, 100 at 10 ns, back 50, on 3.
TEST(Session, CycleNumbersAgreeAfterAPeriodChange) {
    for (const std::int32_t keep : {trace::TimelineRecorder::kDefaultKeepCycles, 16}) {
        Session::Options options;
        options.timelineCycles = keep;
        options.statistics = true;
        Session s(options);
        ASSERT_EQ(s.assemble(kForwarding), 0);
        s.load();
        ASSERT_TRUE(s.setClockPeriod(5));
        s.runCycles(10);
        ASSERT_TRUE(s.setClockPeriod(10));
        s.runCycles(100);
        ASSERT_TRUE(s.stepBackCycles(50));
        s.runCycles(3);
        SCOPED_TRACE("recorder of " + std::to_string(keep) + " cycles");
        EXPECT_EQ(s.cycle(), 63u);
        EXPECT_EQ(s.chart()->cycles(), 63u);
        EXPECT_EQ(s.statistics()->totals().cycles + s.statistics()->countedFrom(), 63u);
        const trace::TimelineRecorder& t = *s.timeline();
        EXPECT_EQ(t.cycle(t.cycleCount() - 1).number, 63u);
        EXPECT_EQ(t.cycle(0).number, 64u - t.cycleCount());
    }
}

// The clock range: a run that would pass 2^31 - 1 ns is refused up front.
TEST(Session, TheClockRangeIsChecked) {
    Session s;
    ASSERT_EQ(s.assemble(kForwarding), 0);
    s.load();
    ASSERT_TRUE(s.setClockPeriod(100));
    std::string reason;
    EXPECT_TRUE(s.clockHasRoomFor(21474836, &reason));
    EXPECT_FALSE(s.clockHasRoomFor(21474837, &reason));
    EXPECT_EQ(reason,
              "21474837 cycles of 100 ns would run the simulated clock past its range of 2147483647 ns: it stands "
              "at 0 ns");
    // The session refuses such runs itself, and runs nothing.
    const Session::RunResult cycles = s.runCycles(21474837);
    EXPECT_EQ(cycles.cause, Session::StopCause::Refused);
    EXPECT_EQ(cycles.description, reason);
    EXPECT_EQ(cycles.ran, 0);
    EXPECT_EQ(s.processor().timeNs, 0);
    EXPECT_EQ(s.runCycles(3).ran, 3);
    const Session::RunResult ns = s.runNanoseconds(std::numeric_limits<std::int32_t>::max() - 299);
    EXPECT_EQ(ns.ran, 0);
    EXPECT_EQ(ns.cause, Session::StopCause::Refused);
    EXPECT_EQ(ns.description,
              "2147483348 ns would run the simulated clock past its range of 2147483647 ns: it stands at 300 ns");
    EXPECT_EQ(s.processor().timeNs, 300);
    EXPECT_EQ(s.runNanoseconds(7).ran, 7);
}

}  // namespace
}  // namespace velatrix

namespace velatrix {
namespace {

// A long run that nobody watches by the nanosecond settles its cycles at once
// (kernel/CycleLevel.h); with the timeline following the run it goes by the
// nanosecond, and both end alike.
TEST(Session, AnUnwatchedLongRunSettlesWholeCyclesAtOnce) {
    constexpr const char* kLoop =
        ".org\n"
        "        add %r0, 3, %r2\n"
        "loop:   add %r2, %r1, %r3\n"
        "        st %r0, 16, %r3\n"
        "        ld %r0, 16, %r4\n"
        "        ba loop\n"
        "        add %r1, 1, %r1\n";
    Session quick, followed;
    followed.followTimelineInRuns(true);
    for (Session* s : {&quick, &followed}) {
        ASSERT_EQ(s->assemble(kLoop), 0);
        s->load();
        s->runCycles(20000);
    }
    EXPECT_GT(quick.processor().cyclesAtOnce(), 19000u);
    EXPECT_EQ(followed.processor().cyclesAtOnce(), 0u);
    expectSameMachine(quick.processor(), followed.processor());
    // The quick one recorded its last cycles afterwards, as the other did.
    EXPECT_EQ(recordingOf(*quick.timeline()), recordingOf(*followed.timeline()));
}

// One critical path as text, every field of it.
std::string pathText(const trace::CriticalPath& p) {
    std::ostringstream out;
    out << p.cycle << ":" << p.start << "-" << p.edge << (p.warning ? "!" : "") << " settles " << p.settleNs << " from "
        << trace::originName(p.origin) << "@" << p.originTime;
    for (const trace::PathStep& step : p.steps)
        out << " " << trace::stepKindName(step.kind) << "," << step.component << "," << step.from << "," << step.to;
    return out.str();
}

// A datapath frame as text, every field.
std::string frameText(const trace::DatapathFrame& f) {
    std::ostringstream out;
    out << f.timeNs << " " << f.nsPerCycle << " " << f.cycle << " " << f.nanosecond << "\n";
    for (std::size_t i = 0; i < f.outputs.size(); ++i) {
        out << i << ":";
        for (const std::int32_t v : f.outputs[i]) out << " " << v;
        out << " changed " << f.changed[i] << " due";
        for (const std::int32_t t : f.due[i]) out << " " << t;
        out << "\n";
    }
    for (const trace::StageInstruction& s : f.stages) out << static_cast<int>(s.kind) << "," << s.word << "," << s.address << "," << s.text << " ";
    return out.str();
}

// The front ends' long runs: the page's (a run made of pieces, with the
// critical paths read from the recording) and the desktop's (one call with a
// progress callback, the timeline hidden), with a datapath view shown. Both
// settle most cycles at once, end on the same machine, recording and
// datapath frame as a session whose recorder watches throughout, and give
// the last cycles the very critical paths a collector finds at every edge of
// a run watched from the load on.
TEST(Session, FrontEndLongRunsSettleCyclesAtOnceAndShowTheWatchedCriticalPaths) {
    constexpr std::int32_t kCycles = 3000;
    constexpr std::size_t kShown = 8;  // the page's Timeline
    for (const std::int32_t period : {4, 5}) {
        SCOPED_TRACE("period " + std::to_string(period));
        Session::Options options{.statistics = true};
        options.timelineCycles = 240;  // so that 3,000 cycles make a long run
        Session page(options), desktop(options), watched(options);
        watched.followTimelineInRuns(true);
        for (Session* s : {&page, &desktop, &watched}) {
            ASSERT_EQ(s->assemble(kCountingLoop), 0);
            s->load();
            ASSERT_TRUE(s->setClockPeriod(period));
            // A datapath view shown (the desktop's panel after Step 1 ns too).
            ASSERT_TRUE(s->watchDatapath(true));
        }
        // The page: pieces of growing size, as its worker asks for them.
        ASSERT_TRUE(page.beginRunInPieces(kCycles));
        EXPECT_TRUE(page.running());
        EXPECT_FALSE(page.stepBackCycles(1)) << "a change between the pieces";
        EXPECT_EQ(page.runNanoseconds(1).ran, 0);
        for (std::int32_t done = 0, piece = 100; done < kCycles; piece *= 3) {
            const std::int32_t ran = page.runCycles(std::min(piece, kCycles - done)).ran;
            ASSERT_GT(ran, 0);
            done += ran;
        }
        page.endRunInPieces();
        EXPECT_FALSE(page.running());
        desktop.runCycles(kCycles, false, [](std::int32_t) { return true; }, 250);
        watched.runCycles(kCycles);

        // The reference: a collector at every edge, the recorder watching from the load on.
        auto reference = buildProcessor(standardMachine());
        trace::TimelineRecorder recorder(options.timelineCycles);
        trace::CriticalPathSummary summary(kCycles + 1);
        trace::CriticalPathCollector collector(recorder, summary);
        ObserverList both;
        both.add(&recorder);
        both.add(&collector);
        reference->setObserver(&both);
        const Assembler& image = watched.assembler();
        loadProgram(*reference, image.m_code.data(), image.m_instructionCount, image.m_data.data(), image.m_dataSize);
        ASSERT_TRUE(reference->setClockPeriod(period));
        reference->run(kCycles, 0);
        const std::vector<trace::CriticalPath> everyCycle = summary.listed();
        ASSERT_EQ(everyCycle.size(), static_cast<std::size_t>(kCycles));
        std::vector<std::string> expected;
        for (std::size_t i = everyCycle.size() - kShown; i < everyCycle.size(); ++i) expected.push_back(pathText(everyCycle[i]));

        EXPECT_EQ(watched.processor().cyclesAtOnce(), 0u);
        for (Session* s : {&page, &desktop}) {
            SCOPED_TRACE(s == &page ? "the page" : "the desktop");
            EXPECT_GT(s->processor().cyclesAtOnce(), static_cast<std::uint64_t>(kCycles) * 8 / 10);
            expectSameMachine(s->processor(), watched.processor());
            EXPECT_EQ(recordingOf(*s->timeline()), recordingOf(*watched.timeline()));
            expectSameChart(*s->chart(), *watched.chart());
            std::vector<std::string> shown;
            for (const trace::CriticalPath& p : s->recentCriticalPaths(kShown)) shown.push_back(pathText(p));
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(frameText(s->datapathFrame()), frameText(watched.datapathFrame()));
            // Step back works from the run's end as from a watched one's.
            ASSERT_TRUE(s->stepBackCycles(3));
            ASSERT_TRUE(watched.stepBackCycles(3));
            expectSameMachine(s->processor(), watched.processor());
            EXPECT_EQ(recordingOf(*s->timeline()), recordingOf(*watched.timeline()));
            EXPECT_EQ(frameText(s->datapathFrame()), frameText(watched.datapathFrame()));
            watched.runCycles(3);
        }
    }
}

// A run in pieces that a breakpoint or a watch ends part-way (in its first
// piece or a later one) ends, is recorded and steps back as one run call
// would, watched throughout.
TEST(Session, ARunInPiecesStoppedPartWayIsRecordedAsAWatchedRun) {
    struct Case {
        const char* stop;  // a breakpoint's address, or a watch
        std::int32_t piece;
    };
    for (const Case& c : {Case{"24", 5}, Case{"24", 50}, Case{"%r1=1023990", 7}, Case{"%r1=1023900", 40}}) {
        SCOPED_TRACE(std::string(c.stop) + " in pieces of " + std::to_string(c.piece));
        Session::Options options;
        options.timelineCycles = 24;
        Session pieces(options), watched(options);
        watched.followTimelineInRuns(true);
        for (Session* s : {&pieces, &watched}) {
            ASSERT_EQ(s->assemble(kCountingLoop), 0);
            s->load();
            std::string reason;
            const bool watch = c.stop[0] == '%';
            ASSERT_TRUE(watch ? s->addWatch(c.stop, reason) : s->addBreakpoint(c.stop, reason)) << reason;
        }
        for (int again = 0; again < 2; ++again) {
            const Session::RunResult once = watched.runCycles(2000);
            ASSERT_TRUE(pieces.beginRunInPieces(2000));
            EXPECT_FALSE(pieces.beginRunInPieces(2000));
            std::int32_t done = 0;
            Session::RunResult last;
            while (done < 2000) {
                last = pieces.runCycles(std::min(c.piece, 2000 - done));
                done += last.ran;
                if (last.cause != Session::StopCause::None) break;
            }
            pieces.endRunInPieces();
            EXPECT_EQ(done, once.ran);
            EXPECT_EQ(last.description, once.description);
            EXPECT_LT(done, 2000);
            expectSameMachine(pieces.processor(), watched.processor());
            EXPECT_EQ(recordingOf(*pieces.timeline()), recordingOf(*watched.timeline()));
            EXPECT_EQ(pieces.watches().size(), watched.watches().size());
            if (!watched.watches().empty()) {
                EXPECT_EQ(pieces.watches().front().hits, watched.watches().front().hits);
            }
            for (Session* s : {&pieces, &watched}) ASSERT_TRUE(s->stepBackCycles(2));
            expectSameMachine(pieces.processor(), watched.processor());
            EXPECT_EQ(recordingOf(*pieces.timeline()), recordingOf(*watched.timeline()));
        }
    }
}

}  // namespace
}  // namespace velatrix
