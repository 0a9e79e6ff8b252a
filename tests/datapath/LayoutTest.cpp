// The layout table and the schematic built from it: the real datapath passes
// the layout check and its routed wires really connect what the netlist
// connects; broken layouts fail with a message that names the fault.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "components/Memory.h"
#include "datapath/Machines.h"
#include "components/Mux.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "datapath/Datapath.h"
#include "datapath/Layout.h"
#include "datapath/Schematic.h"
#include "kernel/Processor.h"

namespace velatrix::schematic {
namespace {

using PointSet = std::set<std::pair<int, int>>;

// Every grid point a net's segments pass, with the axes used there
// (bit 0: a horizontal piece starts or ends or passes here, bit 1: vertical).
std::map<std::pair<int, int>, int> axesOf(const Net& net) {
    // A corner shows up as both bits at one point. Segments (2,5)-(4,5) and (4,5)-(4,7) give 1 at
    // (2,5) and (3,5), 2 at (4,6) and (4,7), and 3 at (4,5).
    std::map<std::pair<int, int>, int> axes;
    for (const Segment& seg : net.segments) {
        const int bit = seg.horizontal() ? 1 : 2;
        // The walk only counts upwards, so a segment must be straight and run from its smaller end
        // `a` to its larger end `b`; otherwise the loop would not meet `b`. The end test comes
        // after the marking, so `b` is marked too, and so is the single point of a segment without
        // length.
        for (int x = seg.a.x, y = seg.a.y;; seg.horizontal() ? ++x : ++y) {
            axes[{x, y}] |= bit;
            if (x == seg.b.x && y == seg.b.y) break;
        }
    }
    return axes;
}

// The grid points reachable from `start` along the net's segments.
PointSet reachable(const Net& net, std::pair<int, int> start) {
    // Neighbours are kept in both directions, because a segment is stored from `a` to `b` while
    // the search may enter it at either end or in the middle.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> next;
    for (const Segment& seg : net.segments) {
        std::pair<int, int> prev = {seg.a.x, seg.a.y};
        // Segments are cut into unit steps, so that one starting halfway along another joins it at
        // the shared grid point. Linking only the end points would miss such a branch.
        for (int x = seg.a.x, y = seg.a.y; x != seg.b.x || y != seg.b.y;) {
            seg.horizontal() ? ++x : ++y;
            next[prev].push_back({x, y});
            next[{x, y}].push_back(prev);
            prev = {x, y};
        }
    }
    // The start counts as reached even if no segment touches it. A net that misses its output pin
    // thus yields this one point, and its input pins are reported as not reached.
    PointSet seen{start};
    std::vector<std::pair<int, int>> todo{start};
    while (!todo.empty()) {
        const auto p = todo.back();
        todo.pop_back();
        // A point is put on the stack only when it is first seen, so the search ends even if the
        // segments form a loop.
        for (const auto& q : next[p])
            if (seen.insert(q).second) todo.push_back(q);
    }
    return seen;
}

// The schematic is built once for the whole suite and shared by its tests. They get it through
// const accessors only, so no test can change what the next one sees.
class RealLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        processor_ = new Processor(standardNetlist());
        // The schematic is built from the processor, so the processor has to exist first.
        // buildSchematic throws std::logic_error on a layout fault, so a fault in the real table
        // already shows here, before any test body runs.
        schematic_ = new Schematic(buildSchematic(*processor_));
    }
    static void TearDownTestSuite() {
        delete schematic_;
        delete processor_;
    }
    static const Processor& p() { return *processor_; }
    static const Schematic& s() { return *schematic_; }

private:
    static inline Processor* processor_ = nullptr;
    static inline Schematic* schematic_ = nullptr;
};

TEST_F(RealLayout, PlacesEveryComponentInItsStageLeftToRight) {
    ASSERT_EQ(s().boxes.size(), 49u);
    // Box number and component id must agree: the other tests index `boxes` directly with the ids
    // held in nets and wires.
    for (int id = 0; id < 49; ++id) EXPECT_EQ(s().boxes[static_cast<std::size_t>(id)].name, p().component(id).name);
    // The stage columns follow each other: IF, ID, EX, MEM, WB.
    for (int k = 1; k < kStageCount; ++k)
        EXPECT_LT(s().stages[static_cast<std::size_t>(k - 1)].right, s().stages[static_cast<std::size_t>(k)].left) << k;
    // Each pipeline register starts the stage whose instruction it holds.
    for (auto [id, stage] : {std::pair{dp::IFID, Stage::ID}, {dp::IDEX, Stage::EX}, {dp::EXMEM, Stage::MEM},
                             {dp::MEMWB, Stage::WB}}) {
        EXPECT_EQ(s().boxes[static_cast<std::size_t>(id)].stage, stage);
        EXPECT_EQ(s().boxes[static_cast<std::size_t>(id)].x, s().stages[static_cast<std::size_t>(stage)].left);
    }
    EXPECT_EQ(s().boxes[dp::ALU].symbol, Symbol::Alu);
    EXPECT_EQ(s().boxes[dp::s3_AMUX].symbol, Symbol::Mux);
    EXPECT_EQ(s().boxes[dp::Forwarding].symbol, Symbol::Unit);
    EXPECT_EQ(s().boxes[dp::ScratchPad].symbol, Symbol::TallBox);
    EXPECT_EQ(s().boxes[dp::S2_SE1].symbol, Symbol::SmallBox);
}

TEST_F(RealLayout, DrawsExactlyTheNetlistsWiresAndConstants) {
    // What the processor's references say, read independently here.
    std::set<std::tuple<int, int, int, int>> expected;  // (to, slot, from, fromSlot)
    std::set<std::pair<int, int>> constants;
    for (int id = 0; id < p().componentCount; ++id) {
        const Component& c = p().component(id);
        // An input is a pointer to the cell it reads, so its source is found by comparing
        // addresses with every output cell of every component. A match records the wire and leaves
        // the lambda; a cell that is nobody's output counts as a constant.
        auto add = [&](int slot, const std::int32_t* cell) {
            for (int j = 0; j < p().componentCount; ++j) {
                const auto& outs = p().component(j).outputs;
                for (int k = 0; k < Component::kSlots; ++k)
                    if (cell == &outs[static_cast<std::size_t>(k)]) {
                        expected.insert({id, slot, j, k});
                        return;
                    }
            }
            constants.insert({id, slot});
        };
        for (int k = 0; k < c.inputCount; ++k) add(k, c.inputs[static_cast<std::size_t>(k)]);
        // An enable that points at constOne is neither a wire nor a drawn constant, so it is left
        // out of both sets. Other enables are looked up like inputs, under the slot number
        // kEnableSlot.
        if (c.enable != &p().constOne) add(kEnableSlot, c.enable);
    }
    std::set<std::tuple<int, int, int, int>> drawn;
    for (const Wire& w : s().wires) {
        // A wire stores only where it ends; its source is that of the net it belongs to.
        const Net& net = s().nets[static_cast<std::size_t>(w.net)];
        drawn.insert({w.to, w.slot, net.from, net.slot});
    }
    EXPECT_EQ(drawn, expected);
    // The sets swallow duplicates, so only the count can show that a connection was drawn twice.
    EXPECT_EQ(s().wires.size(), expected.size());
    std::set<std::pair<int, int>> drawnConstants;
    for (const Constant& c : s().constants) drawnConstants.insert({c.to, c.slot});
    EXPECT_EQ(drawnConstants, constants);
    // Two known connections are checked by name, so that the comparison above cannot pass merely
    // because both sides came out empty.
    EXPECT_TRUE(expected.count({dp::PC, kEnableSlot, dp::Hazard, 0}));
    EXPECT_TRUE(constants.count({dp::S1_ALU, 1}));  // the 4 of PC + 4
}

TEST_F(RealLayout, EveryWireConnectsItsPinsAroundTheSymbols) {
    for (const Net& net : s().nets) {
        const Box& from = s().boxes[static_cast<std::size_t>(net.from)];
        const Pin* out = from.pin(false, net.slot);
        ASSERT_NE(out, nullptr);
        // Reachability is measured from the output pin, so a net in two separate pieces fails even
        // if its segments touch every input pin.
        const PointSet tree = reachable(net, {out->at.x, out->at.y});
        std::set<std::pair<int, int>> ownPins{{out->at.x, out->at.y}};
        for (int w : net.wires) {
            const Wire& wire = s().wires[static_cast<std::size_t>(w)];
            const Pin* in = s().boxes[static_cast<std::size_t>(wire.to)].pin(true, wire.slot);
            ASSERT_NE(in, nullptr);
            ownPins.insert({in->at.x, in->at.y});
            EXPECT_TRUE(tree.count({in->at.x, in->at.y}))
                << from.name << "." << net.slot << " does not reach input " << wire.slot << " of "
                << s().boxes[static_cast<std::size_t>(wire.to)].name;
        }
        // No wire runs through a symbol: the only points inside or on a
        // symbol's outline box are this net's own pins.
        for (const auto& [point, axes] : axesOf(net))
            for (const Box& b : s().boxes)
                if (point.first >= b.x && point.first <= b.x + b.w && point.second >= b.y &&
                    point.second <= b.y + b.h) {
                    // The bounds include the outline: a box with x = 10 and w = 4 covers columns
                    // 10 to 14, so a wire running along its edge fails as well. Every box is
                    // tested, including the ones this net starts and ends at.
                    EXPECT_TRUE(ownPins.count(point))
                        << from.name << "." << net.slot << " passes (" << point.first << ", " << point.second
                        << ") in " << b.name;
                }
    }
}

TEST_F(RealLayout, NetsMeetOnlyWhereTheyCrossStraight) {
    // axesOf gives one entry per point however many segments of a net pass it, so the length of a
    // list is the number of different nets at that point.
    std::map<std::pair<int, int>, std::vector<std::pair<std::size_t, int>>> users;
    for (std::size_t n = 0; n < s().nets.size(); ++n)
        for (const auto& [point, axes] : axesOf(s().nets[n])) users[point].push_back({n, axes});
    for (const auto& [point, list] : users) {
        // A point used by one net may be a bend or a branch. With two nets the axes must be 1 and
        // 2: a 3 means that one of them turns or branches there, and two equal values mean that
        // they run along the same line.
        if (list.size() < 2) continue;
        ASSERT_EQ(list.size(), 2u) << "three nets at (" << point.first << ", " << point.second << ")";
        // One goes across, the other along: neither bends, ends or
        // branches there, and they share no piece.
        EXPECT_TRUE((list[0].second == 1 && list[1].second == 2) || (list[0].second == 2 && list[1].second == 1))
            << "nets " << list[0].first << " and " << list[1].first << " touch at (" << point.first << ", "
            << point.second << ")";
    }
}

TEST_F(RealLayout, FindsTheWireUnderAPoint) {
    const int alu = s().netOf(dp::ALU, 0);
    ASSERT_GE(alu, 0);
    const Segment& seg = s().nets[static_cast<std::size_t>(alu)].segments.front();
    // Dividing by 2.0 keeps half units: a segment from x = 3 to x = 6 has its middle at 4.5.
    const PointF middle{(seg.a.x + seg.b.x) / 2.0, (seg.a.y + seg.b.y) / 2.0};
    EXPECT_EQ(netAt(s(), middle, 0.3), alu);
    // The point moves 0.2 at right angles to the segment, up or down for a horizontal one and
    // sideways for a vertical one. That is less than the 0.3 passed along, so the same net must be
    // found.
    EXPECT_EQ(netAt(s(), {middle.x + (seg.horizontal() ? 0 : 0.2), middle.y + (seg.horizontal() ? 0.2 : 0)}, 0.3),
              alu);
    EXPECT_EQ(netAt(s(), {0.5, 0.5}, 0.3), -1);  // the header: no wires
    EXPECT_EQ(s().netOf(dp::S2_BS5, 0), -1);     // an output nobody reads
}

// --- broken layouts --------------------------------------------------------

struct Broken {
    // Also becomes the test's name, so it must differ from case to case.
    const char* what;
    // Edits copies of the real table's lines and pins, so a case states only its difference from a
    // layout that passes.
    std::function<void(std::vector<Placement>&, std::vector<PinPlacement>&)> spoil;
    // The whole expected text after the "layout: " prefix.
    const char* message;
};

// Names the case in test output rather than dumping its bytes.
void PrintTo(const Broken& b, std::ostream* os) { *os << b.what; }

Placement& lineOf(std::vector<Placement>& lines, std::int32_t id) {
    for (Placement& l : lines)
        if (l.id == id) return l;
    // This is a std::logic_error too, but `spoil` runs outside the test's try block, so a wrong id
    // is not mistaken for a layout fault.
    throw std::out_of_range("no line");
}

class BrokenLayout : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenLayout, FailsTheCheckNamingTheFault) {
    const Processor p{standardNetlist()};
    const LayoutTable& real = datapathLayout();
    std::vector<Placement> lines(real.placements.begin(), real.placements.end());
    std::vector<PinPlacement> pins(real.pins.begin(), real.pins.end());
    GetParam().spoil(lines, pins);
    const LayoutTable table{real.width, real.height, real.headerRows, lines, pins};
    try {
        buildSchematic(p, table);
        // Reached only if the spoiled table was accepted; without it such a case would pass
        // unnoticed.
        FAIL() << "no fault found";
    } catch (const std::logic_error& e) {
        // The full text is compared, so each case must make its own fault the one that is
        // reported, and rewording a message means changing it here too.
        EXPECT_EQ(std::string(e.what()), std::string("layout: ") + GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layout, BrokenLayout,
    ::testing::Values(
        Broken{"missing",
               [](auto& lines, auto&) { std::erase_if(lines, [](const Placement& l) { return l.id == dp::ALU; }); },
               "\"ALU\" is not placed"},
        Broken{"twice", [](auto& lines, auto&) { lines.push_back(lineOf(lines, dp::ALU)); }, "\"ALU\" is placed twice"},
        Broken{"unknown id",
               [](auto& lines, auto&) {
                   // Copied before the change, since lineOf returns a reference into `lines` and
                   // the real ALU line must stay as it is.
                   Placement extra = lineOf(lines, dp::ALU);
                   // The netlist has 49 components, ids 0 to 48, so this is the first id past the
                   // end.
                   extra.id = 49;
                   lines.push_back(extra);
               },
               "a line places id 49, but the netlist has ids 0 to 48"},
        Broken{"overlap",
               [](auto& lines, auto&) {
                   lineOf(lines, dp::s3_ALUMUX).x = lineOf(lines, dp::ALU).x + 1;
               },
               "\"s3_ALUMUX\" overlaps \"ALU\""},
        Broken{"outside",
               [](auto& lines, auto&) { lineOf(lines, dp::s5_srcMUX).x = 240; },
               "\"s5_srcMUX\" lies outside the grid's field (x 0 to 235, y 4 to 119)"},
        Broken{"in the header", [](auto& lines, auto&) { lineOf(lines, dp::s1_jmplMUX).y = 2; },
               "\"s1_jmplMUX\" lies outside the grid's field (x 0 to 235, y 4 to 119)"},
        Broken{"name too wide", [](auto& lines, auto&) { lineOf(lines, dp::Forwarding).w = 6; },
               "the name of \"ForwardingUnit\" does not fit inside its symbol (6 units wide)"},
        Broken{"pin off its side",
               [](auto&, auto& pins) { pins.push_back({dp::s3_ALUMUX, true, 1, Side::Left, 6}); },
               "input 1 of \"s3_ALUMUX\" lies off its side (offset 6)"},
        Broken{"pins on one point",
               [](auto&, auto& pins) { pins.push_back({dp::ALU, true, 2, Side::Left, 6}); },
               "input 2 of \"ALU\" and input 1 of \"ALU\" share a point"},
        Broken{"pin for no wire",
               [](auto&, auto& pins) { pins.push_back({dp::ALU, false, 5, Side::Right, 3}); },
               "a pin line places output 5 of \"ALU\", which is not wired"},
        Broken{"pin facing a symbol",
               [](auto& lines, auto&) { lineOf(lines, dp::s3_jmplMUX).x = lineOf(lines, dp::ALU).x + 9; },
               "output 0 of \"ALU\" opens onto \"s3_jmplMUX\""}),
    [](const ::testing::TestParamInfo<Broken>& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores here, so "unknown id" becomes
        // "unknown_id".
        for (char& c : name)
            if (c == ' ') c = '_';
        return name;
    });

// A netlist whose one wire, from "src" to "dst", is cut off by a wall that
// spans the grid from top to bottom.
void walledNetlist(Processor& p) {
    // The order of the add calls fixes the ids 0 to 6, which the lines below and the placements in
    // the test refer to.
    p.add(std::make_unique<PipelineRegister>(0, 0, 1, "PC"));
    p.add(std::make_unique<Memory>(2, 1, "imem"));
    p.add(std::make_unique<Memory>(2, 2, "dmem"));
    p.add(std::make_unique<RegisterFile>(2, 3, "regs"));
    p.add(std::make_unique<Mux>(4, 2, "src"));
    p.add(std::make_unique<Mux>(5, 2, "dst"));
    p.add(std::make_unique<Mux>(6, 2, "wall"));
    for (int id = 0; id < p.componentCount; ++id) {
        Component& c = p.component(id);
        // Every input first gets a constant to read. This has to come before the one real wire is
        // connected, or the loop would overwrite it.
        for (int k = 0; k < c.inputCount; ++k) c.inputs[static_cast<std::size_t>(k)] = &p.constZero;
    }
    p.component(5).inputs[1] = &p.component(4).outputs[0];
    // There is a single pipeline register, so it fills all five roles.
    p.pcId = p.ifidId = p.idexId = p.exmemId = p.memwbId = 0;
    p.instructionMemoryId = 1;
    p.dataMemoryId = 2;
    p.registerFileId = 3;
}

TEST(LayoutCheck, ReportsAWireThatFindsNoWay) {
    const Processor p{walledNetlist};
    // The wall is 23 high from y = 0 and its outline counts, so it fills rows 0 to 23 of the
    // 24-row grid. It stands at x = 33 to 37, between "src", which ends at 28, and "dst", which
    // starts at 44.
    constexpr Placement lines[] = {
        {0, Stage::IF, 3, 2, 4, 4, Symbol::TallBox},   {1, Stage::IF, 3, 8, 6, 6, Symbol::TallBox},
        {2, Stage::IF, 3, 16, 6, 6, Symbol::TallBox},  {3, Stage::ID, 12, 14, 6, 8, Symbol::TallBox},
        {4, Stage::ID, 24, 8, 4, 6, Symbol::Mux},      {5, Stage::EX, 44, 8, 4, 6, Symbol::Mux},
        {6, Stage::EX, 33, 0, 4, 23, Symbol::TallBox},
    };
    const LayoutTable walled{60, 24, 0, lines, {}};
    EXPECT_THROW(
        try { buildSchematic(p, walled); } catch (const std::logic_error& e) {
            // The inner catch checks the text and then throws again, so that EXPECT_THROW still
            // sees the type, and also fails if nothing was thrown at all.
            EXPECT_STREQ(e.what(), "layout: no route for the wire from output 0 of \"src\" to input 1 of \"dst\"");
            throw;
        },
        std::logic_error);
    // With a gap under the wall the same wire is routed.
    constexpr Placement gap[] = {
        {0, Stage::IF, 3, 2, 4, 4, Symbol::TallBox},   {1, Stage::IF, 3, 8, 6, 6, Symbol::TallBox},
        {2, Stage::IF, 3, 16, 6, 6, Symbol::TallBox},  {3, Stage::ID, 12, 14, 6, 8, Symbol::TallBox},
        {4, Stage::ID, 24, 8, 4, 6, Symbol::Mux},      {5, Stage::EX, 44, 8, 4, 6, Symbol::Mux},
        {6, Stage::EX, 33, 0, 4, 21, Symbol::TallBox},
    };
    // The wall is now 21 high and covers rows 0 to 21, which leaves rows 22 and 23 free for the
    // wire to pass beneath it.
    const Schematic s = buildSchematic(p, LayoutTable{60, 24, 0, gap, {}});
    // Inputs tied to constants make no net, so the wire from "src" to "dst" is the only one.
    ASSERT_EQ(s.nets.size(), 1u);
    EXPECT_FALSE(s.nets[0].segments.empty());
}

}  // namespace
}  // namespace velatrix::schematic
