// One program measured on several machines (session/MachineCompare.h): the
// outcomes, the verdict against the first machine, the table every front
// end draws, and the reasons nothing is compared.

#include <gtest/gtest.h>

#include <string>

#include "session/MachineCompare.h"

namespace velatrix {
namespace {

// A load and its consumer right after it: the hazard unit's case.
const char* kLoadUse =
    ".data\n.word 40\n.org\nld %r0, 0, %r1\nadd %r1, 2, %r2\nst %r0, 4, %r2\nend: ba end\nadd %r0, %r0, %r0\n";

TEST(MachineCompare, EveryMachineOfTheRegistryAgainstTheFirst) {
    ComparePlan plan;
    plan.until = "end";
    const Comparison c = compareMachines(kLoadUse, plan);
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.outcomes.size(), machineRegistry().size());
    EXPECT_EQ(c.outcomes[0].machine->name, "standard");
    EXPECT_EQ(c.outcomes[0].registers[2], 42);
    // no-hazard-unit reads %r1 before its load finished: its results differ.
    const MachineOutcome* noHazard = nullptr;
    for (const MachineOutcome& o : c.outcomes)
        if (o.machine->name == "no-hazard-unit") noHazard = &o;
    ASSERT_NE(noHazard, nullptr);
    EXPECT_NE(noHazard->registers[2], 42);
    EXPECT_FALSE(c.verdict.agree);

    // The table: a header and a row per machine, kCompareColumns cells each.
    ASSERT_EQ(c.table.size(), c.outcomes.size() + 1);
    for (const CompareRow& row : c.table) EXPECT_EQ(row.size(), static_cast<std::size_t>(kCompareColumns));
    EXPECT_EQ(c.table[0][0], "machine");
    EXPECT_EQ(c.table[1][8], "first");
    EXPECT_EQ(c.table[1][1], "5 ns");
    const std::string text = compareTableText(c.table);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "machine          period  min period  instructions   cycles    CPI    run time  speed-up  results  stall cycles");
}

TEST(MachineCompare, DelaysGoToTheMachinesThatHaveTheComponent) {
    ComparePlan plan;
    plan.machines = {"standard", "no-forwarding"};
    plan.delays = {{"ForwardingUnit", 3}};  // only standard has it
    plan.cycles = 20;
    const Comparison c = compareMachines(kLoadUse, plan);
    ASSERT_EQ(c.error, "") << c.error;
    ASSERT_EQ(c.outcomes.size(), 2u);
    EXPECT_EQ(c.outcomes[0].cycles, 20u);
}

TEST(MachineCompare, RefusedPlansSayWhy) {
    struct Case {
        const char* source;
        ComparePlan plan;
        const char* error;
    };
    const Case cases[] = {
        {kLoadUse, {{"standard", "fast"}, {}, "", 100, 100000, 0}, "no machine \"fast\""},
        {kLoadUse, {{}, {{"Flux Capacitor", 2}}, "", 100, 100000, 0}, "no machine compared has a component"},
        {kLoadUse, {{"standard"}, {{"ALU", 21}}, "", 100, 100000, 0}, "standard: "},
        {kLoadUse, {{"standard"}, {}, "nowhere", 100, 100000, 0}, "until nowhere: "},
        {".org\nbogus %r1\n", {{"standard"}, {}, "", 100, 100000, 0}, "does not assemble (line 2)"},
    };
    for (const Case& k : cases) {
        const Comparison c = compareMachines(k.source, k.plan);
        EXPECT_NE(c.error.find(k.error), std::string::npos) << c.error;
        EXPECT_TRUE(c.table.empty());
    }
}

}  // namespace
}  // namespace velatrix
