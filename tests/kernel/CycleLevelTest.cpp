// The referee of the cycle-level path: random programs (every kind of
// instruction, with the generator's hazards) at 1 to 6 ns per cycle, on the
// datapath as built and with other delays, run by the fast scheduler with
// whole cycles settled at once where the bound allows, and by the reference
// scheduler. After every cycle the registers, the memories, every
// component's outputs, next outputs and seen inputs, the event table's
// pending entries, the time, the cycle count and the warnings must be the
// same. Clock-period changes and restores of saved states come in between.
// And the proofs: a netlist that breaks one never takes the path, and says
// why.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "components/Alu.h"
#include "components/BitSelector.h"
#include "components/Memory.h"
#include "components/PcRegister.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "datapath/Datapath.h"
#include "datapath/Machines.h"
#include "datapath/Machine.h"
#include "kernel/Observer.h"
#include "kernel/Processor.h"
#include "support/ProgramGenerator.h"

namespace velatrix {
namespace {

// The first difference between two machines after a cycle, or "".
std::string difference(Processor& a, Processor& b) {
    std::ostringstream d;
    if (a.timeNs != b.timeNs) d << "time " << a.timeNs << " / " << b.timeNs;
    else if (a.cyclesSinceLoad() != b.cyclesSinceLoad()) d << "cycle count";
    else if (a.phase() != b.phase()) d << "phase";
    for (int i = 0; i < EventManager::kCapacity && d.tellp() == 0; ++i) {
        const PendingEvent& x = a.events.entries[static_cast<std::size_t>(i)];
        const PendingEvent& y = b.events.entries[static_cast<std::size_t>(i)];
        // What a free entry last held is not kept by the cycle-level path.
        if (x.active != y.active || (x.active != 0 && (x.time != y.time || x.componentId != y.componentId)))
            d << "event entry " << i << ": {" << x.time << "," << x.componentId << "," << x.active << "} / {" << y.time
              << "," << y.componentId << "," << y.active << "}";
    }
    for (int c = 0; c < a.componentCount && d.tellp() == 0; ++c) {
        Component& x = a.component(c);
        Component& y = b.component(c);
        if (x.outputs != y.outputs) d << "outputs of " << x.name;
        else if (x.nextOutputs != y.nextOutputs) d << "next outputs of " << x.name;
        else if (x.seenInputs != y.seenInputs) d << "seen inputs of " << x.name;
        else {
            const Component::Storage s = x.ownStorage(), t = y.ownStorage();
            if (s.size != t.size || (s.size > 0 && std::memcmp(s.data, t.data, s.size) != 0)) d << "storage of " << x.name;
        }
    }
    return d.str();
}

struct Side {
    std::unique_ptr<Processor> p;
    int warnings = 0;
    Side(const Processor::NetlistBuilder& build, Processor::Scheduler s, bool atOnce) {
        p = std::make_unique<Processor>(build);
        p->setScheduler(s);
        p->setCycleLevel(atOnce);
        p->tryCycleLevelAlways();
        p->setHostServices({{}, [this](std::string_view) { ++warnings; }, {}});
    }
};

struct Tally {
    std::uint64_t atOnce = 0, refused = 0;
    std::uint64_t planned = 0, wrongPlans = 0;  // of atOnce: by a plan; plans found wrong
};

// Runs `cycles` cycles on both, comparing after each; now and then the
// period changes and both go back to a state saved a few cycles earlier.
::testing::AssertionResult referee(const Processor::NetlistBuilder& build, std::int32_t period, int cycles,
                                   unsigned seed, Tally& tally) {
    testing::ProgramGenerator gen(seed);
    const std::vector<std::uint32_t> program = gen.generate(30);
    const std::vector<std::uint8_t> data = gen.data();
    Side fast(build, Processor::Scheduler::Fast, true);
    Side reference(build, Processor::Scheduler::Reference, false);
    for (Side* s : {&fast, &reference}) {
        s->p->nsPerCycle = period;
        loadProgram(*s->p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                    static_cast<std::int32_t>(data.size()));
    }
    std::mt19937 rng(seed * 7919u + static_cast<unsigned>(period));
    MachineState savedFast, savedReference;
    int savedWarnings[2] = {0, 0};
    bool saved = false;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const int chance = static_cast<int>(rng() % 40);
        if (chance == 0) {  // another period from the next cycle on
            const auto ns = static_cast<std::int32_t>(1 + rng() % 6);
            fast.p->setClockPeriod(ns);
            reference.p->setClockPeriod(ns);
        } else if (chance == 1) {
            fast.p->saveState(savedFast);
            reference.p->saveState(savedReference);
            savedWarnings[0] = fast.warnings;
            savedWarnings[1] = reference.warnings;
            saved = true;
        } else if (chance == 2 && saved) {  // a step back
            fast.p->restoreState(savedFast);
            reference.p->restoreState(savedReference);
            fast.warnings = savedWarnings[0];
            reference.warnings = savedWarnings[1];
        }
        const std::uint64_t before = fast.p->cyclesAtOnce();
        const int ran = fast.p->run(1, 0);
        reference.p->run(1, 0);
        const bool atOnce = fast.p->cyclesAtOnce() != before;
        const std::string d = difference(*fast.p, *reference.p);
        if (ran != 1 || !d.empty() || fast.warnings != reference.warnings)
            return ::testing::AssertionFailure()
                   << "cycle " << cycle << (atOnce ? " (settled at once)" : " (by the nanosecond)") << ": "
                   << (d.empty() ? "warnings differ" : d);
    }
    tally.atOnce += fast.p->cyclesAtOnce();
    tally.refused += fast.p->cyclesRefused();
    tally.planned += fast.p->cycleLevelPath().plannedCycles();
    tally.wrongPlans += fast.p->cycleLevelPath().wrongPlans();
    return ::testing::AssertionSuccess();
}

// A machine's delays changed as a delay file changes them: every delayed
// part to 1..3 ns.
Processor::NetlistBuilder withDelays(const MachineDesign& machine, unsigned seed) {
    std::mt19937 rng(seed);
    DelayChanges changes;
    for (const Part& part : machine.parts)
        if (part.delayNs > 0) changes.push_back({part.name, static_cast<std::int32_t>(1 + rng() % 3)});
    return netlistOf(machine, changes);
}

// A machine whose netlist fails a proof never settles a cycle at once; the
// others do, many times, and are refused too.
void expectBothWaysOrNone(const MachineDesign& machine, const Tally& tally, std::uint64_t many) {
    if (!buildProcessor(machine)->cycleLevelObstacle().empty()) {
        EXPECT_EQ(tally.atOnce + tally.refused, 0u) << machine.name;
        return;
    }
    EXPECT_GT(tally.atOnce, many) << machine.name;
    EXPECT_GT(tally.refused, 0u) << machine.name;
    // Cycles recur: most are taken by a plan, and some plans prove wrong
    // (a delayed part's facts differ) and are worked out again.
    EXPECT_GT(tally.planned, many / 2) << machine.name;
    EXPECT_GT(tally.wrongPlans, 0u) << machine.name;
}

// The single-cycle machine has no cycle-level path: its register file and
// data memory write at the clock edge, which the path does not model (it
// runs by the nanosecond, which the referee below checks too).
bool pipelined(const MachineDesign& m) { return m.find("IFID") >= 0; }

TEST(CycleLevel, RandomProgramsEndEveryCycleAsTheReferenceDoesOnEveryMachine) {
    for (const MachineDesign* machine : machineRegistry()) {
        Tally tally;
        for (unsigned seed = 1; seed <= 25; ++seed)
            for (std::int32_t period = 1; period <= 6; ++period)
                ASSERT_TRUE(referee(netlistOf(*machine), period, 80, seed, tally))
                    << machine->name << ": program " << seed << " at " << period << " ns";
        expectBothWaysOrNone(*machine, tally, 2500);
    }
}

TEST(CycleLevel, OtherDelaysEndEveryCycleAsTheReferenceDoes) {
    for (const MachineDesign* machine : machineRegistry()) {
        Tally tally;
        for (unsigned seed = 1; seed <= 10; ++seed)
            for (std::int32_t period = 1; period <= 6; ++period)
                ASSERT_TRUE(referee(withDelays(*machine, seed), period, 60, seed + 100, tally))
                    << machine->name << ": delays " << seed << " at " << period << " ns";
        expectBothWaysOrNone(*machine, tally, 500);
    }
}

// A state saved at an edge during a long run (the history does so) holds
// the seen inputs the cycles taken at once still owe, and after the run
// every component holds them itself.
TEST(CycleLevel, SeenInputsOwedDuringARunAreInEveryStateSavedAndPaidAtItsEnd) {
    struct Saver final : MomentObserver {
        std::vector<MachineState> states;
        void onClockEdge(const Processor& p, std::int32_t, bool) override {
            states.emplace_back();
            p.saveState(states.back());
        }
    };
    for (const bool plans : {true, false}) {
        Saver fastStates, referenceStates;
        Side fast(standardNetlist(), Processor::Scheduler::Fast, true);
        Side reference(standardNetlist(), Processor::Scheduler::Reference, false);
        fast.p->cycleLevelPath().setPlans(plans);
        // Cheap cycles and refused ones run by the nanosecond in between.
        fast.p->cycleLevelPath().setFewChanges(CycleLevel::kFewChanges);
        fast.p->setObserver(&fastStates);
        reference.p->setObserver(&referenceStates);
        testing::ProgramGenerator gen(4);
        const std::vector<std::uint32_t> program = gen.generate(30);
        const std::vector<std::uint8_t> data = gen.data();
        for (Side* s : {&fast, &reference}) {
            s->p->nsPerCycle = 4;
            loadProgram(*s->p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                        static_cast<std::int32_t>(data.size()));
        }
        ASSERT_EQ(fast.p->run(120, 0), 120);
        reference.p->run(120, 0);
        EXPECT_GT(fast.p->cyclesAtOnce(), 60u);
        EXPECT_GT(fast.p->cyclesRefused(), 0u);
        EXPECT_EQ(fast.p->cycleLevelPath().plannedCycles() > 0, plans);
        EXPECT_FALSE(fast.p->cycleLevelPath().seenInputsOwed());
        EXPECT_EQ(difference(*fast.p, *reference.p), "");
        ASSERT_EQ(fastStates.states.size(), referenceStates.states.size());
        for (std::size_t i = 0; i < fastStates.states.size(); ++i)
            for (int c = 0; c < fast.p->componentCount; ++c)
                ASSERT_EQ(fastStates.states[i].parts[static_cast<std::size_t>(c)].seenInputs,
                          referenceStates.states[i].parts[static_cast<std::size_t>(c)].seenInputs)
                    << "edge " << i << ", " << fast.p->component(c).name << (plans ? "" : ", no plans");
    }
}

TEST(CycleLevel, TheFirstCycleAfterALoadRunsByTheNanosecond) {
    Processor p(standardNetlist());
    p.setCycleLevel(true);
    testing::ProgramGenerator gen(3);
    const std::vector<std::uint32_t> program = gen.generate(20);
    loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
    p.run(1, 0);
    EXPECT_EQ(p.cyclesAtOnce() + p.cyclesRefused(), 0u);
    p.run(20, 0);
    EXPECT_GT(p.cyclesAtOnce(), 0u);
    // Off, the same machine never tries.
    const std::uint64_t tried = p.cyclesAtOnce() + p.cyclesRefused();
    p.setCycleLevel(false);
    p.run(20, 0);
    EXPECT_EQ(p.cyclesAtOnce() + p.cyclesRefused(), tried);
}

// The named parts a Processor expects (memories, register file, four
// pipeline registers), all reading zero, from id `first` on; the first
// pipeline register is at first + 3.
void addTheNamedParts(Processor& p, int first) {
    p.add(std::make_unique<Memory>(1, first, "code"));
    p.add(std::make_unique<Memory>(1, first + 1, "data"));
    p.add(std::make_unique<RegisterFile>(1, first + 2, "registers"));
    for (int id = first + 3; id < first + 7; ++id)
        p.add(std::make_unique<PipelineRegister>(1, id, 1, "r" + std::to_string(id)));
    for (int id = first; id < first + 7; ++id)
        for (int k = 0; k < p.component(id).inputCount; ++k) p.component(id).inputs[static_cast<std::size_t>(k)] = &p.constZero;
    p.pcId = 0;
    p.instructionMemoryId = first;
    p.dataMemoryId = first + 1;
    p.registerFileId = first + 2;
    p.ifidId = first + 3;
    p.idexId = first + 4;
    p.exmemId = first + 5;
    p.memwbId = first + 6;
}

// Runs both for `cycles` cycles, comparing after each.
::testing::AssertionResult sameEveryCycle(Side& fast, Side& reference, int cycles) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
        fast.p->run(1, 0);
        reference.p->run(1, 0);
        const std::string d = difference(*fast.p, *reference.p);
        if (!d.empty()) return ::testing::AssertionFailure() << "cycle " << cycle << ": " << d;
    }
    return ::testing::AssertionSuccess();
}

// Two kinds of its own for the next test.
struct Difference final : Component {  // output 0 = input 0 - input 1, no delay
    Difference(std::int32_t id, std::string name) : Component(std::move(name), id, 0, 2, 0) {}
    void compute() override { setOutput(0, in(0) - in(1)); }
    int outputCount() const override { return 1; }
    std::uint32_t stateInputs() const override { return 0; }
};
struct Inverter final : Component {  // output 0 = ~input 0; 0 until first evaluated
    Inverter(std::int32_t delay, std::int32_t id, std::string name) : Component(std::move(name), id, delay, 1, 0) {}
    void compute() override { setOutput(0, ~in(0)); }
    int outputCount() const override { return 1; }
    std::uint32_t stateInputs() const override { return 0; }
};

// The bound says the inverter's input may change (x and y change in the same
// nanosecond), but in fact their difference is back to 0 before the inverter
// is stepped: it is never evaluated and keeps the 0 it started with, where
// an evaluation would give -1. Such a cycle must run by the nanosecond.
TEST(CycleLevel, APartThatMayOrMayNotBeEvaluatedMustEndAlikeBothWays) {
    const Processor::NetlistBuilder build = [](Processor& p) {
        Component& counter = p.add(std::make_unique<PcRegister>(0, 0, "counter"));
        Component& increment = p.add(std::make_unique<Alu>(0, 1, "increment"));
        Component& x = p.add(std::make_unique<Alu>(1, 2, "x"));
        Component& y = p.add(std::make_unique<Alu>(1, 3, "y"));
        Component& z = p.add(std::make_unique<Difference>(4, "x - y"));
        Component& inverter = p.add(std::make_unique<Inverter>(1, 5, "inverter"));
        counter.inputs[0] = &increment.outputs[0];
        increment.inputs = {&p.constTwo, &counter.outputs[0], &p.constOne};
        for (Component* c : {&x, &y}) c->inputs = {&p.constTwo, &counter.outputs[0], &p.constZero};
        z.inputs = {&x.outputs[0], &y.outputs[0]};
        inverter.inputs[0] = &z.outputs[0];
        addTheNamedParts(p, 6);
    };
    Side fast(build, Processor::Scheduler::Fast, true);
    Side reference(build, Processor::Scheduler::Reference, false);
    ASSERT_EQ(fast.p->cycleLevelObstacle(), "");
    ASSERT_TRUE(sameEveryCycle(fast, reference, 10));
    EXPECT_EQ(fast.p->component(5).out(0), 0);
    EXPECT_GT(fast.p->cyclesRefused(), 0u);
}

// A plan is made by one cycle and followed by later cycles with the same
// key, but whether a delayed part's inputs end as it last saw them is a
// fact of the values: here a table (a memory) is addressed by the counter's
// bits 1 and up, so with the same key its address moves every other cycle.
// A plan made in a cycle in which it stayed (the table is not evaluated)
// must not be followed in one in which it moved: the word read would be
// the old one.
TEST(CycleLevel, APlanIsFollowedOnlyWhileEveryDelayedPartMeetsItsFacts) {
    const Processor::NetlistBuilder build = [](Processor& p) {
        Component& counter = p.add(std::make_unique<PcRegister>(0, 0, "counter"));
        Component& increment = p.add(std::make_unique<Alu>(0, 1, "increment"));
        Component& half = p.add(std::make_unique<BitSelector>(0, 2, 1, 8, "half"));
        Component& table = p.add(std::make_unique<Memory>(1, 3, "table"));
        counter.inputs[0] = &increment.outputs[0];
        increment.inputs = {&p.constTwo, &counter.outputs[0], &p.constOne};
        half.inputs[0] = &counter.outputs[0];
        table.inputs = {&p.constOne, &half.outputs[0], &p.constZero};
        auto* bytes = static_cast<std::uint8_t*>(table.ownStorage().data);
        for (int i = 0; i < Memory::kSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
        addTheNamedParts(p, 4);
    };
    Side fast(build, Processor::Scheduler::Fast, true);
    Side reference(build, Processor::Scheduler::Reference, false);
    ASSERT_EQ(fast.p->cycleLevelObstacle(), "");
    ASSERT_TRUE(sameEveryCycle(fast, reference, 40));
    EXPECT_NE(fast.p->component(3).out(0), 0);
    EXPECT_GT(fast.p->cyclesAtOnce(), 30u);
    EXPECT_GT(fast.p->cycleLevelPath().wrongPlans(), 10u);
}

// Netlists that break one proof each: the reason, and runs that never take
// the path but still run.
TEST(CycleLevel, ANetlistThatBreaksAProofRunsByTheNanosecondAndSaysWhy) {
    struct Case {
        const char* what;
        Processor::NetlistBuilder build;
        const char* reason;
    };
    const Case cases[] = {
        {"written value from a delayed ALU",
         [](Processor& p) {
             standardNetlist()(p);
             p.component(dp::ScratchPad).inputs[4] = &p.component(dp::ALU).outputs[0];
         },
         "input 4 of \"ScratchPad\", which decides what it writes or keeps, comes from \"ALU\", which can still change "
         "after the first nanosecond"},
        {"delays beyond the table",
         [](Processor& p) {
             standardNetlist()(p);
             p.component(dp::ALU).delayNs = 90;
         },
         "the delays add up to 103 ns, so more evaluations could be pending than the 100 entries of the event table "
         "hold"},
        {"a loop through a delayed part",
         [](Processor& p) {
             standardNetlist()(p);
             p.component(dp::ALU).inputs[2] = &p.component(dp::ALU).outputs[0];
         },
         "a loop that no clocked register breaks runs through \"ALU\""},
    };
    for (const Case& c : cases) {
        Processor p(c.build);
        EXPECT_EQ(p.cycleLevelObstacle(), c.reason) << c.what;
        p.setCycleLevel(true);
        testing::ProgramGenerator gen(5);
        const std::vector<std::uint32_t> program = gen.generate(20);
        loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
        EXPECT_EQ(p.run(30, 0), 30) << c.what;
        EXPECT_EQ(p.cyclesAtOnce() + p.cyclesRefused(), 0u) << c.what;
    }
    for (const MachineDesign* machine : machineRegistry()) {
        if (pipelined(*machine)) {
            EXPECT_EQ(buildProcessor(*machine)->cycleLevelObstacle(), "") << machine->name;
        } else {
            EXPECT_EQ(buildProcessor(*machine)->cycleLevelObstacle(),
                      "\"ScratchPad\" writes its storage at the clock edge")
                << machine->name;
        }
    }
}

}  // namespace
}  // namespace velatrix
