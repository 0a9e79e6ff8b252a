#pragma once
// The datapath as a drawing: symbols with their pins, and the wires routed
// between them, in grid units (see Layout.h). Everything a view needs to
// draw the schematic and to find the wire under the mouse; the values on
// the wires come from the Processor (or a captured frame), by component and
// output slot.
//
// buildSchematic(processor, table):
//   1. places every component as the table says and checks the placement:
//      every component of the netlist has exactly one line, every symbol
//      (with its name below or inside it) lies inside the grid and below the
//      header rows, no two overlap, no two pins share a point;
//   2. reads the wires from the processor's own input references: every
//      input slot (and every enable not tied to constOne) that reads another
//      component's output is a wire of the net that output drives; an input
//      tied to a constant cell is drawn as the constant's value at its pin;
//   3. routes every net orthogonally on the grid, as a tree from its output
//      pin to each input pin, around the symbols and their names. Two nets
//      never share a piece of wire, a bend or a junction; they may cross at
//      right angles. Every wire must be routed.
// A fault in any step throws std::logic_error("layout: ...") naming the
// components concerned, like the netlist's own design check.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datapath/Layout.h"

namespace velatrix {
class Processor;
}

namespace velatrix::schematic {

// Text metrics shared by every view, in grid units: names, values and the
// stage headers are set in a monospace font whose advance is
// kMonoAdvance * size.
inline constexpr double kNameFontSize = 0.8;
inline constexpr double kValueFontSize = 0.75;
inline constexpr double kHeaderFontSize = 1.1;
inline constexpr double kMonoAdvance = 0.6;
inline double textWidth(std::string_view text, double size) {
    return static_cast<double>(text.size()) * kMonoAdvance * size;
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct PointF {
    double x = 0;
    double y = 0;
};

struct RectF {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool intersects(const RectF& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

struct Pin {
    bool input = true;
    int slot = 0;  // kEnableSlot for a clock enable
    Side side = Side::Left;
    Point at;     // on the symbol's bounding box: where the wire ends
    PointF tip;   // where the line from `at` meets the outline (== at for boxes)
};

// How a text is anchored at its point (the SVG text-anchor).
enum class Anchor : std::uint8_t { Start, Middle, End };

struct Box {
    std::int32_t id = 0;
    std::string name;  // the component's name, exactly
    Stage stage = Stage::IF;
    Symbol symbol = Symbol::SmallBox;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::uint16_t controlOutputs = 0;
    // The symbol's outline, a closed polygon; for boxes and units the
    // rectangle (a view rounds a Unit's corners).
    std::vector<PointF> outline;
    PointF nameAt;  // the name's baseline point, anchored as nameAnchor
    Anchor nameAnchor = Anchor::Middle;
    RectF nameBox;    // the room the name takes
    RectF footprint;  // the bounding box of the symbol and its name
    std::vector<Pin> pins;

    const Pin* pin(bool input, int slot) const;
};

// A straight piece of wire, horizontal or vertical, a before b.
struct Segment {
    Point a;
    Point b;
    bool horizontal() const { return a.y == b.y; }
};

// Room to write a net's value: `at` is the baseline start, the text may take
// up to `width` grid units to the right.
struct LabelSpot {
    PointF at;
    double width = 0;
};

// Everything one output slot drives.
struct Net {
    std::int32_t from = 0;  // component id
    int slot = 0;           // its output slot
    bool control = false;   // a control line (see Placement::controlOutputs)
    std::vector<Segment> segments;
    std::vector<Point> junctions;  // where the tree branches: draw a dot
    std::optional<LabelSpot> label;
    std::vector<int> wires;  // indexes into Schematic::wires
};

// One input reference: input `slot` of component `to` reads net `net`.
struct Wire {
    std::int32_t to = 0;
    int slot = 0;  // kEnableSlot for an enable
    int net = 0;
};

// An input tied to a constant cell, drawn as its value beside the pin.
struct Constant {
    std::int32_t to = 0;
    int slot = 0;
    std::int32_t value = 0;
    Point pin;
    PointF textAt;
    Anchor anchor = Anchor::Middle;
};

struct StageColumn {
    Stage stage = Stage::IF;
    double left = 0;   // the leftmost and rightmost grid x of its symbols
    double right = 0;
};

struct Schematic {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t headerRows = 0;
    std::vector<Box> boxes;  // indexed by component id
    std::vector<Net> nets;
    std::vector<Wire> wires;
    std::vector<Constant> constants;
    std::array<StageColumn, kStageCount> stages{};

    // The net driven by output `slot` of component `id`, or -1.
    int netOf(std::int32_t id, int slot) const;
};

Schematic buildSchematic(const Processor& processor, const LayoutTable& table = datapathLayout());

// The net whose wire passes within `tolerance` grid units of `p` (the
// nearest one), or -1: for hover and tooltips.
int netAt(const Schematic& schematic, PointF p, double tolerance);

}  // namespace velatrix::schematic
