// The text a screen reader announces after a cycle or a nanosecond: the
// stages of the cycle, its stall and forwarded operands, what changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session/Narration.h"
#include "session/RunSentences.h"
#include "session/Session.h"

namespace velatrix {
namespace {

// examples/forwarding.s: two adds forwarded into a third, a store, a load
// whose result the next add uses at once (a load-use stall).
constexpr const char* kForwarding =
    ".data\n.space 12\n.org\n"
    "add %r0, 5, %r1\nadd %r0, 7, %r2\nadd %r1, %r2, %r3\nst %r0, 8, %r3\nld %r0, 8, %r4\n"
    "add %r4, 1, %r5\nend: ba end\nadd %r0, %r0, %r0\n";

// Checks for a fragment, so wording around it can change freely. EXPECT lets the remaining checks
// run after a miss, and the message quotes both strings because the failure is reported here and
// not at the call.
void contains(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "no \"" << part << "\" in: " << text;
}

TEST(Narration, EachCycleInWords) {
    auto session = std::make_unique<Session>();
    // With no program loaded, both the snapshot and the narration must still work, giving this
    // sentence in place of stages.
    EXPECT_EQ(narrateCycles(*session, narrationBefore(*session)),
              "Nothing is loaded: assemble and load a program first.");
    ASSERT_EQ(session->assemble(kForwarding), 0);
    session->load();
    std::string cycle5;
    std::string cycle7;
    for (int k = 1; k <= 7; ++k) {
        // The snapshot must come before the run: the narration finds its changes by comparing the
        // session with it.
        const NarrationBefore before = narrationBefore(*session);
        session->runCycles(1);
        const std::string text = narrateCycles(*session, before);
        if (k == 5) cycle5 = text;
        if (k == 7) cycle7 = text;
    }
    // One fetch per cycle from address 0 puts address 16 in fetch during cycle 5, while the add at
    // 0 reaches write back.
    contains(cycle5, "After cycle 5 (25 ns). During it: fetch ld %r0, 8, %r4 (address 16);");
    contains(cycle5, "write back add %r0, 5, %r1 (address 0).");
    // The add at 8 is in EX here, two instructions behind the add that produces %r1, hence WB as
    // the source.
    contains(cycle5, "Forwarded: ALU a took %r1 from WB");
    contains(cycle5, "Changed: %r1 from 0 to 5.");
    // The load at 16 is in EX while its consumer at 20 is being decoded. In the same cycle the add
    // at 8 writes %r3 and the store at 12 writes memory, so both changes appear together.
    contains(cycle7, "Stall, load-use: `add %r4, 1, %r5` needs %r4");
    contains(cycle7, "Changed: %r3 from 0 to 12, the word at 8 from 0 to 12.");

    // Several cycles in one command: the last one, and every change.
    const NarrationBefore before = narrationBefore(*session);
    session->runCycles(4);
    const std::string three = narrateCycles(*session, before);
    contains(three, "After cycle 11 (55 ns, 4 cycles run).");
    // The load writes back in cycle 9 and the stalled add in cycle 11, so the changes span the
    // whole command, not just its last cycle.
    contains(three, "%r4 from 0 to 12, %r5 from 0 to 13.");
}

TEST(Narration, EachNanosecondInWords) {
    auto session = std::make_unique<Session>();
    ASSERT_EQ(session->assemble(kForwarding), 0);
    session->load();
    session->watchDatapath(true);
    NarrationBefore before = narrationBefore(*session);
    session->runNanoseconds(1);
    const std::string first = narrateNanosecond(*session, before);
    contains(first, "At 1 ns, nanosecond 1 of cycle 1: changed ");
    contains(first, "No register or data word changed.");
    // Stops at 4 ns, one short of the edge at 5 ns. The fresh snapshot then limits the next
    // narration to the nanosecond that crosses it.
    session->runNanoseconds(3);
    before = narrationBefore(*session);
    session->runNanoseconds(1);
    const std::string edge = narrateNanosecond(*session, before);
    contains(edge, "At 5 ns, after the clock edge ending cycle 1: changed PC to 4");
}

}  // namespace
}  // namespace velatrix

namespace velatrix {
namespace {

// The status sentences both front ends show after a run or a step back.
TEST(RunSentences, SayWhyARunEndedAndWhereAStepBackLeftTheMachine) {
    // The results are filled in by hand, so each cause is tested without running a program.
    Session::RunResult run;
    run.ran = 3;
    run.cause = Session::StopCause::Breakpoint;
    EXPECT_EQ(runStopSentence(run, 100, 16, 5), "Stopped after 3 cycles: breakpoint on line 5 (address 16).");
    EXPECT_EQ(runStopSentence(run, 100, 16, 0), "Stopped after 3 cycles: breakpoint at address 16.");
    run.cause = Session::StopCause::Watch;
    run.description = "watch %r1: 0 -> 5";
    run.ran = 1;
    EXPECT_EQ(runStopSentence(run, 100, 0, 0), "Stopped after 1 cycle: watch %r1: 0 -> 5.");
    run.cause = Session::StopCause::Cancelled;
    EXPECT_EQ(runStopSentence(run, 100, 0, 0), "Stopped by Cancel after 1 of 100 cycles.");
    // The description and count left from the earlier cases must not leak into the sentence: no
    // cause gives empty text.
    run.cause = Session::StopCause::None;
    EXPECT_EQ(runStopSentence(run, 100, 0, 0), "");
    EXPECT_EQ(noBreakpointSentence(7, true),
              "No breakpoint reached in 7 cycles (the run limit of Set parameters). No breakpoint is on an "
              "instruction of the program loaded.");

    auto session = std::make_unique<Session>();
    ASSERT_EQ(session->assemble(kForwarding), 0);
    session->load();
    session->runCycles(4);
    session->stepBackCycles(1);
    // Four cycles of 5 ns end at 20 ns; one back is 15 ns, a cycle boundary, so the sentence names
    // the cycle's end.
    EXPECT_EQ(stepBackSentence(*session), "Stepped back to the end of cycle 3 (15 ns).");
    session->runNanoseconds(3);
    session->stepBackNanosecond();
    // 15 + 3 - 1 = 17 ns lies inside cycle 4, so the sentence gives the offset from that cycle's
    // start at 15 ns.
    EXPECT_EQ(stepBackSentence(*session), "Stepped back to 17 ns, 2 ns into cycle 4.");
}

}  // namespace
}  // namespace velatrix
