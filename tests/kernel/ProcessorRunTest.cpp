// Running the processor: nanosecond notices, Event Manager lines, the clock
// edge and the clock-period warning, through the real datapath.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Encode.h"
#include "datapath/Machines.h"
#include "support/Pipeline.h"

namespace velatrix {
namespace {

using namespace encode;
using testing::PipelineRun;

// Copies the text out of the views, so that a list can be kept and compared after the callback
// that delivered it has returned.
std::vector<std::string> toStrings(std::span<const std::string_view> lines) {
    return {lines.begin(), lines.end()};
}

// The notice callback saves the window as it stood when the notice came, so each saved list shows
// what the nanosecond before left pending. Notices count from 1 and due times from 0: an entry due
// at 1 is stepped between the second and the third notice.
TEST(ProcessorRun, NanosecondNoticesShowTheFetchPathEventsOfTheFirstCycle) {
    Processor p{standardNetlist()};
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1)};
    loadProgram(p, program.data(), 1, nullptr, 0);

    std::vector<std::string> notices;
    std::vector<std::vector<std::string>> listAtNotice;
    std::vector<std::string> list;  // the Event Manager window
    int warnings = 0;
    // The services go by position: notice, warning, event list. A swap of the first two would
    // still compile, since both take one text.
    p.setHostServices({
        [&](std::string_view t) { notices.emplace_back(t); listAtNotice.push_back(list); },
        [&](std::string_view) { ++warnings; },
        [&](std::span<const std::string_view> l) { list = toStrings(l); },
    });
    // The second argument turns the nanosecond notices on; with 0 there would be nothing to
    // compare.
    p.run(1, 1);

    const std::vector<std::string> expectedNotices = {
        "Time starting ( in nanoseconds ) :1", "Time starting ( in nanoseconds ) :2",
        "Time starting ( in nanoseconds ) :3", "Time starting ( in nanoseconds ) :4",
        "Time starting ( in nanoseconds ) :5"};
    EXPECT_EQ(notices, expectedNotices);
    // The instruction memory and IFID are booked first, for 2 and 1. IFID is stepped at 1 with the
    // old word. The memory delivers at 2, which changes IFID's input and books it again for 3. The
    // fifth notice finds the table empty, so the edge raises no warning.
    const std::vector<std::vector<std::string>> expectedLists = {
        {}, {"Instruction Memory ,2", "IFID ,1"}, {"Instruction Memory ,2"}, {"IFID ,3"}, {}};
    EXPECT_EQ(listAtNotice, expectedLists);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(p.component(p.pcId).out(0), 4);
    EXPECT_EQ(p.timeNs, 5);
}

TEST(ProcessorRun, NonPositiveCycleCountsChangeNothing) {
    Processor p{standardNetlist()};
    // The two calls also cover both settings of the notices. Time is the witness, because a single
    // cycle would already move it to 5.
    p.run(0, 0);
    p.run(-3, 1);
    EXPECT_EQ(p.timeNs, 0);
}

TEST(ProcessorRun, ThreeSingleCyclesEqualOneRunOfThree) {
    // Five instructions outlast three cycles, so the two machines are compared with work still in
    // the pipeline.
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1), ri(ADD, 1, 2, 2), rr(ADD, 1, 2, 3),
                                                st(0, 8, 3), ld(0, 8, 4)};
    Processor a{standardNetlist()}, b{standardNetlist()};
    loadProgram(a, program.data(), 5, nullptr, 0);
    loadProgram(b, program.data(), 5, nullptr, 0);
    a.run(3, 0);
    for (int k = 0; k < 3; ++k) b.run(1, 0);
    EXPECT_EQ(a.timeNs, 15);
    EXPECT_EQ(b.timeNs, 15);
    for (int id = 0; id < a.componentCount; ++id) {
        SCOPED_TRACE(a.component(id).name);
        EXPECT_EQ(a.component(id).outputs, b.component(id).outputs);
        // Next outputs are compared too, since a value still waiting to be latched would not show
        // in the outputs.
        EXPECT_EQ(a.component(id).nextOutputs, b.component(id).nextOutputs);
    }
}

TEST(ProcessorRun, OneNanosecondPerCycleCannotCompleteTheFetchAndWarns) {
    PipelineRun run({ri(ADD, 0, 5, 1), ri(ADD, 0, 6, 2)}, /*nsPerCycle=*/1);
    run.cycles(1);
    // The edge comes at time 1, when neither the entry due at 1 nor the one due at 2 has been
    // stepped. Two pending entries still make a single warning.
    EXPECT_EQ(run.warnings, 1);
    EXPECT_EQ(run.lastEventList, (std::vector<std::string>{"Instruction Memory ,2", "IFID ,1"}));
    EXPECT_EQ(run.processor.component(run.processor.ifidId).out(1), 0);  // IFID latched a stale word
    run.cycles(8);
    // Nine cycles have run by now. The test asks for a warning in at least five and leaves the
    // exact count open.
    EXPECT_GE(run.warnings, 5);
}

// subcc sets Z; the bne right behind it is decided in the fifth nanosecond.
std::vector<std::uint32_t> subccThenBne() {
    // Register 1 gets 1, and 1 - 1 = 0 sets Z while the result goes to register 0. The seven words
    // fill addresses 0 to 24, so the PC rests on a nop whether the branch falls through to 16 or
    // is taken to 24.
    return {ri(ADD, 0, 1, 1), ri(SUBCC, 1, 1, 0), branch(BNE, 3), nop(), nop(), nop(), nop()};
}

TEST(ProcessorRun, FiveNanosecondsLetABranchUseTheFlagsOfTheInstructionJustBefore) {
    PipelineRun run(subccThenBne(), 5);
    run.cycles(4);
    EXPECT_EQ(run.warnings, 0);
    // Four edges that each add 4 give 16.
    EXPECT_EQ(run.pc(), 16);  // Z set: bne not taken
}

TEST(ProcessorRun, FourNanosecondsDecideTheBranchTooLateAndWarn) {
    PipelineRun run(subccThenBne(), 4);
    run.cycles(4);
    EXPECT_EQ(run.warnings, 1);
    // The fourth cycle covers times 12 to 15 and its edge falls at 16. An entry due at the edge
    // itself has not been stepped, so the control unit still shows its old decision. The three
    // earlier cycles finish in time, hence one warning in all.
    EXPECT_EQ(run.lastEventList, (std::vector<std::string>{"ControlUnit ,16"}));
    EXPECT_EQ(run.pc(), 24);  // decided with the old flags: taken
}

TEST(ProcessorRun, TheClockPeriodIsReadAnewBeforeEveryNanosecond) {
    Processor p{standardNetlist()};
    int notices = 0;
    // The change arrives inside the run, during the first nanosecond. A period read once at the
    // start of the cycle would give five notices instead of three.
    p.setHostServices({[&](std::string_view) { if (++notices == 1) p.nsPerCycle = 3; }, nullptr, nullptr});
    p.run(1, 1);
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(p.timeNs, 3);
}

TEST(ProcessorRun, EventLinesNameTheComponentAndTheAbsoluteTime) {
    Processor p{standardNetlist()};
    // An entry holds the due time, the component id and the active flag. The lines follow the
    // order of the table, skip its gaps and are not sorted by time: 7, 12, -3.
    p.events.entries[4] = {7, 37, 1};
    p.events.entries[9] = {12, 20, 1};
    p.events.entries[11] = {-3, 0, 1};
    // Entries written by hand bypass the table's own count of active ones, so recount() has to
    // follow before the lines are asked for.
    p.events.recount();
    std::array<std::string_view, EventManager::kCapacity> lines;
    const int n = p.eventLines(lines);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(lines[0], "ALU ,7");
    EXPECT_EQ(lines[1], "ScratchPad ,12");
    EXPECT_EQ(lines[2], "PC ,-3");
}

TEST(ProcessorRun, RunsWithoutAnyHostServices) {
    Processor p{standardNetlist()};
    p.nsPerCycle = 1;  // would warn
    // Notices are on and the period is too short, so the run has reason to use the callbacks
    // although none was set.
    p.run(4, 1);
    EXPECT_EQ(p.timeNs, 4);
    EXPECT_EQ(p.cyclesExecuted(), 4u);
}

TEST(ProcessorRun, CyclesExecutedDividesByTheCurrentPeriod) {
    Processor p{standardNetlist()};
    p.run(3, 0);
    EXPECT_EQ(p.cyclesExecuted(), 3u);
    p.nsPerCycle = 10;
    p.run(1, 0);
    EXPECT_EQ(p.timeNs, 25);
    // The count is derived from time and not kept: 15 / 5 = 3, then 25 / 10 = 2, rounded down. It
    // can therefore fall although a fourth cycle has run.
    EXPECT_EQ(p.cyclesExecuted(), 2u);
}

}  // namespace
}  // namespace velatrix

namespace velatrix {
namespace {

// Writes down every call it gets, as text; optionally says it ignores steps
// or nanoseconds.
class CallLog final : public Observer {
public:
    explicit CallLog(bool steps, bool nanoseconds = true) : steps_(steps), nanoseconds_(nanoseconds) {}
    std::vector<std::string> calls;
    // These answers are the only filter. The callbacks log whatever arrives, so a call that should
    // have been withheld shows up in the list.
    bool watchesSteps() const override { return steps_; }
    bool watchesNanoseconds() const override { return nanoseconds_; }
    void onNanosecondStart(const Processor&, std::int32_t t) override { note("start", t); }
    void onEvaluate(std::int32_t c, std::int32_t t) override { note("eval " + std::to_string(c), t); }
    void onOutputChange(std::int32_t c, int slot, std::int32_t v, std::int32_t t) override {
        note("out " + std::to_string(c) + "." + std::to_string(slot) + "=" + std::to_string(v), t);
    }
    // The unnamed flag tells whether the table took the booking. It is left out, so a dropped
    // booking reads like a taken one here.
    void onBooking(std::int32_t c, std::int32_t t, std::int32_t due, bool) override {
        note("book " + std::to_string(c) + "@" + std::to_string(due), t);
    }
    void onNanosecondEnd(const Processor&, std::int32_t t) override { note("end", t); }
    void onClockEdge(const Processor&, std::int32_t t, bool warning) override { note(warning ? "edge!" : "edge", t); }

private:
    // The kind of call comes first and the time last, as in "out 3.0=4 5". The test below picks
    // calls by these prefixes, and "edge!" still counts as an edge.
    void note(const std::string& what, std::int32_t t) { calls.push_back(what + " " + std::to_string(t)); }
    bool steps_;
    bool nanoseconds_;
};

// An observer that does not watch steps still sees every nanosecond and edge,
// one that watches neither steps nor nanoseconds sees the edges, and one that
// watches everything sees the same stream beside them as alone, under every
// scheduler.
TEST(ProcessorRun, ObserversThatIgnoreStepsGetOnlyTheWholeMoments) {
    const std::vector<std::uint32_t> program = {ri(ADD, 0, 5, 1), ri(ADD, 1, 1, 2), ri(SUBCC, 2, 3, 3)};
    for (Processor::Scheduler s :
         {Processor::Scheduler::Fast, Processor::Scheduler::Generic, Processor::Scheduler::Reference}) {
        Processor alone{standardNetlist()};
        CallLog solo(true);
        alone.setScheduler(s);
        alone.setObserver(&solo);
        loadProgram(alone, program.data(), 3, nullptr, 0);
        alone.run(6, 0);

        Processor shared{standardNetlist()};
        CallLog watcher(true), edges(false), edgesOnly(false, false);
        ObserverList list;
        list.add(&edges);
        list.add(&edgesOnly);
        // The full watcher is added last, so a list that took its answer from its first member
        // would leave it without steps.
        list.add(&watcher);
        shared.setScheduler(s);
        shared.setObserver(&list);
        loadProgram(shared, program.data(), 3, nullptr, 0);
        shared.run(6, 0);

        EXPECT_EQ(watcher.calls, solo.calls);
        // The expected streams are filtered from the solo log in order, so the sequence of the
        // calls is checked as well as their number.
        std::vector<std::string> moments;
        for (const std::string& c : solo.calls)
            if (c.starts_with("start") || c.starts_with("end") || c.starts_with("edge")) moments.push_back(c);
        EXPECT_EQ(edges.calls, moments);
        EXPECT_GT(solo.calls.size(), moments.size());  // the program did act
        std::vector<std::string> clockEdges;
        for (const std::string& c : moments)
            if (c.starts_with("edge")) clockEdges.push_back(c);
        EXPECT_EQ(edgesOnly.calls, clockEdges);
        // Without this, an observer that declines nanoseconds could pass merely because there were
        // none to withhold.
        EXPECT_LT(clockEdges.size(), moments.size());

        // Alone, it changes nothing in the machine.
        Processor quiet{standardNetlist()};
        CallLog edgesAlone(false);
        quiet.setScheduler(s);
        quiet.setObserver(&edgesAlone);
        loadProgram(quiet, program.data(), 3, nullptr, 0);
        quiet.run(6, 0);
        EXPECT_EQ(edgesAlone.calls, moments);
        // The shared machine had a step watcher and this one has none, so equal registers show
        // that the steps do the same work when nobody listens.
        EXPECT_EQ(registerFile(quiet).storage, registerFile(shared).storage);
        Processor quieter{standardNetlist()};
        CallLog onlyEdgesAlone(false, false);
        quieter.setScheduler(s);
        quieter.setObserver(&onlyEdgesAlone);
        loadProgram(quieter, program.data(), 3, nullptr, 0);
        quieter.run(6, 0);
        EXPECT_EQ(onlyEdgesAlone.calls, clockEdges);
    }
}

}  // namespace
}  // namespace velatrix
