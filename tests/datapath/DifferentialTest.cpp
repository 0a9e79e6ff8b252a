// Random programs run on the pipelined datapath and on a plain
// instruction-by-instruction executor must end with the same registers and
// data memory. Branches go forward (plus counted loops), so every program ends.

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
    for (const char* name : {"no-forwarding"}) {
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

}  // namespace
}  // namespace velatrix
