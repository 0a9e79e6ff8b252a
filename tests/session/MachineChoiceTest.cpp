// Choosing the machine of a session: checked when chosen, taken up by the
// next load, with its own default period unless one was set after the
// choice; the views, step back and the exports follow the machine running.

#include <gtest/gtest.h>

#include <string>

#include "datapath/Machines.h"
#include "kernel/Processor.h"
#include "session/Exports.h"
#include "session/Session.h"

namespace velatrix {
namespace {

const char* kProgram =
    ".org\nadd %r0, 5, %r1\nadd %r1, 1, %r2\nadd %r2, %r1, %r3\nend: ba end\nadd %r0, %r0, %r0\n";

TEST(MachineChoice, TheNextLoadTakesUpTheChoice) {
    Session session;
    ASSERT_EQ(session.assemble(kProgram), 0);
    session.load();
    EXPECT_EQ(session.machine().name, "standard");
    const Processor* before = &session.processor();

    std::string reason;
    ASSERT_TRUE(session.chooseMachine("bare", {{"ALU", 3}}, reason)) << reason;
    // Until the load the machine running is the old one.
    EXPECT_EQ(session.machine().name, "standard");
    EXPECT_EQ(session.chosenMachine().name, "bare");
    EXPECT_EQ(&session.processor(), before);
    session.runCycles(10);
    EXPECT_EQ(session.state().registers[3], 11);

    session.load();
    EXPECT_EQ(session.machine().name, "bare");
    EXPECT_EQ(session.delays(), (DelayChanges{{"ALU", 3}}));
    EXPECT_EQ(session.processor().forwardingUnitId, -1);
    EXPECT_EQ(session.cycle(), 0u);
    EXPECT_FALSE(session.canStepBack());  // the history starts at the load
    session.runCycles(10);
    // bare reads %r1 and %r2 from the register file too early: 0 + 1, 0 + 0.
    EXPECT_EQ(session.state().registers[1], 5);
    EXPECT_EQ(session.state().registers[2], 1);
    EXPECT_EQ(session.state().registers[3], 0);
    EXPECT_TRUE(session.canStepBack());
    ASSERT_TRUE(session.stepBackCycles(10));
    EXPECT_EQ(session.state().registers[2], 0);
    bool alu = false;
    for (const DelayChange& d : session.componentDelays()) alu = alu || (d.component == "ALU" && d.ns == 3);
    EXPECT_TRUE(alu);
    EXPECT_EQ(session.layout().placements.size(), findMachine("bare")->placements.size());
    EXPECT_NE(schematicSvg(session, std::nullopt).find("<svg"), std::string::npos);

    // The same machine again keeps the Processor.
    const Processor* bare = &session.processor();
    ASSERT_TRUE(session.chooseMachine("bare", {{"ALU", 3}}, reason));
    session.load();
    EXPECT_EQ(&session.processor(), bare);
}

TEST(MachineChoice, ABadChoiceIsRefusedWithAReasonAndChangesNothing) {
    Session session;
    std::string reason;
    EXPECT_FALSE(session.chooseMachine("pipelined", {}, reason));
    EXPECT_EQ(reason.substr(0, 22), "no machine \"pipelined\"");
    EXPECT_FALSE(session.chooseMachine("standard", {{"ALU", 21}}, reason));
    EXPECT_EQ(reason, "the delay of \"ALU\" must be 0 to 20 ns, not 21");
    EXPECT_FALSE(session.chooseMachine("bare", {{"Hazard Unit", 1}}, reason));
    EXPECT_NE(reason.find("has no component \"Hazard Unit\""), std::string::npos);
    EXPECT_EQ(session.chosenMachine().name, "standard");
}

TEST(MachineChoice, APeriodSetAfterTheChoiceIsKeptOtherwiseTheMachinesOwn) {
    Session session;
    ASSERT_EQ(session.assemble(kProgram), 0);
    std::string reason;
    ASSERT_TRUE(session.setClockPeriod(9));
    ASSERT_TRUE(session.chooseMachine("no-forwarding", {}, reason));
    session.load();
    EXPECT_EQ(session.clockPeriod(), findMachine("no-forwarding")->defaultNsPerCycle);
    ASSERT_TRUE(session.chooseMachine("standard", {}, reason));
    ASSERT_TRUE(session.setClockPeriod(7));
    session.load();
    EXPECT_EQ(session.machine().name, "standard");
    EXPECT_EQ(session.clockPeriod(), 7);
}

}  // namespace
}  // namespace velatrix
