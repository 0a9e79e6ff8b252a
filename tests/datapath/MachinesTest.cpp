// The machine registry: every machine builds and passes the design check,
// its layout draws, the named changes leave what they say, and delay changes
// are checked with clear reasons.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "datapath/Datapath.h"
#include "datapath/Machines.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"

namespace velatrix {
namespace {

TEST(Machines, EveryMachineBuildsDrawsAndNamesItsParts) {
    std::set<std::string> names;
    for (const MachineDesign* m : machineRegistry()) {
        SCOPED_TRACE(m->name);
        EXPECT_TRUE(names.insert(m->name).second) << "two machines named " << m->name;
        EXPECT_FALSE(m->description.empty());
        EXPECT_EQ(findMachine(m->name), m);
        const std::unique_ptr<Processor> p = buildProcessor(*m);
        ASSERT_EQ(p->componentCount, static_cast<std::int32_t>(m->parts.size()));
        for (std::int32_t i = 0; i < p->componentCount; ++i) EXPECT_EQ(p->component(i).name, m->parts[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(p->nsPerCycle, m->defaultNsPerCycle);
        EXPECT_NO_THROW(schematic::buildSchematic(*p, m->layout()));
    }
    EXPECT_EQ(&standardMachine(), findMachine("standard"));
    EXPECT_EQ(findMachine("nonesuch"), nullptr);
    EXPECT_EQ(machineNames(), "standard, no-forwarding, no-hazard-unit, bare, single-cycle");
}

TEST(Machines, TheStandardMachineIsTheDatapathOfDatapathH) {
    const std::unique_ptr<Processor> p = buildProcessor(standardMachine());
    EXPECT_EQ(p->componentCount, dp::Count);
    EXPECT_EQ(p->component(dp::Hazard).name, "Hazard Unit");
    EXPECT_EQ(p->hazardUnitId, dp::Hazard);
    EXPECT_EQ(p->forwardingUnitId, dp::Forwarding);
    EXPECT_EQ(p->controlUnitId, dp::Control);
    EXPECT_EQ(p->memwbId, dp::MEMWB);
    EXPECT_EQ(p->nsPerCycle, 5);
}

TEST(Machines, TheVariantsLeaveOutWhatTheirChangesRemove) {
    struct Case {
        const char* machine;
        bool forwarding, hazardUnit;
        const char* hazardRule;  // the kind on the hazard unit's place
        int parts;
    };
    // no-forwarding: the forwarding unit and its four multiplexers go;
    // no-hazard-unit: the unit and the stall multiplexer.
    const Case cases[] = {
        {"standard", true, true, "HazardUnit", 49},
        {"no-forwarding", false, true, "InterlockUnit", 44},
        {"no-hazard-unit", true, false, "", 47},
        {"bare", false, false, "", 42},
        // single-cycle: bare without the four pipeline registers, with the
        // next-PC latch.
        {"single-cycle", false, false, "", 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        const MachineDesign& m = *findMachine(c.machine);
        const std::unique_ptr<Processor> p = buildProcessor(m);
        EXPECT_EQ(p->componentCount, c.parts);
        EXPECT_EQ(p->forwardingUnitId >= 0, c.forwarding);
        EXPECT_EQ(p->hazardUnitId >= 0, c.hazardUnit);
        EXPECT_EQ(m.find("s3_AMUX") >= 0, c.forwarding);
        EXPECT_EQ(m.find("s2_stallMux") >= 0, c.hazardUnit);
        if (c.hazardUnit) {
            EXPECT_EQ(m.parts[static_cast<std::size_t>(p->hazardUnitId)].kind,
                      std::string(c.hazardRule) == "HazardUnit" ? PartKind::HazardUnit : PartKind::InterlockUnit);
        }
        // Every placement names a component, every component has one.
        EXPECT_EQ(m.placements.size(), m.parts.size());
        // The special ids name the parts of the same names as on standard.
        if (p->memwbId >= 0) {
            EXPECT_EQ(p->component(p->memwbId).name, "MEMWB");
        }
        EXPECT_EQ(p->component(p->controlUnitId).name, "ControlUnit");
        EXPECT_EQ(p->component(p->registerFileId).name, "ScratchPad");
    }
    // Without forwarding, the ALU's operand a reads IDEX's rs1 value directly.
    const std::unique_ptr<Processor> nf = buildProcessor(*findMachine("no-forwarding"));
    std::int32_t id = -1;
    int slot = -1;
    const std::int32_t alu = findMachine("no-forwarding")->find("ALU");
    ASSERT_TRUE(nf->outputCell(nf->component(alu).inputs[1], id, slot));
    EXPECT_EQ(nf->component(id).name, "IDEX");
    EXPECT_EQ(slot, 4);
}

TEST(Machines, DelayChangesAreCheckedAndApplied) {
    const MachineDesign& standard = standardMachine();
    struct Case {
        DelayChanges delays;
        const char* reason;  // "" when accepted
    };
    const Case cases[] = {
        {{}, ""},
        {{{"ALU", 20}, {"s3_AMUX", 0}, {"PC", 3}}, ""},
        {{{"ALU", 21}}, "the delay of \"ALU\" must be 0 to 20 ns, not 21"},
        {{{"ALU", -1}}, "the delay of \"ALU\" must be 0 to 20 ns, not -1"},
        {{{"alu", 3}}, "the machine standard has no component \"alu\""},
    };
    for (const Case& c : cases) {
        const std::string reason = checkDelays(standard, c.delays);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(reason, "");
            EXPECT_NO_THROW(buildProcessor(standard, c.delays));
        } else {
            EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason);
            EXPECT_THROW(buildProcessor(standard, c.delays), std::invalid_argument);
        }
    }
    const std::unique_ptr<Processor> p = buildProcessor(standard, {{"ALU", 7}, {"s3_AMUX", 2}, {"ALU", 6}});
    EXPECT_EQ(p->component(dp::ALU).delayNs, 6);  // the later change wins
    EXPECT_EQ(p->component(dp::s3_AMUX).delayNs, 2);
    EXPECT_EQ(delayOf(standard, {{"ALU", 6}}, "ALU"), 6);
    EXPECT_EQ(delayOf(standard, {}, "ALU"), 2);
    EXPECT_EQ(delayOf(standard, {}, "nonesuch"), -1);
}

TEST(Machines, EveryDelayAtZeroMakesALoopOnlyOnTheSingleCycleMachine) {
    // On the pipelines the registers break every path that leaves a stage
    // and comes back: the ALU's flags reach the control unit through the
    // branch unit, and the control unit reaches the ALU only through IDEX.
    // In one cycle the control unit's ALU operation, the ALU's flags and the
    // branch unit close a loop, which their delays keep from being one of
    // zero delay.
    for (const MachineDesign* m : machineRegistry()) {
        DelayChanges zero;
        for (const Part& part : m->parts) zero.push_back({part.name, 0});
        const std::string reason = checkDelays(*m, zero);
        if (m->name == "single-cycle") {
            EXPECT_EQ(reason.rfind("netlist: a loop of zero-delay components runs through", 0), 0u) << reason;
            EXPECT_THROW(buildProcessor(*m, zero), std::logic_error);
        } else {
            EXPECT_EQ(reason, "") << m->name;
        }
    }
    const MachineDesign& single = *findMachine("single-cycle");
    EXPECT_NE(checkDelays(single, {{"ALU", 0}, {"Branch Unit", 0}, {"ControlUnit", 0}}), "");
    EXPECT_EQ(checkDelays(single, {{"ALU", 0}, {"Branch Unit", 0}}), "");
}

}  // namespace
}  // namespace velatrix
