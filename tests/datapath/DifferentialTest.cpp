// Random programs run on the pipelined datapath and on a plain
// instruction-by-instruction executor must end with the same registers and
// data memory. Branches go forward (plus counted loops), so every program ends.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/Encode.h"
#include "support/Pipeline.h"
#include "support/ProgramGenerator.h"
#include "support/ReferenceExecutor.h"

namespace velatrix {
namespace {

using testing::ProgramGenerator;

TEST(Differential, RandomProgramsEndTheSameOnThePipelineAndTheReferenceExecutor) {
    constexpr int kPrograms = 400;
    int mismatches = 0;
    for (int seed = 1; seed <= kPrograms; ++seed) {
        ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(40);
        const std::vector<std::uint8_t> data = gen.data();

        ReferenceExecutor reference(program, data);
        const int executed = reference.runToEnd(100000);
        ASSERT_LT(executed, 100000) << "program " << seed << " does not end";

        testing::PipelineRun run(program, 5, data);
        run.cycles(2 * executed + 10);

        bool same = run.warnings == 0;
        for (int r = 0; r < 32; ++r) same = same && run.reg(r) == reference.registers[static_cast<std::size_t>(r)];
        same = same && dataMemory(run.processor).storage == reference.memory;
        if (!same && ++mismatches <= 3) {
            ADD_FAILURE() << "program " << seed << " ends differently (warnings " << run.warnings << ")";
            for (int r = 0; r < 32; ++r)
                if (run.reg(r) != reference.registers[static_cast<std::size_t>(r)])
                    ADD_FAILURE() << "  r" << r << ": pipeline " << run.reg(r) << ", reference "
                                  << reference.registers[static_cast<std::size_t>(r)];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The machines that keep the instruction set's results whatever the program:
// no-forwarding stalls instead of forwarding, at its default period.
TEST(Differential, RandomProgramsEndTheSameOnTheMachinesThatKeepTheResults) {
    for (const char* name : {"no-forwarding", "single-cycle"}) {
        const MachineDesign& machine = *findMachine(name);
        int mismatches = 0;
        for (int seed = 1; seed <= 200; ++seed) {
            ProgramGenerator gen(static_cast<unsigned>(seed));
            const std::vector<std::uint32_t> program = gen.generate(40);
            const std::vector<std::uint8_t> data = gen.data();
            ReferenceExecutor reference(program, data);
            const int executed = reference.runToEnd(100000);
            ASSERT_LT(executed, 100000);
            testing::PipelineRun run(program, machine.defaultNsPerCycle, data, machine);
            run.cycles(3 * executed + 10);
            bool same = run.warnings == 0 && dataMemory(run.processor).storage == reference.memory;
            for (int r = 0; r < 32; ++r) same = same && run.reg(r) == reference.registers[static_cast<std::size_t>(r)];
            if (!same && ++mismatches <= 3) {
                ADD_FAILURE() << name << ": program " << seed << " ends differently (warnings " << run.warnings << ")";
                for (int r = 0; r < 32; ++r)
                    if (run.reg(r) != reference.registers[static_cast<std::size_t>(r)])
                        ADD_FAILURE() << "  r" << r << ": " << run.reg(r) << ", reference "
                                      << reference.registers[static_cast<std::size_t>(r)];
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

// One instruction per clock. The register file and data memory write at the
// clock edge, with the values their write ports settled on: so right after
// the edge of cycle N the machine holds what the executor holds after N
// instructions, for every N, at its default period and with no warning. Its
// default period is the longest path: one nanosecond less warns on some
// program, and it is longer than the pipeline's.
TEST(Differential, TheSingleCycleMachineIsTheExecutorCycleForCycle) {
    const MachineDesign& machine = *findMachine("single-cycle");
    int warnedShorter = 0;
    for (int seed = 1; seed <= 80; ++seed) {
        ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(40);
        const std::vector<std::uint8_t> data = gen.data();
        ReferenceExecutor reference(program, data);
        testing::PipelineRun run(program, machine.defaultNsPerCycle, data, machine);
        for (int n = 1; n <= 60 && reference.pc / 4 < program.size(); ++n) {
            reference.step();
            run.cycles(1);
            ASSERT_EQ(run.processor.phase(), 0);
            ASSERT_EQ(static_cast<std::uint32_t>(run.processor.component(run.processor.pcId).out(0)), reference.pc)
                << "program " << seed << " after " << n << " cycles";
            bool same = dataMemory(run.processor).storage == reference.memory;
            for (int r = 0; r < 32; ++r) same = same && run.reg(r) == reference.registers[static_cast<std::size_t>(r)];
            ASSERT_TRUE(same) << "program " << seed << " at the edge of cycle " << n;
        }
        EXPECT_EQ(run.warnings, 0) << "program " << seed;
        testing::PipelineRun shorter(program, machine.defaultNsPerCycle - 1, data, machine);
        shorter.cycles(60);
        if (shorter.warnings > 0) ++warnedShorter;
    }
    EXPECT_GT(warnedShorter, 0);
    EXPECT_GT(machine.defaultNsPerCycle, standardMachine().defaultNsPerCycle);
}

// An instruction that repeats the one before it word for word gives the
// register file the same inputs: only the write at the edge tells it that
// the register it reads has changed, and it must read again.
TEST(Differential, OnSingleCycleARepeatedInstructionReadsWhatTheEdgeWrote) {
    using namespace encode;
    const MachineDesign& machine = *findMachine("single-cycle");
    const std::vector<std::uint32_t> program = {ri(ADD, 1, 1, 1), ri(ADD, 1, 1, 1), ri(ADD, 1, 1, 1),
                                                ri(ADD, 1, 1, 1), nop(), nop()};
    for (std::int32_t period : {machine.defaultNsPerCycle, 20}) {
        testing::PipelineRun run(program, period, {}, machine);
        for (int n = 1; n <= 4; ++n) {
            run.cycles(1);
            EXPECT_EQ(run.reg(1), n) << "at " << period << " ns, after " << n << " cycles";
        }
        EXPECT_EQ(run.warnings, 0);
    }
    // That the edge wrote is machine state: a machine saved right after it
    // and restored goes on the same.
    testing::PipelineRun run(program, machine.defaultNsPerCycle, {}, machine);
    run.cycles(1);
    MachineState afterFirst;
    run.processor.saveState(afterFirst);
    run.cycles(3);
    ASSERT_TRUE(run.processor.restoreState(afterFirst));
    run.cycles(3);
    EXPECT_EQ(run.reg(1), 4);
}

}  // namespace
}  // namespace velatrix
