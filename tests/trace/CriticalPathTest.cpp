// Critical paths read from the recorder: the cases every student meets (the
// first cycle after a load, the subcc/bne pair at 5 and 4 ns), chains that
// follow real wires and match the kernel's own timing in every cycle, and
// the settle times giving the shortest clock period a program runs without
// warning.
#include <gtest/gtest.h>

#include <memory>

#include "TraceTestSupport.h"
#include "datapath/Machines.h"
#include "trace/CriticalPath.h"

namespace velatrix::trace {
namespace {

using namespace testing;
using Kind = PathStep::Kind;

// One processor watched twice in the same run: the recorder feeds criticalPath, and the kernel
// view keeps the separate account it is checked against. The observers are attached before a
// program is loaded. The object hands out pointers to its own members, so it must stay where it
// was built; the tests hold it by unique_ptr.
struct Watched {
    Processor p{standardNetlist()};
    TimelineRecorder recorder;
    KernelView kernel;
    ObserverList observers;
    explicit Watched(std::int32_t nsPerCycle) {
        p.nsPerCycle = nsPerCycle;
        observers.add(&recorder);
        observers.add(&kernel);
        p.setObserver(&observers);
    }
};

// The expected path of one cycle. Times in the steps are absolute nanoseconds since the load,
// while settleNs counts from the start of the cycle.
struct SpecCase {
    const char* name;
    std::int32_t nsPerCycle;
    std::size_t cycle;  // index
    std::int32_t settleNs;
    bool warning;
    PathOrigin origin;
    std::vector<PathStep> steps;
    const char* text;
};

TEST(CriticalPath, FirstCycleAfterTheLoadAndTheSubccBnePair) {
    const std::int32_t ifid = dp::IFID;
    const std::int32_t im = dp::InstructionMemory;
    // Settle time is the last step's end minus the cycle's start, plus one: 3 - 0 + 1 = 4 after
    // the load, and 19 - 15 + 1 = 5 for the pair at 5 ns. At 4 ns the cycle covers 12..15, so an
    // evaluation due at 16 is left over, and 16 - 12 + 1 = 5 exceeds the period.
    const SpecCase cases[] = {
        {"the first cycle after the load: its last evaluation is IFID at 3", 5, 0, 4, false, PathOrigin::Load,
         {{Kind::Evaluated, im, 0, 2}, {Kind::Evaluated, ifid, 2, 3}},
         "load 0: Instruction Memory 0..2 > IFID 2..3"},
        {"subcc in execute, bne in decode, at 5 ns: the ControlUnit decides in the fifth nanosecond", 5,
         kSubccExecuteCycle, 5, false, PathOrigin::Edge,
         {{Kind::Published, dp::EXMEM, 15, 15}, {Kind::Combinational, dp::s4_sethiMUX, 15, 15},
          {Kind::Combinational, dp::s3_AMUX, 15, 15}, {Kind::Evaluated, dp::ALU, 15, 17},
          {Kind::Evaluated, dp::Branch, 17, 18}, {Kind::Evaluated, dp::Control, 18, 19}},
         "edge 15: EXMEM > s4_sethiMUX > s3_AMUX > ALU 15..17 > Branch Unit 17..18 > ControlUnit 18..19"},
        {"the same pair at 4 ns: the ControlUnit is still pending at the edge", 4, kSubccExecuteCycle, 5, true,
         PathOrigin::Edge,
         {{Kind::Published, dp::EXMEM, 12, 12}, {Kind::Combinational, dp::s4_sethiMUX, 12, 12},
          {Kind::Combinational, dp::s3_AMUX, 12, 12}, {Kind::Evaluated, dp::ALU, 12, 14},
          {Kind::Evaluated, dp::Branch, 14, 15}, {Kind::Pending, dp::Control, 15, 16}},
         "edge 12: EXMEM > s4_sethiMUX > s3_AMUX > ALU 12..14 > Branch Unit 14..15 > ControlUnit 15..16 pending"},
    };
    for (const SpecCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto w = std::make_unique<Watched>(c.nsPerCycle);
        load(w->p, kSubccBne);
        w->p.run(8, 0);
        const std::optional<CriticalPath> path = criticalPath(w->recorder, c.cycle);
        ASSERT_TRUE(path.has_value());
        // The recorder is indexed from 0, but a path numbers its cycles from 1.
        EXPECT_EQ(path->cycle, c.cycle + 1);
        EXPECT_EQ(path->settleNs, c.settleNs);
        EXPECT_EQ(path->warning, c.warning);
        EXPECT_EQ(path->longerThanPeriod(), c.warning);
        EXPECT_EQ(path->origin, c.origin);
        EXPECT_EQ(path->steps, c.steps);
        EXPECT_EQ(describeChain(*path, w->recorder.netlist()), c.text);
    }
}

// A program and how many cycles of it to run. Both tests below go through the same list, one
// comparing chains and the other clock periods.
struct ProgramCase {
    const char* example;  // under examples/, or empty for the busy loop
    std::int32_t cycles;
};
const ProgramCase kPrograms[] = {
    {"forwarding.s", 14}, {"countdown.s", 30}, {"loaduse.s", 20}, {"strcopy.s", 45}, {"subroutine.s", 40}, {"", 40},
};

void loadCase(Processor& p, const ProgramCase& c) {
    if (c.example[0] == '\0') {
        load(p, kBusyLoop);
    } else {
        loadExample(p, c.example);
    }
}

TEST(CriticalPath, ChainsFollowWiresAndEndWhereTheKernelsLastEvaluationFell) {
    for (const ProgramCase& program : kPrograms) {
        // The shorter periods force evaluations to cross clock edges: the ALU takes 2 ns, so at 1
        // ns it cannot finish in the cycle it began. That brings out the pending steps and the
        // chains that start in an earlier cycle.
        for (const std::int32_t period : {5, 4, 3, 1}) {
            SCOPED_TRACE(std::string(program.example) + " at " + std::to_string(period) + " ns");
            const auto w = std::make_unique<Watched>(period);
            loadCase(w->p, program);
            w->p.run(program.cycles, 0);
            const TraceNetlist& netlist = w->recorder.netlist();
            // One recorded cycle for each cycle run, so the loop below covers the whole run from
            // the load on.
            ASSERT_EQ(w->recorder.cycleCount(), static_cast<std::size_t>(program.cycles));
            for (std::size_t i = 0; i < w->recorder.cycleCount(); ++i) {
                const CriticalPath path = criticalPath(w->recorder, i).value();
                SCOPED_TRACE("cycle " + std::to_string(path.cycle) + ": " + describeChain(path, netlist));
                // The kernel's own account: the last evaluation of the cycle,
                // or the latest due time among the events left at its edge.
                std::int32_t end = path.start - 1;
                const auto& left = w->kernel.pendingAtEdge.at(path.edge);
                // Events left at the edge take precedence over finished evaluations, since they
                // are what the cycle failed to wait for.
                if (!left.empty()) {
                    for (const auto& [component, due] : left) end = std::max(end, due);
                } else if (const auto it = w->kernel.lastEvaluation.find(path.start); it != w->kernel.lastEvaluation.end()) {
                    end = it->second;
                }
                // end still being start - 1 means nothing was evaluated, which counts as a settle
                // time of 1. Otherwise both ends are included: start 12 and end 16 give 5.
                ASSERT_EQ(path.settleNs, end < path.start ? 1 : end - path.start + 1);
                ASSERT_EQ(path.warning, !left.empty());
                ASSERT_EQ(path.longerThanPeriod(), path.warning);
                if (path.steps.empty()) {
                    ASSERT_EQ(path.origin, PathOrigin::None);
                    continue;
                }
                // The settle time turned back into an absolute time: 12 + 5 - 1 = 16, where the
                // chain's last step must end.
                ASSERT_EQ(path.steps.back().to, path.start + path.settleNs - 1);
                ASSERT_EQ(path.steps.back().kind == Kind::Pending, path.warning);
                const PathStep& first = path.steps.front();
                // The origin fixes how the chain may begin: with a clocked part publishing at this
                // cycle's start, at time 0, or before the cycle started. Any other origin fails,
                // because these recordings begin with the load and so no cause can lie outside
                // them.
                switch (path.origin) {
                    case PathOrigin::Edge:
                        ASSERT_EQ(first.kind, Kind::Published);
                        ASSERT_EQ(first.from, path.start);
                        ASSERT_TRUE(netlist.part(first.component).clocked);
                        break;
                    case PathOrigin::Load: ASSERT_EQ(first.from, 0); break;
                    case PathOrigin::EarlierCycle: ASSERT_LT(first.from, path.start); break;
                    default: FAIL() << "origin " << originName(path.origin);
                }
                for (std::size_t k = 0; k < path.steps.size(); ++k) {
                    const PathStep& s = path.steps[k];
                    const std::int32_t delay = netlist.part(s.component).delayNs;
                    // Evaluations last exactly their part's delay, as with the ALU's 15..17.
                    // Published and combinational steps take no time. Only combinational parts
                    // must also have a delay of 0, since a clocked part can have one and still
                    // publish at the edge.
                    if (s.kind == Kind::Evaluated || s.kind == Kind::Pending) {
                        ASSERT_EQ(s.to - s.from, delay) << k;
                    } else {
                        ASSERT_EQ(s.from, s.to) << k;
                    }
                    if (s.kind == Kind::Combinational) {
                        ASSERT_EQ(delay, 0) << k;
                    }
                    if (k == 0) continue;
                    // Each part reads the one before it, from the moment it settled.
                    const PathStep& before = path.steps[k - 1];
                    ASSERT_EQ(s.from, before.to) << k;
                    // The table is indexed by the reading part first and the part it reads second;
                    // a zero entry means no wire joins them.
                    ASSERT_NE(netlist.sourceSlots[static_cast<std::size_t>(s.component)]
                                                 [static_cast<std::size_t>(before.component)],
                              0)
                        << k;
                }
            }
        }
    }
}

// Measures the largest settle time at a roomy 10 ns, then runs the program again at that period
// and at one nanosecond less. No warnings at the first and some at the second pin the limit from
// both sides.
TEST(CriticalPath, TheSlowestSettleTimeIsTheShortestPeriodWithoutWarning) {
    for (const ProgramCase& program : kPrograms) {
        SCOPED_TRACE(program.example);
        std::int32_t slowest = 0;
        {
            const auto w = std::make_unique<Watched>(10);
            loadCase(w->p, program);
            w->p.run(program.cycles, 0);
            for (std::size_t i = 0; i < w->recorder.cycleCount(); ++i)
                slowest = std::max(slowest, criticalPath(w->recorder, i)->settleNs);
        }
        // slowest - 1 is used below as a clock period and as a divisor, so it must be at least 1.
        ASSERT_GT(slowest, 1);
        // Each period gets a fresh processor, with the warning counter hooked up before loading.
        // The cycle count is scaled and rounded down: 14 cycles at 10 ns become 35 at 4 ns, or 46
        // at 3 ns.
        auto warningsAt = [&](std::int32_t period) {
            int warnings = 0;
            Processor p{standardNetlist()};
            p.nsPerCycle = period;
            HostServices host;
            host.warningNotice = [&](std::string_view) { ++warnings; };
            p.setHostServices(host);
            loadCase(p, program);
            // As many nanoseconds as at 10 ns per cycle, so the same
            // instructions are reached.
            p.run(program.cycles * 10 / period, 0);
            return warnings;
        };
        EXPECT_EQ(warningsAt(slowest), 0) << "at " << slowest << " ns";
        EXPECT_GT(warningsAt(slowest - 1), 0) << "at " << slowest - 1 << " ns";
    }
}

TEST(CriticalPath, ACauseOutsideTheRecordingIsSaidSo) {
    Processor p{standardNetlist()};
    load(p, kBusyLoop);
    p.run(7, 0);
    TimelineRecorder recorder;
    p.setObserver(&recorder);
    // The load happened before the recorder was attached, so the recorder is started by hand from
    // the processor's present state.
    recorder.start(p);
    p.run(2, 0);
    // The edge that started the first recorded cycle was not recorded.
    EXPECT_EQ(criticalPath(recorder, 0)->origin, PathOrigin::Unrecorded);
    // The edge between the two recorded cycles was seen, so the second has a known cause. Index 2
    // is past the recording and gives no value.
    EXPECT_EQ(criticalPath(recorder, 1)->origin, PathOrigin::Edge);
    EXPECT_FALSE(criticalPath(recorder, 2).has_value());
}

TEST(CriticalPathSummary, ListsTheSlowestCyclesInCycleOrderAndCountsEveryCycle) {
    struct Case {
        std::size_t limit;
        std::vector<std::int32_t> settle;  // of cycles 1, 2, ...
        std::vector<std::uint64_t> listed;
    };
    // In the first case the three cycles of 5 ns are 2, 5 and 7. In the third, 5 and 4 are kept
    // and 3 is dropped, yet the list runs by cycle number and not by settle time.
    const Case cases[] = {
        {3, {4, 5, 4, 3, 5, 4, 5}, {2, 5, 7}},
        {2, {4, 4, 4, 4}, {1, 2}},          // the earliest of equally slow ones
        {2, {3, 5, 4}, {2, 3}},
        {5, {2, 6, 3}, {1, 2, 3}},          // every cycle
    };
    for (const Case& c : cases) {
        CriticalPathSummary summary(c.limit);
        std::map<std::int32_t, std::uint64_t> histogram;
        std::uint64_t number = 0;
        for (const std::int32_t ns : c.settle) {
            CriticalPath path;
            path.cycle = ++number;
            // Made-up cycles of 4 ns laid end to end: cycle 3 starts at 8 and has its edge at 12.
            path.start = 4 * static_cast<std::int32_t>(number - 1);
            path.edge = path.start + 4;
            path.settleNs = ns;
            summary.add(path);
            ++histogram[ns];
        }
        std::vector<std::uint64_t> listed;
        for (const CriticalPath& path : summary.listed()) listed.push_back(path.cycle);
        EXPECT_EQ(listed, c.listed);
        // Complete means that nothing was dropped: 4 cycles with a limit of 2 are not, 3 with a
        // limit of 5 are. The figures checked after this cover every added cycle, listed or not.
        EXPECT_EQ(summary.complete(), c.settle.size() <= c.limit);
        EXPECT_EQ(summary.cycles(), c.settle.size());
        EXPECT_EQ(summary.slowestNs(), *std::max_element(c.settle.begin(), c.settle.end()));
        // A settle time equal to the 4 ns period still fits, so the first case counts only its
        // three cycles of 5.
        EXPECT_EQ(summary.longerThanPeriod(),
                  static_cast<std::uint64_t>(std::count_if(c.settle.begin(), c.settle.end(), [](std::int32_t ns) { return ns > 4; })));
        EXPECT_EQ(summary.histogram(), histogram);
    }
}

}  // namespace
}  // namespace velatrix::trace
