// The timing model of Component::step, on small hand-wired components.

#include <gtest/gtest.h>

#include <vector>

#include "kernel/Component.h"
#include "kernel/EventManager.h"

namespace velatrix {
namespace {

// Records every evaluation with the time and the input it saw.
class Probe final : public Component {
public:
    // The id is always 0, so bookings a Probe makes appear in the table with componentId 0. Tests
    // that fill entries by hand use other ids to stay distinct from it.
    Probe(std::int32_t delay, std::int32_t inputs = 1, std::int32_t clocked = 0)
        : Component("Probe", 0, delay, inputs, clocked) {}
    // The input is written to both outputs and nextOutputs, so a test can tell an evaluation from
    // a clock edge by which slots moved.
    void compute() override {
        seen.push_back({*now, in(0)});
        setOutput(0, in(0));
        nextOutputs[0] = in(0);
    }
    struct Evaluation { std::int32_t time, input; };
    std::vector<Evaluation> seen;
};

// All inputs of a wired component point at the one cell, so a single assignment to it changes
// every input at once.
struct Bench : ::testing::Test {
    EventManager events;
    std::int32_t now = 0;
    std::int32_t cell = 0;
    std::int32_t enableCell = 1;

    // The component keeps pointers into the fixture, not copies: later writes to now, cell or
    // enableCell are seen by the next step without wiring again.
    void wire(Component& c) {
        c.eventTable = &events;
        c.now = &now;
        c.enable = &enableCell;
        for (int k = 0; k < c.inputCount; ++k) c.inputs[static_cast<std::size_t>(k)] = &cell;
    }
    // One nanosecond: settle passes of a single component, then time + 1.
    int nanosecond(Component& c) {
        // Only passes that report a change are counted; the closing pass that returns 0 is not.
        // Steady inputs therefore give 0 and one change gives 1.
        int passes = 0;
        while (c.step(0) != 0) ++passes;
        ++now;
        return passes;
    }
};

// The cell stays 0, which equals the initial seen inputs, so no change is found, nothing is booked
// and no evaluation can fall due.
TEST_F(Bench, DelayedComponentWithSteadyInputsIsNeverEvaluated) {
    Probe p(2);
    wire(p);
    for (int ns = 0; ns < 10; ++ns) EXPECT_EQ(nanosecond(p), 0);
    EXPECT_TRUE(p.seen.empty());
    EXPECT_EQ(events.activeCount(), 0);
}

// The first pass compares 7 with 0 and returns 1, the next two find no difference and return 0,
// yet all three call compute, hence three evaluations.
TEST_F(Bench, ZeroDelayComponentReportsAConstantInputOnceButComputesEveryPass) {
    Probe p(0);
    wire(p);
    cell = 7;
    EXPECT_EQ(p.step(0), 1);  // seenInputs start at 0
    EXPECT_EQ(p.step(0), 0);
    EXPECT_EQ(p.step(0), 0);
    EXPECT_EQ(p.seen.size(), 3u);
    EXPECT_EQ(p.out(0), 7);
    EXPECT_EQ(events.activeCount(), 0);  // zero delay never books
}

// A booking stores only a time and an id, not the input. The evaluation due at 5 reads the cell as
// it is then, so it gets 20 although the change to 10 booked it.
TEST_F(Bench, EachEventEvaluatesWithTheInputsPresentAtItsOwnTime) {
    Probe p(2);
    wire(p);
    now = 3;
    cell = 10;
    EXPECT_EQ(nanosecond(p), 1);  // t=3: change, booked for 5
    cell = 20;
    EXPECT_EQ(nanosecond(p), 1);  // t=4: change, booked for 6
    ASSERT_EQ(events.activeCount(), 2);
    EXPECT_EQ(events.entries[0].time, 5);
    EXPECT_EQ(events.entries[1].time, 6);
    nanosecond(p);  // t=5
    nanosecond(p);  // t=6
    ASSERT_EQ(p.seen.size(), 2u);
    EXPECT_EQ(p.seen[0].time, 5);
    EXPECT_EQ(p.seen[0].input, 20);  // already sees the change made at 4
    EXPECT_EQ(p.seen[1].time, 6);
    EXPECT_EQ(events.activeCount(), 0);
}

// Both changes happen at time 0 with delay 3, so both ask for time 3 and component 0. The second
// request matches the pending entry and adds nothing, though the pass still returns 1.
TEST_F(Bench, ASecondChangeInTheSameNanosecondBooksNoSecondEntry) {
    Probe p(3);
    wire(p);
    cell = 1;
    EXPECT_EQ(p.step(0), 1);
    cell = 2;
    EXPECT_EQ(p.step(0), 1);
    EXPECT_EQ(events.activeCount(), 1);
    EXPECT_EQ(events.entries[0].time, 3);
}

TEST_F(Bench, BookingTakesTheLowestFreeEntry) {
    Probe p(1);
    wire(p);
    // These entries are written past book(), so recount() must follow to bring the manager's count
    // in line with the table.
    events.entries[0] = {50, 9, 1};
    events.entries[2] = {51, 9, 1};
    events.recount();
    cell = 1;
    p.step(0);
    EXPECT_EQ(events.entries[1].active, 1);
    EXPECT_EQ(events.entries[1].time, 1);
    EXPECT_EQ(events.entries[1].componentId, 0);
}

// The failed booking is not retried: the first pass has already taken 5 as seen, so one nanosecond
// later the input looks steady and no entry is due.
TEST_F(Bench, AFullTableDropsTheBookingAndTheChangeIsNeverEvaluated) {
    Probe p(1);
    wire(p);
    for (auto& e : events.entries) e = {99, 7, 1};
    events.recount();
    cell = 5;
    EXPECT_EQ(p.step(0), 1);  // the change is still reported
    ++now;
    EXPECT_EQ(p.step(0), 0);
    EXPECT_TRUE(p.seen.empty());
    EXPECT_EQ(events.activeCount(), EventManager::kCapacity);
}

// Step argument 1 is the clock edge. It copies nextOutputs to outputs and returns 0 whether or not
// the enable let it through.
TEST_F(Bench, ClockEdgePublishesAllFifteenSlotsOnlyUnderTheEnable) {
    Probe r(1, 1, /*clocked=*/1);
    wire(r);
    for (int k = 0; k < Component::kSlots; ++k) r.nextOutputs[static_cast<std::size_t>(k)] = 100 + k;
    enableCell = 0;
    EXPECT_EQ(r.step(1), 0);
    EXPECT_EQ(r.out(0), 0);
    EXPECT_EQ(r.nextOutputs[14], 114);
    // The value 2 shows that the enable need not be exactly 1 to let the edge through.
    enableCell = 2;
    EXPECT_EQ(r.step(1), 0);
    EXPECT_EQ(r.out(0), 100);
    EXPECT_EQ(r.out(14), 114);  // beyond inputCount too
    EXPECT_EQ(events.activeCount(), 0);
}

// With clocked at 0 the edge neither publishes the 42 waiting in nextOutputs nor calls compute,
// even for a zero-delay part.
TEST_F(Bench, NonClockedComponentIgnoresTheEdge) {
    Probe p(0);
    wire(p);
    p.nextOutputs[0] = 42;
    p.step(1);
    EXPECT_EQ(p.out(0), 0);
    EXPECT_TRUE(p.seen.empty());
}

TEST_F(Bench, PhasesOtherThanOneEvaluate) {
    Probe p(0);
    wire(p);
    cell = 3;
    EXPECT_EQ(p.step(2), 1);
    EXPECT_EQ(p.out(0), 3);
}

// Entries 0 to 49 are free, so booking must search past them for a duplicate before it may use the
// first free one. Only then does the new pair (10, 3) land in entry 0.
TEST(EventManagerTest, BookingFindsADuplicateBehindFreeEntries) {
    EventManager m;
    m.entries[50] = {9, 3, 1};
    m.entries[60] = {9, 4, 1};
    m.recount();
    EXPECT_FALSE(m.book(9, 3));
    EXPECT_EQ(m.activeCount(), 2);
    EXPECT_TRUE(m.book(9, 4) == false && m.book(10, 3));
    EXPECT_EQ(m.entries[0].time, 10);
    EXPECT_EQ(m.entries[0].componentId, 3);
    std::int32_t t = 0;
    ASSERT_TRUE(m.earliestFor(3, t));
    EXPECT_EQ(t, 9);
    // An active value of 2 occupies the entry without being pending: the earliest time stays 9
    // rather than 5, and the next booking skips to entry 2.
    m.entries[1] = {5, 3, 2};  // only active == 1 counts as pending for a component
    m.recount();
    ASSERT_TRUE(m.earliestFor(3, t));
    EXPECT_EQ(t, 9);
    EXPECT_TRUE(m.book(11, 3));
    EXPECT_EQ(m.entries[2].time, 11);  // entry 1 is not free either
}

// Read as unsigned, -4 would be larger than 2 and lose. Entries 3 and 7 are equal, and consume
// clears just one of them, leaving two pending.
TEST(EventManagerTest, EarliestUsesSignedComparisonAndConsumeFreesTheLowestMatch) {
    EventManager m;
    m.entries[3] = {-4, 1, 1};
    m.entries[5] = {2, 1, 1};
    m.entries[7] = {-4, 1, 1};
    m.recount();
    std::int32_t t = 0;
    ASSERT_TRUE(m.earliestFor(1, t));
    EXPECT_EQ(t, -4);
    m.consume(-4, 1);
    EXPECT_EQ(m.entries[3].active, 0);
    EXPECT_EQ(m.entries[7].active, 1);
    EXPECT_EQ(m.pendingFor(1), 2);
    m.clearActive();
    EXPECT_EQ(m.activeCount(), 0);
    EXPECT_EQ(m.entries[5].time, 2);  // time and id are left as they were
    EXPECT_FALSE(m.earliestFor(1, t));
}

// A part that writes at the clock edge: a change of an input it reads only
// then books nothing; a write at the edge that changed its storage books an
// evaluation at its next step, as an input change would.
TEST_F(Bench, InputsReadAtTheEdgeBookNothingAndAnEdgeWriteBooksTheNextStep) {
    Probe p(2, 2);
    wire(p);
    p.edgeInputs = 0b10u;
    std::int32_t port = 0;
    p.inputs[1] = &port;
    port = 5;
    EXPECT_EQ(nanosecond(p), 0);
    EXPECT_EQ(events.activeCount(), 0);
    EXPECT_EQ(p.seenInputs[1], 5);  // recorded all the same
    p.edgeWritten = true;
    const std::int32_t booked = now;
    EXPECT_EQ(p.step(0), 1);
    EXPECT_FALSE(p.edgeWritten);
    EXPECT_EQ(events.activeCount(), 1);
    for (int ns = 0; ns < 3; ++ns) nanosecond(p);
    ASSERT_EQ(p.seen.size(), 1u);
    EXPECT_EQ(p.seen[0].time, booked + 2);
}

}  // namespace
}  // namespace velatrix
