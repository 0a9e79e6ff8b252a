// The nanosecond recorder against the kernel it watches: the events it gives
// back are the observer calls in order, the values it rebuilds are the
// outputs after each settle, the pending events are the event table, and a
// long run keeps only the last cycles, saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "TraceTestSupport.h"
#include "datapath/Machines.h"
#include "support/ProgramGenerator.h"
#include "trace/TimelineAnalysis.h"

namespace velatrix::trace {
namespace {

using namespace testing;

struct RunCase {
    const char* name;
    const std::vector<std::uint32_t>* program;
    std::int32_t nsPerCycle;
    std::int32_t cycles;
    std::int32_t keep;
};

const RunCase kRuns[] = {
    {"busy loop at 5 ns", &kBusyLoop, 5, 60, TimelineRecorder::kDefaultKeepCycles},
    {"subcc and bne at 4 ns: a warning", &kSubccBne, 4, 12, TimelineRecorder::kDefaultKeepCycles},
    {"1 ns per cycle: events pending over several edges", &kBusyLoop, 1, 40, TimelineRecorder::kDefaultKeepCycles},
    {"3 ns keeping 20 cycles: history dropped", &kBusyLoop, 3, 300, 20},
};

// A processor watched by a recorder and by the kernel view, run through.
struct Recorded {
    Processor p{standardNetlist()};
    TimelineRecorder recorder;
    KernelView kernel;
    ObserverList observers;

    explicit Recorded(const RunCase& c) : recorder(c.keep) {
        p.nsPerCycle = c.nsPerCycle;
        observers.add(&recorder);
        observers.add(&kernel);
        p.setObserver(&observers);
        load(p, *c.program);
        p.run(c.cycles, 0);
    }
};

TEST(TimelineRecorder, GivesBackTheKernelsCallsInOrder) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const auto r = std::make_unique<Recorded>(c);
        const std::int32_t first = r->recorder.firstTime();
        std::vector<KernelView::Call> recorded;
        r->recorder.forEachEvent(first, r->recorder.lastTime(), [&](const TimelineEvent& e) {
            recorded.push_back(asCall(e));
            return true;
        });
        // With history dropped, what happened at the first held time may
        // partly lie in the dropped cycle (its edge): compare from the next.
        std::vector<KernelView::Call> expected;
        for (const KernelView::Call& call : r->kernel.calls) {
            if (call.time > first || (first == 0 && call.time == 0)) expected.push_back(call);
        }
        if (first != 0) std::erase_if(recorded, [&](const KernelView::Call& call) { return call.time == first; });
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(recorded, expected);

        // A window in the middle, and stopping early.
        const std::int32_t mid = (first + r->recorder.lastTime()) / 2;
        std::size_t inWindow = 0;
        r->recorder.forEachEvent(mid, mid + 2, [&](const TimelineEvent& e) {
            EXPECT_GE(e.time, mid);
            EXPECT_LE(e.time, mid + 2);
            ++inWindow;
            return true;
        });
        EXPECT_EQ(inWindow, static_cast<std::size_t>(std::count_if(
                                r->kernel.calls.begin(), r->kernel.calls.end(),
                                [&](const KernelView::Call& call) { return call.time >= mid && call.time <= mid + 2; })));
        int seen = 0;
        r->recorder.forEachEvent(first, r->recorder.lastTime(), [&](const TimelineEvent&) { return ++seen < 3; });
        EXPECT_EQ(seen, 3);
    }
}

TEST(TimelineRecorder, ValuesAtEachTimeAreTheOutputsAfterItsSettle) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const auto r = std::make_unique<Recorded>(c);
        const TimelineRecorder& rec = r->recorder;
        ValueTable values;
        std::size_t compared = 0;
        for (const auto& [t, kernelValues] : r->kernel.valuesAfterSettle) {
            if (t < rec.firstTime()) {
                EXPECT_FALSE(rec.valuesAt(t, values)) << t;
                EXPECT_FALSE(rec.valueAt(dp::IFID, 1, t).has_value());
                continue;
            }
            ASSERT_TRUE(rec.valuesAt(t, values)) << t;
            ASSERT_EQ(values, kernelValues) << "at " << t;
            ASSERT_EQ(rec.valueAt(dp::IFID, 1, t), kernelValues[valueIndex(dp::IFID, 1)]) << t;
            ++compared;
        }
        EXPECT_GE(compared, 20u);
        // The run ends with an edge that no settle has followed yet.
        ASSERT_TRUE(rec.valuesAt(r->p.timeNs, values));
        EXPECT_EQ(values, KernelView::values(r->p));
        EXPECT_EQ(rec.lastTime(), r->p.timeNs);
    }
}

TEST(TimelineRecorder, PendingEventsAreTheEventTableAfterEachSettle) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const auto r = std::make_unique<Recorded>(c);
        bool sawPending = false;
        for (const auto& [t, table] : r->kernel.pendingAfterSettle) {
            if (t < r->recorder.firstTime()) continue;
            KernelView::Pending recorded;
            for (const PendingEntry& e : r->recorder.pendingAt(t)) {
                recorded.insert({e.component, e.due});
                EXPECT_EQ(e.bookedAt, e.due - r->recorder.netlist().part(e.component).delayNs);
            }
            ASSERT_EQ(recorded, table) << "after the settle of " << t;
            sawPending = sawPending || !table.empty();
        }
        EXPECT_TRUE(sawPending);
    }
}

// What a view says of the warnings: each warning cycle names the parts the
// kernel left pending at its edge, and a stretch of time lists the warning
// cycles that overlap it.
TEST(TimelineAnalysis, WarningsNameWhatTheKernelLeftPending) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const auto r = std::make_unique<Recorded>(c);
        const TimelineRecorder& rec = r->recorder;
        std::size_t warned = 0;
        for (std::size_t i = 0; i < rec.cycleCount(); ++i) {
            const CycleInfo cycle = rec.cycle(i);
            std::set<std::string> expected;
            for (const auto& [component, due] : r->kernel.pendingAtEdge.at(cycle.edge))
                expected.insert(rec.netlist().part(component).name);
            const std::vector<std::string> names = pendingAtEdge(rec, i);
            EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected) << "cycle " << cycle.number;
            EXPECT_EQ(names.size(), expected.size()) << "each name once";
            warned += cycle.warning;
        }
        EXPECT_EQ(warned > 0, c.nsPerCycle < 5);
        EXPECT_TRUE(pendingAtEdge(rec, rec.cycleCount()).empty());

        const std::int32_t first = rec.firstTime();
        const std::int32_t last = rec.lastTime();
        const std::pair<std::int32_t, std::int32_t> stretches[] = {
            {first, last}, {first, first}, {last, last}, {first + 7, first + 16}, {first - 10, first + 2}, {last + 1, last + 9},
        };
        for (const auto& [t0, t1] : stretches) {
            SCOPED_TRACE(std::to_string(t0) + ".." + std::to_string(t1));
            std::vector<std::uint64_t> expected;
            std::vector<std::string> firstPending;
            for (std::size_t i = 0; i < rec.cycleCount(); ++i) {
                const CycleInfo cycle = rec.cycle(i);
                if (!cycle.warning || cycle.start > t1 || cycle.edge - 1 < t0) continue;
                if (expected.empty()) firstPending = pendingAtEdge(rec, i);
                expected.push_back(cycle.number);
            }
            const WarningCycles got = warningCyclesBetween(rec, t0, t1);
            EXPECT_EQ(got.cycles, expected);
            EXPECT_EQ(got.firstPending, firstPending);
        }
    }
}

TEST(TimelineRecorder, CyclesAreNumberedFromTheLoadWithTheirEdgesAndWarnings) {
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.name);
        const auto r = std::make_unique<Recorded>(c);
        const TimelineRecorder& rec = r->recorder;
        ASSERT_EQ(rec.cycleCount() + rec.droppedCycles(), static_cast<std::size_t>(c.cycles));
        for (std::size_t i = 0; i < rec.cycleCount(); ++i) {
            const CycleInfo cycle = rec.cycle(i);
            const std::uint64_t number = rec.droppedCycles() + i + 1;
            ASSERT_EQ(cycle.number, number);
            ASSERT_EQ(cycle.start, static_cast<std::int32_t>(number - 1) * c.nsPerCycle);
            ASSERT_EQ(cycle.edge, cycle.start + c.nsPerCycle);
            ASSERT_EQ(cycle.warning, !r->kernel.pendingAtEdge.at(cycle.edge).empty());
            ASSERT_EQ(rec.cycleIndexAt(cycle.start), i);
            ASSERT_EQ(rec.cycleIndexAt(cycle.edge - 1), i);
        }
        EXPECT_FALSE(rec.cycleIndexAt(r->p.timeNs).has_value());  // after the last edge
        EXPECT_EQ(rec.firstTime(), rec.cycle(0).start);
    }
}

TEST(TimelineRecorder, KeepsTheLastCyclesOnlyAndSaysWhatWasDropped) {
    Processor p{standardNetlist()};
    TimelineRecorder recorder(40);
    p.setObserver(&recorder);
    load(p, kBusyLoop);
    p.run(30, 0);
    EXPECT_EQ(recorder.droppedCycles(), 0u);
    EXPECT_EQ(recorder.historyNotice(), "");
    EXPECT_EQ(recorder.firstTime(), 0);

    p.run(270, 0);
    const std::size_t memoryAt300 = recorder.memoryBytes();
    // Whole chunks of 5 cycles go: between 40 and 45 cycles stay.
    EXPECT_GE(recorder.cycleCount(), 40u);
    EXPECT_LT(recorder.cycleCount(), 45u);
    EXPECT_EQ(recorder.droppedCycles() + recorder.cycleCount(), 300u);
    const std::string notice = recorder.historyNotice();
    EXPECT_NE(notice.find("cycle " + std::to_string(recorder.droppedCycles() + 1) + " on"), std::string::npos) << notice;
    EXPECT_NE(notice.find("the last 40"), std::string::npos) << notice;

    // Constant memory on a long run.
    p.run(6000, 0);
    EXPECT_LT(recorder.cycleCount(), 45u);
    EXPECT_LT(recorder.memoryBytes(), 2 * memoryAt300);

    // A smaller window drops at once (whole chunks of 5 still); a new load
    // starts afresh.
    recorder.setKeepCycles(8);
    EXPECT_GE(recorder.cycleCount(), 8u);
    EXPECT_LT(recorder.cycleCount(), 13u);
    load(p, kBusyLoop);
    EXPECT_EQ(recorder.cycleCount(), 0u);
    EXPECT_EQ(recorder.droppedCycles(), 0u);
    EXPECT_TRUE(recorder.startedAtLoad());
    ValueTable values;
    ASSERT_TRUE(recorder.valuesAt(0, values));
    EXPECT_EQ(values, KernelView::values(p));  // the values at the load, before any settle
}

TEST(TimelineRecorder, AttachedAfterALoadStartsFromTheProcessorAsItStands) {
    Processor p{standardNetlist()};
    load(p, kBusyLoop);
    p.run(7, 0);
    TimelineRecorder recorder;
    KernelView kernel;
    ObserverList observers;
    observers.add(&recorder);
    observers.add(&kernel);
    p.setObserver(&observers);
    recorder.start(p);
    EXPECT_FALSE(recorder.startedAtLoad());
    EXPECT_EQ(recorder.startTime(), 35);
    p.run(5, 0);
    ASSERT_EQ(recorder.cycleCount(), 5u);
    EXPECT_EQ(recorder.cycle(0).number, 8u);
    ValueTable values;
    EXPECT_FALSE(recorder.valuesAt(34, values));
    for (std::int32_t t = 35; t < 60; ++t) {
        ASSERT_TRUE(recorder.valuesAt(t, values));
        ASSERT_EQ(values, kernel.valuesAfterSettle.at(t)) << t;
    }
}

// Started part-way through a cycle (an attach, or a step back to a moment the
// history no longer holds), a recording holds from the last settle on and
// says what a recording made from the load says about the same times.
TEST(TimelineRecorder, StartedPartWayThroughACycleHoldsFromTheLastSettle) {
    for (const std::int32_t phase : {1, 3}) {
        SCOPED_TRACE(std::to_string(phase) + " ns into the cycle");
        Processor p{standardNetlist()};
        TimelineRecorder all;
        KernelView kernel;
        ObserverList observers;
        observers.add(&all);
        observers.add(&kernel);
        p.setObserver(&observers);
        load(p, kBusyLoop);
        p.run(6, 0);
        p.runNanoseconds(phase, 0);
        TimelineRecorder late;
        observers.add(&late);
        late.start(p);
        const std::int32_t lastSettle = 30 + phase - 1;

        auto sameAsFromTheLoad = [&] {
            EXPECT_EQ(late.lastTime(), all.lastTime());
            ValueTable values;
            ValueTable expected;
            for (std::int32_t t = late.firstTime(); t <= late.lastTime(); ++t) {
                ASSERT_TRUE(late.valuesAt(t, values)) << t;
                ASSERT_TRUE(all.valuesAt(t, expected)) << t;
                ASSERT_EQ(values, expected) << t;
                ASSERT_EQ(late.pendingAt(t), all.pendingAt(t)) << t;
            }
        };
        EXPECT_EQ(late.firstTime(), lastSettle);
        EXPECT_EQ(late.lastTime(), lastSettle);
        ValueTable values;
        ASSERT_TRUE(late.valuesAt(lastSettle, values));
        EXPECT_EQ(values, kernel.valuesAfterSettle.at(lastSettle));
        EXPECT_FALSE(late.valuesAt(lastSettle - 1, values));
        ASSERT_EQ(late.cycleCount(), 1u);
        EXPECT_EQ(late.cycle(0).number, 7u);
        EXPECT_EQ(late.cycle(0).start, 30);
        EXPECT_FALSE(late.cycle(0).closed());
        sameAsFromTheLoad();

        p.runNanoseconds(1, 0);  // within the cycle
        EXPECT_EQ(late.lastTime(), lastSettle + 1);
        sameAsFromTheLoad();
        p.run(2, 0);
        EXPECT_EQ(late.cycle(0).edge, 35);
        sameAsFromTheLoad();
    }
}

// Everything a recording holds, for comparing two.
struct Held {
    std::vector<KernelView::Call> events;
    std::vector<std::tuple<std::uint64_t, std::int32_t, std::int32_t, bool>> cycles;
    std::vector<ValueTable> values;  // at every held time
    std::int32_t lastTime = 0;
    bool operator==(const Held&) const = default;

    explicit Held(const TimelineRecorder& r) : lastTime(r.lastTime()) {
        r.forEachEvent(r.firstTime(), r.lastTime(), [&](const TimelineEvent& e) {
            events.push_back(asCall(e));
            return true;
        });
        for (std::size_t i = 0; i < r.cycleCount(); ++i) {
            const CycleInfo c = r.cycle(i);
            cycles.emplace_back(c.number, c.start, c.edge, c.warning);
        }
        for (std::int32_t t = r.firstTime(); t <= r.lastTime(); ++t) {
            r.valuesAt(t, values.emplace_back());
        }
    }
};

// Runs `cycles` on and steps back to where the machine stood, as History
// does: re-stored with nothing attached, then the recorder rewound.
::testing::AssertionResult runOnAndStepBack(Processor& p, TimelineRecorder& recorder, std::int32_t cycles) {
    MachineState saved;
    p.saveState(saved);
    p.run(cycles, 0);
    p.setObserver(nullptr);
    if (!p.restoreState(saved)) return ::testing::AssertionFailure() << "the state was not restored";
    p.setObserver(&recorder);
    recorder.rewindTo(p);
    return ::testing::AssertionSuccess();
}

TEST(TimelineRecorder, RewindsWithTheMachineOnAStepBack) {
    for (const std::int32_t phase : {0, 2}) {
        SCOPED_TRACE(std::to_string(phase) + " ns into the cycle");
        // Straight through: 6 cycles, `phase` nanoseconds, 5 cycles.
        Processor a{standardNetlist()};
        TimelineRecorder straight(20);
        a.setObserver(&straight);
        load(a, kBusyLoop);
        a.run(6, 0);
        a.runNanoseconds(phase, 0);
        a.run(5, 0);

        // The same with 9 cycles more, a step back to the saved moment, and
        // the 5 cycles again.
        Processor b{standardNetlist()};
        TimelineRecorder stepped(20);
        b.setObserver(&stepped);
        load(b, kBusyLoop);
        b.run(6, 0);
        b.runNanoseconds(phase, 0);
        ASSERT_TRUE(runOnAndStepBack(b, stepped, 9));
        EXPECT_EQ(stepped.cycleCount(), phase == 0 ? 6u : 7u);
        EXPECT_EQ(stepped.lastTime(), phase == 0 ? 30 : 31);
        b.run(5, 0);
        EXPECT_TRUE(stepped.startedAtLoad());
        EXPECT_EQ(Held(stepped), Held(straight));
    }

    // A moment the history no longer holds: a new recording from there.
    Processor p{standardNetlist()};
    TimelineRecorder recorder(8);
    p.setObserver(&recorder);
    load(p, kBusyLoop);
    p.run(10, 0);
    p.runNanoseconds(3, 0);
    MachineState saved;
    p.saveState(saved);
    p.run(100, 0);
    ASSERT_TRUE(p.restoreState(saved));
    recorder.rewindTo(p);
    EXPECT_FALSE(recorder.startedAtLoad());
    EXPECT_EQ(recorder.droppedCycles(), 0u);
    EXPECT_EQ(recorder.firstTime(), 52);  // after the settle of 52
    EXPECT_EQ(recorder.lastTime(), 52);
    ASSERT_EQ(recorder.cycleCount(), 1u);  // the cycle under way, from 50
    EXPECT_EQ(recorder.cycle(0).number, 11u);
    EXPECT_EQ(recorder.cycle(0).start, 50);
    p.run(2, 0);
    EXPECT_EQ(recorder.cycle(0).edge, 55);
    EXPECT_EQ(recorder.cycleCount(), 2u);
    ValueTable values;
    ASSERT_TRUE(recorder.valuesAt(p.timeNs, values));
    EXPECT_EQ(values, KernelView::values(p));
}

// Random programs at every clock period from 1 to 5 ns, in chunks of 1, 5 and
// 128 cycles, with history dropped: the recorder gives back the kernel's calls
// and its outputs after every settle; and a step back part-way through a cycle,
// then running on, records exactly what running straight through records.
TEST(TimelineRecorder, RandomProgramsAreRecordedAsTheKernelRanThem) {
    const std::int32_t keeps[] = {6, 40, TimelineRecorder::kDefaultKeepCycles};
    for (int seed = 1; seed <= 30; ++seed) {
        velatrix::testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const auto program = gen.generate(32);
        const auto data = gen.data();
        const std::int32_t period = 1 + seed % 5;
        const std::int32_t keep = keeps[seed % 3];
        const std::int32_t phase = (seed / 3) % period;
        SCOPED_TRACE("program " + std::to_string(seed) + ", " + std::to_string(period) + " ns, keeping " +
                     std::to_string(keep) + ", stopped " + std::to_string(phase) + " ns into cycle 61");
        auto start = [&](Processor& p, Observer& o) {
            p.nsPerCycle = period;
            p.setObserver(&o);
            loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                        static_cast<std::int32_t>(data.size()));
            p.run(60, 0);
            p.runNanoseconds(phase, 0);
        };

        Processor a{standardNetlist()};
        TimelineRecorder straight(keep);
        KernelView kernel;
        ObserverList observers;
        observers.add(&straight);
        observers.add(&kernel);
        start(a, observers);
        a.run(60, 0);

        const std::int32_t first = straight.firstTime();
        std::vector<KernelView::Call> recorded;
        straight.forEachEvent(first, straight.lastTime(), [&](const TimelineEvent& e) {
            recorded.push_back(asCall(e));
            return true;
        });
        // As above: the first held time may partly lie in a dropped cycle.
        std::vector<KernelView::Call> expected;
        for (const KernelView::Call& call : kernel.calls) {
            if (call.time > first || (first == 0 && call.time == 0)) expected.push_back(call);
        }
        if (first != 0) std::erase_if(recorded, [&](const KernelView::Call& call) { return call.time == first; });
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(recorded, expected);
        ValueTable values;
        for (const auto& [t, kernelValues] : kernel.valuesAfterSettle) {
            if (t < first) continue;
            ASSERT_TRUE(straight.valuesAt(t, values)) << t;
            ASSERT_EQ(values, kernelValues) << "at " << t;
        }
        ASSERT_TRUE(straight.valuesAt(a.timeNs, values));
        EXPECT_EQ(values, KernelView::values(a));

        Processor b{standardNetlist()};
        TimelineRecorder stepped(keep);
        start(b, stepped);
        ASSERT_TRUE(runOnAndStepBack(b, stepped, 25));
        b.run(60, 0);
        EXPECT_EQ(Held(stepped), Held(straight));
    }
}

}  // namespace
}  // namespace velatrix::trace
