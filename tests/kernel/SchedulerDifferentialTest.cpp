// The fast and the generic schedulers against the reference (every
// component, every pass):
// random programs on the pipelined datapath and random netlists whose long
// delays fill the event table, at clock periods 1 to 6. After every
// nanosecond the whole event table, every component's outputs, next outputs
// and seen inputs, and the stream of evaluations, output changes and bookings
// must be identical; after every cycle also the memories, the notices and
// the warnings, and the state of a third machine that runs the scheduler
// under test with no observer attached.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "components/Alu.h"
#include "components/Memory.h"
#include "components/Mux.h"
#include "components/PcRegister.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "datapath/Caches.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"
#include "support/ProgramGenerator.h"

namespace velatrix {
namespace {

using Slots = std::array<std::int32_t, Component::kSlots>;

struct NanosecondState {
    std::int32_t time = 0;
    std::array<PendingEvent, EventManager::kCapacity> entries{};
    std::vector<Slots> outputs, nextOutputs, seenInputs;
    std::vector<std::string> happenings;  // what the observer saw during the nanosecond

    static NanosecondState of(const Processor& p) {
        NanosecondState s;
        s.time = p.timeNs;
        s.entries = p.events.entries;
        for (int i = 0; i < p.componentCount; ++i) {
            s.outputs.push_back(p.component(i).outputs);
            s.nextOutputs.push_back(p.component(i).nextOutputs);
            s.seenInputs.push_back(p.component(i).seenInputs);
        }
        return s;
    }

    // The first difference, or "" when the two are the same.
    std::string differenceFrom(const NanosecondState& o) const {
        std::ostringstream d;
        if (time != o.time) d << "time " << time << " / " << o.time;
        for (int i = 0; i < EventManager::kCapacity && d.tellp() == 0; ++i) {
            const PendingEvent& a = entries[static_cast<std::size_t>(i)];
            const PendingEvent& b = o.entries[static_cast<std::size_t>(i)];
            if (a.time != b.time || a.componentId != b.componentId || a.active != b.active)
                d << "event entry " << i << ": {" << a.time << "," << a.componentId << "," << a.active << "} / {"
                  << b.time << "," << b.componentId << "," << b.active << "}";
        }
        for (std::size_t c = 0; c < outputs.size() && d.tellp() == 0; ++c) {
            if (outputs[c] != o.outputs[c]) d << "outputs of component " << c;
            else if (nextOutputs[c] != o.nextOutputs[c]) d << "next outputs of component " << c;
            else if (seenInputs[c] != o.seenInputs[c]) d << "seen inputs of component " << c;
        }
        if (d.tellp() == 0 && happenings != o.happenings) {
            d << "observed steps differ:";
            for (std::size_t k = 0; k < std::max(happenings.size(), o.happenings.size()); ++k) {
                const std::string a = k < happenings.size() ? happenings[k] : "-";
                const std::string b = k < o.happenings.size() ? o.happenings[k] : "-";
                if (a != b) {
                    d << " #" << k << " " << a << " / " << b;
                    break;
                }
            }
        }
        return d.str();
    }
};

// Records the state after every nanosecond and edge, and what happened in it.
class Recorder final : public Observer {
public:
    std::vector<NanosecondState> states;
    int maxActive = 0;
    int dropped = 0;

    void onEvaluate(std::int32_t c, std::int32_t t) override { note("eval", c, t, 0); }
    void onOutputChange(std::int32_t c, int slot, std::int32_t v, std::int32_t t) override {
        note("out" + std::to_string(slot), c, t, v);
    }
    void onBooking(std::int32_t c, std::int32_t t, std::int32_t due, bool taken) override {
        note(taken ? "book" : "drop", c, t, due);
        if (!taken) ++dropped;
    }
    void onNanosecondEnd(const Processor& p, std::int32_t) override { close(p); }
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override {
        note(warning ? "edge!" : "edge", 0, t, 0);
        close(p);
    }

private:
    void note(const std::string& what, std::int32_t c, std::int32_t t, std::int32_t v) {
        pending_.push_back(what + " " + std::to_string(c) + "@" + std::to_string(t) + "=" + std::to_string(v));
    }
    void close(const Processor& p) {
        states.push_back(NanosecondState::of(p));
        states.back().happenings = std::move(pending_);
        pending_.clear();
        if (p.events.activeCount() > maxActive) maxActive = p.events.activeCount();
    }
    std::vector<std::string> pending_;
};

std::uint64_t storageHash(Processor& p) {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < p.componentCount; ++i) {
        const Component::Storage s = p.component(i).ownStorage();
        const auto* b = static_cast<const unsigned char*>(s.data);
        for (std::size_t k = 0; k < s.size; ++k) h = (h ^ b[k]) * 1099511628211ull;
    }
    return h;
}

// One machine under one scheduler, with the host services a user would see.
struct Side {
    std::unique_ptr<Processor> processor;
    Recorder recorder;
    std::vector<std::string> notices;
    std::vector<std::string> eventList;
    int warnings = 0;

    Side(const Processor::NetlistBuilder& build, Processor::Scheduler s) {
        processor = build ? std::make_unique<Processor>(build) : buildProcessor(standardMachine());
        processor->setScheduler(s);
        processor->setObserver(&recorder);
        processor->setHostServices({
            [this](std::string_view t) { notices.emplace_back(t); },
            [this](std::string_view) { ++warnings; },
            [this](std::span<const std::string_view> l) { eventList.assign(l.begin(), l.end()); },
        });
    }
};

struct Totals {
    int maxActive = 0;
    int dropped = 0;
    int warnings = 0;
};

// The schedulers that must step exactly as the reference does.
constexpr Processor::Scheduler kUnderTest[] = {Processor::Scheduler::Fast, Processor::Scheduler::Generic};
const char* nameOf(Processor::Scheduler s) { return s == Processor::Scheduler::Fast ? "fast" : "generic"; }

// Runs both sides cycle by cycle and stops at the first difference.
::testing::AssertionResult runLockstep(Processor::Scheduler underTest, const Processor::NetlistBuilder& build,
                                       std::int32_t nsPerCycle, int cycles, const std::vector<std::uint32_t>& program,
                                       const std::vector<std::uint8_t>& data, Totals& totals) {
    Side fast(build, underTest);
    Side reference(build, Processor::Scheduler::Reference);
    // The same scheduler with nothing attached, which takes its own path.
    Side bare(build, underTest);
    bare.processor->setObserver(nullptr);
    bare.processor->setHostServices({});
    for (Side* s : {&fast, &reference, &bare}) {
        s->processor->nsPerCycle = nsPerCycle;
        if (!program.empty() || !data.empty())
            loadProgram(*s->processor, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                        static_cast<std::int32_t>(data.size()));
    }
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const std::int32_t show = cycle % 2;  // with and without the nanosecond notices
        fast.processor->run(1, show);
        reference.processor->run(1, show);
        bare.processor->run(1, show);
        const std::string unobserved =
            NanosecondState::of(*bare.processor).differenceFrom(NanosecondState::of(*reference.processor));
        if (!unobserved.empty())
            return ::testing::AssertionFailure() << "cycle " << cycle << " (" << nameOf(underTest)
                                                 << " unobserved / reference): " << unobserved;
        auto& a = fast.recorder.states;
        auto& b = reference.recorder.states;
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "cycle " << cycle << ": " << a.size() << " / " << b.size()
                                                 << " recorded nanoseconds";
        for (std::size_t k = 0; k < a.size(); ++k) {
            const std::string d = a[k].differenceFrom(b[k]);
            if (!d.empty())
                return ::testing::AssertionFailure()
                       << "cycle " << cycle << ", time " << b[k].time << " (" << nameOf(underTest)
                       << " / reference): " << d;
        }
        a.clear();
        b.clear();
        if (storageHash(*fast.processor) != storageHash(*reference.processor) ||
            storageHash(*bare.processor) != storageHash(*reference.processor))
            return ::testing::AssertionFailure() << "cycle " << cycle << ": memories differ";
        if (fast.notices != reference.notices || fast.warnings != reference.warnings ||
            fast.eventList != reference.eventList)
            return ::testing::AssertionFailure() << "cycle " << cycle << ": notices, warnings or event lists differ";
    }
    totals.maxActive = std::max({totals.maxActive, fast.recorder.maxActive, reference.recorder.maxActive});
    totals.dropped += fast.recorder.dropped;
    totals.warnings += fast.warnings;
    if (fast.recorder.dropped != reference.recorder.dropped)
        return ::testing::AssertionFailure() << "dropped bookings differ";
    return ::testing::AssertionSuccess();
}

TEST(SchedulerDifferential, RandomProgramsOnTheDatapathAtEveryClockPeriod) {
    Totals totals;
    for (int seed = 1; seed <= 80; ++seed) {
        testing::ProgramGenerator gen(static_cast<unsigned>(seed));
        const std::vector<std::uint32_t> program = gen.generate(30);
        const std::vector<std::uint8_t> data = gen.data();
        for (std::int32_t period = 1; period <= 6; ++period)
            for (Processor::Scheduler s : kUnderTest)
                ASSERT_TRUE(runLockstep(s, nullptr, period, 60, program, data, totals))
                    << nameOf(s) << ": program " << seed << " at " << period << " ns per cycle";
    }
    EXPECT_GT(totals.warnings, 0);  // the short periods were exercised
}

// Every machine of the registry, with its own delays and with a delay file
// that slows the memories, the ALU and a multiplexer and speeds the register
// file up.
TEST(SchedulerDifferential, RandomProgramsOnEveryMachineWithAndWithoutChangedDelays) {
    const DelayChanges slower = {{"ALU", 4}, {"Dmemory", 3}, {"Instruction Memory", 3}, {"s3_ALUMUX", 1},
                                 {"ScratchPad", 1}};
    Totals totals;
    for (const MachineDesign* machine : machineRegistry()) {
        for (const DelayChanges& delays : {DelayChanges{}, slower}) {
            const Processor::NetlistBuilder build = netlistOf(*machine, delays);
            for (int seed = 1; seed <= 8; ++seed) {
                testing::ProgramGenerator gen(static_cast<unsigned>(seed));
                const std::vector<std::uint32_t> program = gen.generate(30);
                const std::vector<std::uint8_t> data = gen.data();
                for (std::int32_t period : {2, 5, 9})
                    for (Processor::Scheduler s : kUnderTest)
                        ASSERT_TRUE(runLockstep(s, build, period, 60, program, data, totals))
                            << nameOf(s) << ": " << machine->name << (delays.empty() ? "" : " (slower)")
                            << ", program " << seed << " at " << period << " ns per cycle";
            }
        }
    }
    EXPECT_GT(totals.warnings, 0);
}

// Caches are zero-delay clocked parts that decide once per cycle and undo a
// decision when their inputs move within it: every scheduler must step them
// the same way, also at periods so short that the inputs are still moving at
// the edge.
TEST(SchedulerDifferential, RandomProgramsOnMachinesWithCaches) {
    std::string error;
    const auto parse = [&](const char* text) {
        std::optional<CacheConfig> c = parseCacheConfig(text, error);
        EXPECT_TRUE(c.has_value()) << error;
        return c;
    };
    const CacheChoice choices[] = {
        {parse("sets=2,ways=1,block=8,miss=3"), parse("sets=2,ways=2,block=4,policy=random,seed=5,miss=2")},
        {std::nullopt, parse("sets=1,ways=1,block=4,write=through,allocate=off,hit=1,miss=1")},
        {parse("sets=4,ways=2,block=4,policy=fifo,hit=1,miss=2"), std::nullopt},
    };
    Totals totals;
    // The standard machine with each choice, and bare (no bubble select: the
    // instruction cache holds every stage) with the first.
    std::vector<std::pair<std::string, Processor::NetlistBuilder>> builds;
    for (const CacheChoice& caches : choices) builds.emplace_back("standard", standardWithCaches(caches));
    builds.emplace_back("bare", netlistWithCaches(*findMachine("bare"), {}, choices[0]));
    for (const auto& [machine, build] : builds)
        for (int seed = 1; seed <= 5; ++seed) {
            testing::ProgramGenerator gen(static_cast<unsigned>(seed));
            const std::vector<std::uint32_t> program = gen.generate(30);
            const std::vector<std::uint8_t> data = gen.data();
            for (std::int32_t period = 1; period <= 6; ++period)
                for (Processor::Scheduler s : kUnderTest)
                    ASSERT_TRUE(runLockstep(s, build, period, 120, program, data, totals))
                        << nameOf(s) << ": " << machine << ", program " << seed << " at " << period << " ns per cycle";
        }
    EXPECT_GT(totals.warnings, 0);
}

// The faster schedules call a kind's compute() through the plain function it
// offers (Component::directCompute). On every machine, with caches too, that
// function must
// leave every part exactly as its compute() does: a kind derived from
// another that computes otherwise and forgets its own would fail here, even
// where a schedule happens to take its generic step. Checked from the state
// after every nanosecond of random programs.
TEST(SchedulerDifferential, EveryPartsPlainComputeIsItsCompute) {
    std::string error;
    const std::optional<CacheConfig> cache = parseCacheConfig("sets=2,ways=2,block=8,miss=2", error);
    ASSERT_TRUE(cache.has_value()) << error;
    std::vector<std::pair<std::string, Processor::NetlistBuilder>> builds;
    for (const MachineDesign* machine : machineRegistry()) builds.emplace_back(machine->name, netlistOf(*machine, {}));
    builds.emplace_back("standard with caches", standardWithCaches({cache, cache}));
    // What compute() may change: the part's own slots and storage.
    struct Part {
        Slots outputs{}, nextOutputs{};
        std::uint32_t changed = 0;
        std::vector<std::uint8_t> storage;
        bool operator==(const Part&) const = default;
        static Part of(Component& c) {
            const Component::Storage own = c.ownStorage();
            const auto* bytes = static_cast<const std::uint8_t*>(own.data);
            return {c.outputs, c.nextOutputs, c.changedSlots(), {bytes, bytes + own.size}};
        }
        void putBack(Component& c) const {
            c.outputs = outputs;
            c.nextOutputs = nextOutputs;
            c.changed = changed;
            if (!storage.empty()) std::memcpy(c.ownStorage().data, storage.data(), storage.size());
        }
    };
    for (const auto& [machine, build] : builds)
        for (int seed = 1; seed <= 3; ++seed) {
            testing::ProgramGenerator gen(static_cast<unsigned>(seed));
            const std::vector<std::uint32_t> program = gen.generate(30);
            const std::vector<std::uint8_t> data = gen.data();
            Processor p(build);
            p.setScheduler(Processor::Scheduler::Reference);
            loadProgram(p, program.data(), static_cast<std::int32_t>(program.size()), data.data(),
                        static_cast<std::int32_t>(data.size()));
            for (int ns = 1; ns <= 150; ++ns) {
                p.runNanoseconds(1, 0);
                for (int id = 0; id < p.componentCount; ++id) {
                    Component& c = p.component(id);
                    const Part before = Part::of(c);
                    c.changed = 0;
                    c.compute();
                    const Part virtualCall = Part::of(c);
                    before.putBack(c);
                    c.changed = 0;
                    c.directCompute()(c);
                    ASSERT_TRUE(Part::of(c) == virtualCall)
                        << machine << ", program " << seed << ", after " << ns << " ns: \"" << c.name << "\"";
                    before.putBack(c);
                }
            }
        }
}

// The counter every test netlist is built around: a register at id 0 that
// an adder at id 1 increments every cycle.
void addCounter(Processor& p) {
    Component& counter = p.add(std::make_unique<PcRegister>(0, 0, "counter"));
    Component& increment = p.add(std::make_unique<Alu>(0, 1, "increment"));
    counter.inputs[0] = &increment.outputs[0];
    counter.enable = &p.constOne;
    increment.inputs[0] = &p.constTwo;  // add
    increment.inputs[1] = &counter.outputs[0];
    increment.inputs[2] = &p.constOne;
}

// The ids the machine's helpers look for: the memories, the register file
// and the four pipeline registers from `firstLatch` on.
void nameParts(Processor& p, std::int32_t code, std::int32_t data, std::int32_t registers, std::int32_t firstLatch) {
    p.pcId = 0;
    p.instructionMemoryId = code;
    p.dataMemoryId = data;
    p.registerFileId = registers;
    p.ifidId = firstLatch;
    p.idexId = firstLatch + 1;
    p.exmemId = firstLatch + 2;
    p.memwbId = firstLatch + 3;
}

// A random netlist around a counter that changes every cycle: components with
// delays up to 12 keep many evaluations pending, enough to fill the table at
// short periods. Zero-delay combinational parts read only lower ids or
// delayed parts, so there is no zero-delay loop; delayed parts read anything,
// so readers come before and after the components they read.
Processor::NetlistBuilder randomNetlist(unsigned seed) {
    return [seed](Processor& p) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const int count = pick(30, 49);
        // Required kinds at fixed places, the rest random.
        addCounter(p);
        for (int id = 2; id < count; ++id) {
            const std::string name = "c" + std::to_string(id);
            switch (id) {
                case 2: p.add(std::make_unique<Memory>(pick(1, 6), id, name)); continue;
                case 3: p.add(std::make_unique<Memory>(pick(1, 6), id, name)); continue;
                case 4: p.add(std::make_unique<RegisterFile>(pick(1, 6), id, name)); continue;
                case 5: case 6: case 7: case 8:
                    p.add(std::make_unique<PipelineRegister>(pick(1, 4), id, 3, name));
                    continue;
                default: break;
            }
            const int kind = pick(0, 9);
            if (kind < 6) p.add(std::make_unique<Alu>(kind < 2 ? 0 : pick(1, 16), id, name));
            else if (kind < 8) p.add(std::make_unique<Mux>(id, pick(2, 4), name));
            else p.add(std::make_unique<PipelineRegister>(pick(1, 3), id, 3, name));
        }
        nameParts(p, 2, 3, 4, 5);

        const std::int32_t* cells[] = {&p.constOne, &p.constTwo, &p.constFour, &p.constFifteen, &p.constZero};
        const Component& counter = p.component(0);
        for (int id = 2; id < count; ++id) {
            Component& c = p.component(id);
            const bool combinational = c.delayNs == 0 && c.clocked == 0;
            for (int k = 0; k < c.inputCount; ++k) {
                const std::int32_t* from = cells[pick(0, 4)];
                if (pick(0, 5) != 0) {
                    int source = pick(0, count - 1);
                    if (combinational && source >= id) {
                        const Component& s = p.component(source);
                        if (s.delayNs == 0 && s.clocked == 0) source = pick(0, id - 1);
                    }
                    from = &p.component(source).outputs[static_cast<std::size_t>(pick(0, 1))];
                }
                c.inputs[static_cast<std::size_t>(k)] = from;
            }
            // Small operation codes and mux selects, so that most of them do
            // something; half the delayed ALUs follow the counter.
            if (dynamic_cast<Alu*>(&c) != nullptr || dynamic_cast<Mux*>(&c) != nullptr)
                if (pick(0, 2) != 0) c.inputs[0] = cells[pick(0, 4)];
            if (dynamic_cast<Alu*>(&c) != nullptr && c.delayNs > 0 && pick(0, 1) == 0)
                c.inputs[1] = &counter.outputs[0];
        }
        for (int id = 0; id < count; ++id)
            if (p.component(id).clocked != 0) p.component(id).enable = &p.constOne;
    };
}

TEST(SchedulerDifferential, RandomNetlistsThatFillTheEventTable) {
    Totals totals;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        for (std::int32_t period = 1; period <= 6; ++period)
            for (Processor::Scheduler s : kUnderTest)
                ASSERT_TRUE(runLockstep(s, randomNetlist(seed), period, 40, {}, {}, totals))
                    << nameOf(s) << ": netlist " << seed << " at " << period << " ns per cycle";
    }
    EXPECT_EQ(totals.maxActive, EventManager::kCapacity);
    EXPECT_GT(totals.dropped, 0);
}

// A delayed part that reads its own output sees its new value in the very
// step that computed it, and books then: before a reader further on in the
// same pass books, so it takes the lower entry.
TEST(SchedulerDifferential, ADelayedPartThatReadsItsOwnOutputBooksInTheStepThatChangedIt) {
    const Processor::NetlistBuilder build = [](Processor& p) {
        addCounter(p);
        p.add(std::make_unique<Alu>(2, 2, "self"));     // output 0 + 1, again and again
        p.add(std::make_unique<Alu>(1, 3, "follower"));  // reads "self"
        for (int id = 4; id < 9; ++id) p.add(std::make_unique<PipelineRegister>(1, id, 1, "r" + std::to_string(id)));
        p.add(std::make_unique<Memory>(1, 9, "code"));
        p.add(std::make_unique<Memory>(1, 10, "data"));
        p.add(std::make_unique<RegisterFile>(1, 11, "registers"));
        nameParts(p, 9, 10, 11, 4);
        const Component& counter = p.component(0);
        Component& self = p.component(2);
        self.inputs[0] = &p.constTwo;
        self.inputs[1] = &self.outputs[0];
        self.inputs[2] = &p.constOne;
        Component& follower = p.component(3);
        follower.inputs[0] = &p.constTwo;
        follower.inputs[1] = &self.outputs[0];
        follower.inputs[2] = &counter.outputs[0];
        for (int id = 4; id < 12; ++id) {
            Component& c = p.component(id);
            for (int k = 0; k < c.inputCount; ++k) c.inputs[static_cast<std::size_t>(k)] = &p.constZero;
            c.inputs[0] = &counter.outputs[0];
        }
        for (int id = 4; id < 9; ++id) p.component(id).enable = &p.constOne;
    };
    Totals totals;
    for (std::int32_t period = 1; period <= 6; ++period)
        for (Processor::Scheduler s : kUnderTest)
            ASSERT_TRUE(runLockstep(s, build, period, 20, {}, {}, totals)) << nameOf(s) << " at " << period << " ns per cycle";
}

// Bookings made from outside a run, near and far (beyond any delay of the
// netlist), and a table edited by hand, are stepped when due as by the
// reference: the fast scheduler's own record of what it booked must not hide
// them.
TEST(SchedulerDifferential, EventsPutInTheTableBetweenRunsFallDueAsInTheReference) {
    testing::ProgramGenerator gen(7);
    const std::vector<std::uint32_t> program = gen.generate(20);
    for (Processor::Scheduler s : kUnderTest) {
        Processor a{standardNetlist()}, ref{standardNetlist()};
        a.setScheduler(s);
        ref.setScheduler(Processor::Scheduler::Reference);
        for (Processor* p : {&a, &ref}) loadProgram(*p, program.data(), static_cast<std::int32_t>(program.size()), nullptr, 0);
        const auto edit = [](Processor& p, int round) {
            const std::int32_t now = p.timeNs;
            switch (round % 3) {
                case 0: p.events.book(now + 2, 22); break;    // Branch Unit, soon
                case 1: p.events.book(now + 150, 37); break;  // ALU, far beyond the ring
                case 2:
                    p.events.entries[99] = {now + 70, 20, 1};  // ScratchPad, by hand
                    p.events.recount();
                    break;
            }
        };
        for (int round = 0; round < 60; ++round) {
            if (round % 4 == 0) {
                edit(a, round / 4);
                edit(ref, round / 4);
            }
            a.run(1, 0);
            ref.run(1, 0);
            const std::string d = NanosecondState::of(a).differenceFrom(NanosecondState::of(ref));
            ASSERT_TRUE(d.empty()) << nameOf(s) << ", cycle " << round << ": " << d;
        }
    }
}

}  // namespace
}  // namespace velatrix
