// The built netlist: names, ids, delays, special ids, and the design check.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "components/Memory.h"
#include "datapath/Machines.h"
#include "components/Mux.h"
#include "components/RegisterFile.h"
#include "components/PipelineRegister.h"
#include "datapath/Datapath.h"
#include "kernel/Processor.h"

namespace velatrix {
namespace {

// The index in this list is the component's id, so the test pins the order in which the standard
// netlist adds its parts. A part put in the middle shifts the ids after it, and with them the
// numbers written out below.
TEST(Netlist, FortyNineComponentsWithTheirNamesAndDelays) {
    const Processor p{standardNetlist()};
    ASSERT_EQ(p.componentCount, 49);
    const char* names[] = {
        "PC", "Instruction Memory", "S1 ALU", "s1_sh3", "s1_callMux", "s1_jmplMUX", "s1_branchMux", "IFID",
        "S2_BS1", "S2_BS2", "S2_BS3", "S2_BS4", "S2_BS5", "S2_SH1", "S2_SH2", "S2_SE1", "S2_SE2", "S2_ALU",
        "S2_stMux", "s2_callMux", "ScratchPad", "Hazard Unit", "Branch Unit", "ControlUnit", "s2_stallMux",
        "s2_BSwb", "s2_BSm", "s2_BSex", "IDEX", "s3_BSMemread", "s3_BSAluop", "s3_BSAlusrc", "s3_BSjmpl",
        "ForwardingUnit", "s3_AMUX", "s3_BMUX", "s3_ALUMUX", "ALU", "s3_jmplMUX", "EXMEM", "s4_BSMemop",
        "s4_BSSethi", "s4_datainMUX", "s4_sethiMUX", "Dmemory", "MEMWB", "s5_BSRegwrite", "s5_BSRegsrc",
        "s5_srcMUX"};
    int totalDelay = 0;
    for (int id = 0; id < 49; ++id) {
        EXPECT_EQ(p.component(id).name, names[id]);
        EXPECT_EQ(p.component(id).id, id);
        totalDelay += p.component(id).delayNs;
    }
    // Four components at 2 ns and seven at 1 ns, checked next, make 8 + 7 = 15. With no negative
    // delays, the total therefore also proves that the other 38 are zero without listing them.
    EXPECT_EQ(totalDelay, 15);
    for (int id : {1, 20, 37, 44}) EXPECT_EQ(p.component(id).delayNs, 2) << id;
    for (int id : {7, 21, 22, 23, 28, 39, 45}) EXPECT_EQ(p.component(id).delayNs, 1) << id;
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((std::array{p.pcId, p.instructionMemoryId, p.ifidId, p.registerFileId, p.idexId, p.exmemId,
                          p.dataMemoryId, p.memwbId}),
              (std::array{0, 1, 7, 20, 28, 39, 44, 45}));
    EXPECT_EQ(p.component(dp::IDEX).inputCount, 12);
    EXPECT_EQ(p.component(dp::Forwarding).inputCount, 11);
    // These compare addresses, not values: PC and IFID must each be wired to their own hazard unit
    // output. IDEX hangs on the constant one, so no unit can hold it.
    EXPECT_EQ(p.component(dp::PC).enable, &p.component(dp::Hazard).outputs[0]);
    EXPECT_EQ(p.component(dp::IFID).enable, &p.component(dp::Hazard).outputs[1]);
    EXPECT_EQ(p.component(dp::IDEX).enable, &p.constOne);
    EXPECT_EQ(p.nsPerCycle, 5);
    EXPECT_EQ(p.timeNs, 0);
    EXPECT_EQ(p.events.activeCount(), 0);
}

// A builder that makes the smallest valid netlist, then lets a test spoil it.
Processor::NetlistBuilder tinyNetlist(std::function<void(Processor&)> spoil = {}) {
    // The builder runs after tinyNetlist has returned, so it must hold its own copy of spoil; a
    // captured reference would dangle.
    return [spoil](Processor& p) {
        // The id given to each constructor must equal the position at which the part is added: PC
        // 0, mux 1, R 2, the memories 3 and 4, the register file 5. A new part here would move the
        // ids that the spoilers and the assignments below use.
        auto& pc = p.add(std::make_unique<PipelineRegister>(0, 0, 1, "PC"));
        auto& mux = p.add(std::make_unique<Mux>(1, 2, "mux"));
        p.add(std::make_unique<PipelineRegister>(1, 2, 1, "R"));
        pc.inputs[0] = &mux.outputs[0];
        mux.inputs[0] = &p.constZero;
        // Closes the loop PC to mux to PC, which is legal only because PC is clocked.
        mux.inputs[1] = &pc.outputs[0];
        p.component(2).inputs[0] = &mux.outputs[0];
        for (int id : {3, 4}) {
            auto& m = p.add(std::make_unique<Memory>(2, id, "memory"));
            for (int k = 0; k < 3; ++k) m.inputs[static_cast<std::size_t>(k)] = &p.constZero;
        }
        auto& rf = p.add(std::make_unique<RegisterFile>(2, 5, "registers"));
        for (int k = 0; k < 6; ++k) rf.inputs[static_cast<std::size_t>(k)] = &p.constOne;
        // One register stands in for all five pipeline ids, which keeps the netlist small.
        p.pcId = p.ifidId = p.idexId = p.exmemId = p.memwbId = 0;
        p.instructionMemoryId = 3;
        p.dataMemoryId = 4;
        p.registerFileId = 5;
        // Runs last, so a spoiler finds a complete, valid netlist and its change is not
        // overwritten. The test is needed because calling an empty std::function throws.
        if (spoil) spoil(p);
    };
}

TEST(DesignCheck, AcceptsAWellFormedNetlistWhoseLoopPassesThroughARegister) {
    Processor p{tinyNetlist()};
    EXPECT_EQ(p.componentCount, 6);
    p.run(3, 0);  // the PC -> mux -> PC loop settles through the clocked PC
    EXPECT_EQ(p.timeNs, 15);
}

// Each spoiler breaks one rule of a netlist that the test above shows to be accepted, so the
// message can be traced to that one change.
TEST(DesignCheck, RejectsUnwiredInputsZeroDelayLoopsAndMisplacedIds) {
    struct Case { const char* what; std::function<void(Processor&)> spoil; const char* message; };
    const Case cases[] = {
        {"unwired input", [](Processor& p) { p.component(1).inputs[1] = &Component::kUnwired; },
         "input 1 of \"mux\" is not wired"},
        {"zero-delay loop",
         [](Processor& p) {
             // Id 6 is the next free position, so the only defect is the loop: mux feeds m2, m2
             // feeds mux, and no register lies between them.
             auto& m2 = p.add(std::make_unique<Mux>(6, 2, "m2"));
             m2.inputs[0] = &p.constZero;
             m2.inputs[1] = &p.component(1).outputs[0];
             p.component(1).inputs[1] = &m2.outputs[0];
         },
         "loop of zero-delay components"},
        {"unwired enable", [](Processor& p) { p.component(2).enable = &Component::kUnwired; },
         "enable of \"R\" is not wired"},
        {"data memory id names a register", [](Processor& p) { p.dataMemoryId = 5; }, "dataMemoryId names"},
        {"misplaced id", [](Processor& p) { p.add(std::make_unique<Mux>(7, 2, "late")); }, "has id 7 at position 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The check runs inside the constructor, so a rejected netlist jumps to the catch and
            // ADD_FAILURE is reached only if the spoiled one was accepted.
            Processor p{tinyNetlist(c.spoil)};
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace velatrix
