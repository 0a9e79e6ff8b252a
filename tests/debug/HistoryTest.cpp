// Stepping back is exact: run N, step back K, and the machine equals a fresh
// run of N - K (cycles or nanoseconds), on random programs at short and
// normal clock periods. Breakpoints and watchpoints stop a run where they say.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "datapath/Machine.h"
#include "support/Encode.h"
#include "support/Pipeline.h"
#include "support/ProgramGenerator.h"
#include "debug/History.h"
#include "trace/PipelineChart.h"
#include "debug/RunStops.h"

namespace velatrix {
namespace {

::testing::AssertionResult sameMachine(Processor& a, Processor& b) {
    // Compares complete saved states and reports the first part that differs: time and phase, then
    // events, components and memories. Both processors must be built from the same netlist,
    // because entries and parts are matched by index.
    MachineState x, y;
    a.saveState(x);
    b.saveState(y);
    if (x.timeNs != y.timeNs || x.phase != y.phase)
        return ::testing::AssertionFailure() << "time " << x.timeNs << "+" << x.phase << " / " << y.timeNs << "+" << y.phase;
    // Entries are compared slot by slot, inactive ones included, so the same pending events in a
    // different order count as a difference.
    for (std::size_t i = 0; i < x.entries.size(); ++i)
        if (x.entries[i].time != y.entries[i].time || x.entries[i].componentId != y.entries[i].componentId ||
            x.entries[i].active != y.entries[i].active)
            return ::testing::AssertionFailure() << "event entry " << i;
    // Equal outputs are not enough: a difference in the pending outputs or in the inputs last seen
    // could surface only some nanoseconds later.
    for (std::size_t i = 0; i < x.parts.size(); ++i)
        if (x.parts[i].outputs != y.parts[i].outputs || x.parts[i].nextOutputs != y.parts[i].nextOutputs ||
            x.parts[i].seenInputs != y.parts[i].seenInputs)
            return ::testing::AssertionFailure() << "component " << i;
    if (x.storage != y.storage) return ::testing::AssertionFailure() << "memories";
    return ::testing::AssertionSuccess();
}

// A processor with its own history attached. The processor keeps the address of the history
// member, so an object of this type must not be copied or moved.
struct Machine {
    Processor p{standardNetlist()};
    History history{16, 10240};
    Machine(const std::vector<std::uint32_t>& program, const std::vector<std::uint8_t>& data, std::int32_t period) {
        p.nsPerCycle = period;
        // Attached before the load, so that the history reaches back to the start of the program.
        // Attached afterwards, it would begin only at the first edge it sees.
        p.setObserver(&history);
        loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                    static_cast<std::int32_t>(data.size()));
    }
};

TEST(History, SteppingBackCyclesEqualsAFreshShorterRun) {
    // The fixed seed repeats the same n and k on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int seed = 1; seed <= 40; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const auto program = gen.generate(30);
        const auto data = gen.data();
        for (std::int32_t period : {1, 3, 5}) {
            const int n = std::uniform_int_distribution<int>(1, 150)(rng);
            // k may equal n, which takes the machine all the way back to the state just after
            // loading; the fresh machine then runs 0 cycles.
            const int k = std::uniform_int_distribution<int>(1, n)(rng);
            Machine stepped(program, data, period);
            stepped.p.run(n, 0);
            // Back in two moves, to cross snapshots both ways.
            ASSERT_TRUE(stepped.history.stepBackCycles(stepped.p, static_cast<std::uint64_t>(k - k / 2)));
            // For k = 7 the moves are 4 and 3. For k = 1 the first move is already the whole
            // distance and k / 2 is 0, so there is no second one.
            if (k / 2 > 0) {
                ASSERT_TRUE(stepped.history.stepBackCycles(stepped.p, static_cast<std::uint64_t>(k / 2)));
            }
            Machine fresh(program, data, period);
            fresh.p.run(n - k, 0);
            ASSERT_TRUE(sameMachine(stepped.p, fresh.p)) << "program " << seed << ", " << period << " ns, " << n
                                                        << " back " << k;
            EXPECT_EQ(stepped.history.cycle(), static_cast<std::uint64_t>(n - k));
            // And forward again from there is the same as going on.
            stepped.p.run(3, 0);
            // Running both on shows that the restored machine also behaves like the fresh one, not
            // just that it looks the same at rest.
            fresh.p.run(3, 0);
            ASSERT_TRUE(sameMachine(stepped.p, fresh.p));
        }
    }
}

TEST(History, SteppingBackNanosecondsWalksThroughTheCycles) {
    testing::ProgramGenerator gen(3);
    const auto program = gen.generate(30);
    const auto data = gen.data();
    for (std::int32_t period : {1, 4, 5}) {
        Machine stepped(program, data, period);
        stepped.p.run(10, 0);
        // Taken before the loop because each step back lowers timeNs; the fresh runs need the
        // fixed end time.
        const std::int32_t total = stepped.p.timeNs;
        // The steps add up, one nanosecond per pass, and go past two whole cycles. At 5 ns the run
        // ends at 50 and the loop walks from 49 down to 39, over the edges at 45 and 40.
        for (std::int32_t back = 1; back <= 2 * period + 1; ++back) {
            ASSERT_TRUE(stepped.history.stepBackNanosecond(stepped.p));
            Machine fresh(program, data, period);
            fresh.p.runNanoseconds(total - back, 0);
            ASSERT_TRUE(sameMachine(stepped.p, fresh.p)) << period << " ns per cycle, " << back << " ns back";
        }
        // Forward from part-way through a cycle finishes that cycle first.
        stepped.p.run(1, 0);
        // At 5 ns the loop leaves the machine at 39 ns, so the one cycle just run ends at 40, on
        // an edge, and not at 44.
        EXPECT_EQ(stepped.p.phase(), 0);
        EXPECT_EQ(stepped.p.timeNs % period, 0);
    }
}

// The two distances lie on either side of the 10240 given to the history: 10000 cycles back is
// granted, 20000 is refused.
TEST(History, DepthAndTheStartBoundTheSteps) {
    testing::ProgramGenerator gen(5);
    Machine m(gen.generate(30), gen.data(), 2);
    EXPECT_FALSE(m.history.canStepBack(m.p));  // just loaded
    EXPECT_FALSE(m.history.stepBackCycles(m.p, 1));
    m.p.run(12000, 0);
    ASSERT_TRUE(m.history.stepBackCycles(m.p, 10000));
    EXPECT_EQ(m.history.cycle(), 2000u);
    m.p.run(20000, 0);
    // A refused step must leave the machine where it was: 2000 + 20000 = 22000 cycles, as the next
    // line checks.
    EXPECT_FALSE(m.history.stepBackCycles(m.p, 20000));  // beyond the depth: nothing happens
    EXPECT_EQ(m.history.cycle(), 22000u);
}

// Attached after the load, the history starts at the first edge it sees and
// counts cycles as the processor does.
TEST(History, AttachedLateStartsAtItsFirstEdge) {
    testing::ProgramGenerator gen(11);
    const auto program = gen.generate(30);
    const auto data = gen.data();
    for (std::int32_t period : {2, 5}) {
        Processor p{standardNetlist()};
        p.nsPerCycle = period;
        loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                    static_cast<std::int32_t>(data.size()));
        // At 5 ns this is 26 ns, at 2 ns it is 11 ns: five full cycles and one nanosecond of the
        // sixth.
        p.runNanoseconds(5 * period + 1, 0);  // part-way through cycle 6
        History history(4, 10240);
        p.setObserver(&history);
        EXPECT_FALSE(history.canStepBack(p));
        p.run(5, 0);  // ends cycle 6 (where the history starts), then 7..10
        // Finishing the sixth cycle counts as the first of the five, so the run ends at 10. The
        // history reports 10, not 5, although it was not attached for the first cycles.
        EXPECT_EQ(history.cycle(), 10u);
        ASSERT_TRUE(history.stepBackCycles(p, 3));
        Machine fresh(program, data, period);
        fresh.p.run(7, 0);
        EXPECT_TRUE(sameMachine(p, fresh.p)) << period << " ns";
        // From 7 to 6, the earliest cycle this history holds, so the next step back has to fail.
        ASSERT_TRUE(history.stepBackCycles(p, 1));
        EXPECT_FALSE(history.stepBackCycles(p, 1));  // before the start: nothing happens
        EXPECT_FALSE(history.canStepBack(p));
        // The fresh machine's history was attached before its load, so it can step from 7 to 6 as
        // well and serve as the reference.
        fresh.history.stepBackCycles(fresh.p, 1);
        EXPECT_TRUE(sameMachine(p, fresh.p)) << period << " ns";
    }
}

TEST(History, TheChartFollowsAStepBack) {
    using namespace encode;
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1), st(0, 8, 1), ld(0, 8, 2), ri(ADD, 2, 1, 3),
                                                nop(), nop(), nop(), nop()};
    Processor p{standardNetlist()};
    History history;
    PipelineChart chart;
    ObserverList both;
    both.add(&history);
    both.add(&chart);
    p.setObserver(&both);
    loadProgram(p, program.data(), 8, nullptr, 0);
    p.run(9, 0);
    history.stepBackCycles(p, 4);
    // The chart has to be rewound separately, and after the step back, because only then does
    // cycle() give the new position: 9 - 4 = 5. The run below brings both back to 9.
    chart.rewindTo(history.cycle(), p);
    p.run(4, 0);

    Processor q{standardNetlist()};
    PipelineChart fresh;
    q.setObserver(&fresh);
    loadProgram(q, program.data(), 8, nullptr, 0);
    q.run(9, 0);
    // Must hold before the loop, which dereferences at(k) on both charts. Cycles are numbered from
    // 1.
    ASSERT_EQ(chart.cycles(), fresh.cycles());
    for (std::uint64_t k = 1; k <= chart.cycles(); ++k) EXPECT_EQ(chart.at(k)->stage, fresh.at(k)->stage) << k;
}

TEST(RunStops, BreakpointsAndWatchpointsEndTheRunAfterTheirCycle) {
    using namespace encode;
    // r1 counts 3, 2, 1, 0 in a loop; word 8 gets 99 once, after the loop.
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 3, 1), ri(SUBCC, 1, 1, 1), branch(BNE, -2), nop(),
                                                ri(ADD, 0, 99, 2), st(0, 8, 2), nop(), nop(), nop()};
    // Each case uses either the breakpoint or the watch: a breakpoint of -1 means there is none
    // and the watch applies, which leaves 0 free as a valid address.
    struct Case {
        const char* what;
        RunStops::Watch watch;
        std::int32_t breakpoint;
        RunStops::Reason reason;
        const char* description;
    };
    // Address 16 is the fifth instruction, the first one after the loop. The changes of r1 are 0
    // to 3, 3 to 2 and 2 to 1, so waiting for the value 1 and waiting for the third change stop at
    // the same event.
    const Case cases[] = {
        {"break at 16", {}, 16, RunStops::Reason::Breakpoint, "breakpoint at 16"},
        {"r1 changes", {RunStops::WatchKind::Register, 1}, -1, RunStops::Reason::Watch, "watch %r1: 0 -> 3"},
        {"r1 becomes 1", {RunStops::WatchKind::Register, 1, RunStops::Condition::Equals, 1}, -1,
         RunStops::Reason::Watch, "watch %r1: 2 -> 1"},
        {"third change of r1", {RunStops::WatchKind::Register, 1, RunStops::Condition::Changes, 0, 3}, -1,
         RunStops::Reason::Watch, "watch %r1: 2 -> 1"},
        {"word 8 changes", {RunStops::WatchKind::DataWord, 8}, -1, RunStops::Reason::Watch, "watch word 8: 0 -> 99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Processor p{standardNetlist()};
        RunStops stops;
        if (c.breakpoint >= 0) stops.addBreakpoint(c.breakpoint);
        else stops.addWatch(c.watch);
        p.setObserver(&stops);
        loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
        // Cleared after loading, so that the reason read below can come only from the run.
        stops.resetReason();
        // run returns the number of cycles it really ran, so a result below the limit of 200 means
        // that the stop ended it. The second run below relies on that count.
        const std::int32_t ran = p.run(200, 0);
        ASSERT_LT(ran, 200);
        EXPECT_EQ(stops.stopReason(), c.reason);
        EXPECT_EQ(stops.stopDescription(), c.description);
        // One cycle less and the condition has not happened yet.
        Processor q{standardNetlist()};
        RunStops quiet;
        if (c.breakpoint >= 0) quiet.addBreakpoint(c.breakpoint);
        else quiet.addWatch(c.watch);
        q.setObserver(&quiet);
        loadProgram(q, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
        quiet.resetReason();
        // With the same stop set, a run one cycle shorter goes to its end and gives no reason.
        // Together the two runs pin the stop to the exact cycle; a stop that came late would fail
        // here.
        EXPECT_EQ(q.run(ran - 1, 0), ran - 1);
        EXPECT_EQ(quiet.stopReason(), RunStops::Reason::None);
    }
}

}  // namespace
}  // namespace velatrix
