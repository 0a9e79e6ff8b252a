// Value change dumps: the declarations, the values at every nanosecond held
// against the kernel, the clock pulse, the same text from a recording, and
// GTKWave's own converter reading the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>

#include "TraceTestSupport.h"
#include "datapath/Machines.h"
#include "VcdParse.h"
#include "trace/Vcd.h"

namespace velatrix::trace {
namespace {

using namespace testing;

// A run watched by the kernel view, a recorder and a streaming dump.
struct Dumped {
    Processor p{standardNetlist()};
    TimelineRecorder recorder;
    KernelView kernel;
    std::ostringstream text;
    // Built from text, so text must stay declared above it: members are constructed in declaration
    // order.
    VcdStream stream{text};
    ObserverList observers;

    // The period is set and the observers are attached before the load, so all three watchers see
    // the run from its first call. The processor then calls into members of this same object, so a
    // Dumped must stay at one address; the tests hold it through a unique_ptr. The text is read
    // only after finish().
    Dumped(const std::vector<std::uint32_t>& program, std::int32_t nsPerCycle, std::int32_t cycles,
           std::int32_t keep = TimelineRecorder::kDefaultKeepCycles)
        : recorder(keep) {
        p.nsPerCycle = nsPerCycle;
        observers.add(&kernel);
        observers.add(&recorder);
        observers.add(&stream);
        p.setObserver(&observers);
        load(p, program);
        p.run(cycles, 0);
        stream.finish();
    }
};

// The slots some input or clock enable reads, found from the processor.
bool readBySomebody(const Processor& p, std::int32_t id, int slot) {
    if (p.readersOf(id, slot) != 0) return true;
    // An enable is a pointer to the output cell it reads, so a reader is found by comparing
    // addresses, not values. readersOf alone would miss slots such as the Hazard Unit's two
    // outputs.
    const std::int32_t* cell = &p.component(id).outputs[static_cast<std::size_t>(slot)];
    for (int c = 0; c < p.componentCount; ++c) {
        if (p.component(c).enable == cell) return true;
    }
    return false;
}

// The expected list is rebuilt from the processor's wiring, by component id and then slot, so a
// missing, extra or reordered declaration shows up. Three cycles are enough because the
// declarations do not depend on the values.
TEST(Vcd, DeclaresTheClockAndEveryReadSlotInOneScopePerComponent) {
    const auto d = std::make_unique<Dumped>(kSubccBne, 5, 3);
    const std::string text = d->text.str();
    const Vcd vcd = Vcd::parse(text);
    EXPECT_TRUE(vcd.problems.empty());
    EXPECT_NE(text.find("\n$timescale 1 ns $end\n"), std::string::npos);
    // The longer text must be found at the very place where the first scope opens, which makes
    // velatrix the first scope and clk its first variable, with the identifier "!".
    EXPECT_EQ(text.find("$scope module velatrix $end\n$var wire 1 ! clk $end\n"),
              text.find("$scope module"));  // the top scope, clock first

    std::vector<std::string> expected;  // "scope name width" in declaration order
    expected.push_back("velatrix clk 1");
    for (int c = 0; c < d->p.componentCount; ++c) {
        for (int k = 0; k < Component::kSlots; ++k) {
            if (readBySomebody(d->p, c, k))
                expected.push_back("velatrix." + vcdScopeName(d->p.component(c).name) + " out" + std::to_string(k) + " 32");
        }
    }
    std::vector<std::string> declared;
    std::set<std::string> ids;
    for (const Vcd::Variable& v : vcd.variables) {
        declared.push_back(v.scope + " " + v.name + " " + std::to_string(v.width));
        ids.insert(v.id);
    }
    EXPECT_EQ(declared, expected);
    // The set drops duplicates, so equal sizes mean that no two variables share an identifier.
    EXPECT_EQ(ids.size(), declared.size());
    // Names with spaces, and the hazard unit's outputs read only by enables.
    EXPECT_NE(vcd.find("velatrix.Instruction_Memory", "out0"), nullptr);
    EXPECT_NE(vcd.find("velatrix.Hazard_Unit", "out0"), nullptr);
    EXPECT_NE(vcd.find("velatrix.Hazard_Unit", "out1"), nullptr);
    EXPECT_EQ(vcd.find("velatrix.PC", "out1"), nullptr);
    for (const char* line : {"$var wire 32 ) out0 $end\n", "$scope module S1_ALU $end\n", "$enddefinitions $end\n#0\n$dumpvars\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(Vcd, ValuesAtEveryNanosecondAreTheKernelsAfterItsSettle) {
    struct Case {
        const char* name;
        std::int32_t nsPerCycle;
        std::int32_t cycles;
    };
    for (const Case& c : {Case{"5 ns", 5, 40}, Case{"4 ns, with a warning", 4, 12}, Case{"1 ns: clk stays 1", 1, 12}}) {
        SCOPED_TRACE(c.name);
        const auto d = std::make_unique<Dumped>(c.nsPerCycle == 4 ? kSubccBne : kBusyLoop, c.nsPerCycle, c.cycles);
        const Vcd vcd = Vcd::parse(d->text.str());
        ASSERT_TRUE(vcd.problems.empty()) << vcd.problems.front();
        const std::int32_t end = d->p.timeNs;

        // The settles cover 0 to end - 1. At 5 ns and 40 cycles that is 0 to 199, and the entry
        // for 200 is taken from the processor itself; without it expected.at(end) would throw.
        std::map<std::int32_t, ValueTable> expected = d->kernel.valuesAfterSettle;
        expected[end] = KernelView::values(d->p);  // the last edge, no settle after it
        std::set<std::int32_t> edges;
        for (const auto& [t, values] : d->kernel.valuesAfterEdge) edges.insert(t);
        for (std::int32_t t = 0; t <= end; ++t) {
            for (const Vcd::Variable& v : vcd.variables) {
                if (v.name == "clk") {
                    // The clock is a pulse one nanosecond wide at each edge: at 4 ns per cycle it
                    // is 1 at 4, 8 and so on up to 48, and 0 in between. At 1 ns each time after 0
                    // is an edge, so the pulses join and clk never falls.
                    ASSERT_EQ(vcd.valueAt(v.id, t), edges.contains(t) || (c.nsPerCycle == 1 && t > 0) ? 1u : 0u) << t;
                    continue;
                }
                const std::string component = v.scope.substr(std::string("velatrix.").size());
                // The scope name is the only link back to a component, so the id is found by
                // turning each component's name into a scope name until one matches. This needs
                // each scope below the top one to come from a component, which the declaration
                // test checks.
                int id = 0;
                while (vcdScopeName(d->p.component(id).name) != component) ++id;
                // Drops the three letters of "out", so "out1" gives slot 1.
                const int slot = std::stoi(v.name.substr(3));
                // The parsed bits are unsigned while the kernel's outputs are signed, hence the
                // cast: the busy loop's -7 is compared as 4294967289.
                ASSERT_EQ(vcd.valueAt(v.id, t), static_cast<std::uint32_t>(expected.at(t)[valueIndex(id, slot)]))
                    << v.scope << "." << v.name << " at " << t;
            }
        }
        // A value only when it changes, stamps rising, binary without leading zeros.
        for (std::size_t i = 1; i < vcd.times.size(); ++i) ASSERT_LT(vcd.times[i - 1], vcd.times[i]);
        EXPECT_EQ(vcd.times.front(), 0);
        // The end is stamped even at 1 ns per cycle, where clk is already 1 and has no change to
        // report there.
        EXPECT_EQ(vcd.times.back(), end);
        for (const auto& [id, list] : vcd.changes) {
            for (std::size_t i = 1; i < list.size(); ++i) ASSERT_NE(list[i - 1].second, list[i].second) << id;
        }
        const std::string text = d->text.str();
        // Zero itself is written as "b0" and a space, so that is the one form allowed to begin
        // with b0; a further digit at that place would mean a leading zero.
        for (std::size_t at = text.find("\nb0"); at != std::string::npos; at = text.find("\nb0", at + 1))
            ASSERT_EQ(text[at + 3], ' ') << "a leading zero at " << at;
    }
}

TEST(Vcd, ARecordingWritesTheSameDumpAndAnyStretchOfIt) {
    const auto d = std::make_unique<Dumped>(kBusyLoop, 4, 30);
    std::ostringstream whole;
    ASSERT_TRUE(writeVcd(d->recorder, whole, 0, d->p.timeNs));
    EXPECT_EQ(whole.str(), d->text.str());

    // History dropped: a stretch of what is held starts with the values at
    // its first time.
    const auto dropped = std::make_unique<Dumped>(kBusyLoop, 4, 200, 20);
    // The run lasts 800 ns and the recorder keeps about 20 cycles of 4 ns, so the 33 ns from the
    // first held time to the end of the stretch are well inside what it holds.
    const std::int32_t from = dropped->recorder.firstTime() + 3;
    const std::int32_t to = from + 30;
    std::ostringstream part;
    ASSERT_TRUE(writeVcd(dropped->recorder, part, 0, to));  // clipped to what is held
    const Vcd vcd = Vcd::parse(part.str());
    EXPECT_EQ(vcd.times.front(), dropped->recorder.firstTime());
    EXPECT_EQ(vcd.times.back(), to);
    const Vcd::Variable* alu = vcd.find("velatrix.ALU", "out0");
    ASSERT_NE(alu, nullptr);
    for (std::int32_t t = from; t <= to; ++t) {
        EXPECT_EQ(vcd.valueAt(alu->id, t),
                  static_cast<std::uint32_t>(dropped->kernel.valuesAfterSettle.at(t)[valueIndex(dp::ALU, 0)]))
            << t;
    }
    // A recorder that never saw a processor has nothing to dump: the call reports false and leaves
    // the stream untouched.
    TimelineRecorder empty;
    std::ostringstream none;
    EXPECT_FALSE(writeVcd(empty, none, 0, 10));
    EXPECT_EQ(none.str(), "");
}

// The dump of a recording started part-way through a cycle ends where the
// run stands, as the dump of a recording made from the load does.
TEST(Vcd, ARecordingStartedPartWayEndsAtTheLastSettle) {
    Processor p{standardNetlist()};
    TimelineRecorder all;
    ObserverList observers;
    observers.add(&all);
    p.setObserver(&observers);
    load(p, kSubccBne);
    p.run(3, 0);
    p.runNanoseconds(2, 0);
    TimelineRecorder late;
    observers.add(&late);
    // The load was over before this recorder was attached, so start() has to give it the machine's
    // present state to begin from.
    late.start(p);
    // The steps add up: the run stands at 17, 18 and then 22 ns, so the last step crosses the edge
    // at 20. The dumps end at 16, 17 and 21.
    for (const std::int32_t more : {0, 1, 4}) {
        SCOPED_TRACE(std::to_string(more) + " ns after the start");
        p.runNanoseconds(more, 0);
        std::ostringstream fromLate;
        std::ostringstream fromAll;
        ASSERT_TRUE(writeVcd(late, fromLate, late.firstTime(), late.lastTime()));
        ASSERT_TRUE(writeVcd(all, fromAll, late.firstTime(), all.lastTime()));
        EXPECT_EQ(fromLate.str(), fromAll.str());
        // Part-way through a cycle the nanosecond at timeNs has not settled yet, so the last one
        // held is timeNs - 1. Right after an edge the outputs at timeNs itself are already
        // recorded.
        EXPECT_EQ(Vcd::parse(fromLate.str()).times.back(), p.phase() > 0 ? p.timeNs - 1 : p.timeNs);
    }
}

// A clock at its largest value: the dump ends there, as the same run from 0
// ends 2147483647 - 25 ns earlier.
TEST(Vcd, ARecordingEndingAtTheClocksLargestValueIsWritten) {
    // Five cycles of 5 ns take 25 ns, so the late run goes from 2147483622 to exactly 2147483647.
    // Any time reckoned one past the end would overflow 32 bits.
    constexpr std::int32_t kLate = std::numeric_limits<std::int32_t>::max() - 25;
    std::string dumps[2];
    for (const std::int32_t base : {0, kLate}) {
        Processor p{standardNetlist()};
        load(p, kBusyLoop);
        // The time is moved before start(), which takes it as the recording's first time. With no
        // event pending, no due time is left behind on the old scale.
        p.timeNs = base;  // between cycles, the event table empty
        TimelineRecorder recorder;
        p.setObserver(&recorder);
        recorder.start(p);
        p.run(5, 0);
        ASSERT_EQ(recorder.lastTime(), base + 25);
        std::ostringstream text;
        ASSERT_TRUE(writeVcd(recorder, text, recorder.firstTime(), recorder.lastTime()));
        // The time stamps counted from the start.
        std::istringstream lines(text.str());
        for (std::string line; std::getline(lines, line);) {
            // Only the stamps differ between the two runs, so "#2147483647" becomes "#25" and the
            // other lines are kept as they are. The subtraction is done in 64 bits.
            if (line.starts_with('#')) line = '#' + std::to_string(std::stoll(line.substr(1)) - base);
            dumps[base == 0 ? 0 : 1] += line + '\n';
        }
    }
    EXPECT_EQ(dumps[1], dumps[0]);
    EXPECT_NE(dumps[0].find("\n#25\n1!\n"), std::string::npos);  // the last edge
}

TEST(Vcd, GtkwavesConverterReadsTheDump) {
    if (std::system("command -v vcd2fst >/dev/null 2>&1 && command -v fst2vcd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "vcd2fst and fst2vcd (Debian package gtkwave) are not installed";
    const auto d = std::make_unique<Dumped>(kSubccBne, 4, 10);
    // The process id keeps test processes running at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velatrix-vcd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path vcdPath = dir / "run.vcd";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the converter opens it.
    std::ofstream(vcdPath) << d->text.str();
    // A round trip through GTKWave's own format and back. The && makes the command fail if either
    // converter does.
    const std::string convert = "vcd2fst " + vcdPath.string() + " " + (dir / "run.fst").string() +
                                " >/dev/null 2>&1 && fst2vcd " + (dir / "run.fst").string() + " > " +
                                (dir / "back.vcd").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    std::ifstream in(dir / "back.vcd");
    const Vcd back = Vcd::parse({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    std::filesystem::remove_all(dir);

    const Vcd ours = Vcd::parse(d->text.str());
    EXPECT_EQ(back.timescale, "1ns");
    ASSERT_EQ(back.variables.size(), ours.variables.size());
    for (std::size_t i = 0; i < ours.variables.size(); ++i) {
        const Vcd::Variable& v = ours.variables[i];
        // Matched by scope and name, and each side's values are then read through its own
        // identifier, so the converter is free to number the variables differently.
        const Vcd::Variable* w = back.find(v.scope, v.name);
        ASSERT_NE(w, nullptr) << v.scope << "." << v.name;
        EXPECT_EQ(w->width, v.width);
        for (std::int32_t t = 0; t <= d->p.timeNs; ++t)
            ASSERT_EQ(back.valueAt(w->id, t), ours.valueAt(v.id, t)) << v.scope << "." << v.name << " at " << t;
    }
}

}  // namespace
}  // namespace velatrix::trace
