#pragma once
// The layout table of the datapath: where each component is drawn.
//
// Beside the netlist table (Datapath.cpp) this table has one line per
// component: its stage column (IF, ID, EX, MEM, WB), its position and size on
// a grid, and the symbol that shows it. A second, short table places the pins
// that do not sit where their symbol puts them by default. Coordinates are
// grid units, x to the right and y down; a view scales them (the SVG writer
// draws 10 pixels per unit).
//
// The table lists no wires: buildSchematic() (Schematic.h) reads them from the
// built Processor's own input references and routes them on the grid.
//
// Default pins, per symbol (spread evenly along their side, in slot order):
//   Mux       input 0 (the select) on top, the data inputs on the left,
//             the output on the right
//   Alu       input 0 (the operation) at the bottom, the operands on the
//             left, the outputs on the right
//   TallBox   inputs on the left, outputs on the right, the clock enable on
//             top
//   SmallBox  input on the left, output on the right
//   Unit      inputs on the left, outputs on the right
// A flipped symbol has left and right exchanged. An output of a clocked
// component (PC, pipeline register) that the pin table does not place sits on
// the right, level with its input of the same number when that one is placed
// on the left.

#include <cstdint>
#include <span>
#include <string_view>

namespace velatrix::schematic {

enum class Stage : std::uint8_t { IF, ID, EX, MEM, WB };
inline constexpr int kStageCount = 5;
std::string_view stageName(Stage stage);  // "IF", "ID", "EX", "MEM", "WB"

enum class Symbol : std::uint8_t {
    Mux,       // trapezoid, wide side towards the inputs
    Alu,       // the notched adder shape
    TallBox,   // memories, register file, PC and pipeline registers
    SmallBox,  // bit selectors, shifters, sign extenders
    Unit,      // control, hazard, branch and forwarding units: rounded box
};

enum class Side : std::uint8_t { Left, Right, Top, Bottom };

// One line of the layout table. `controlOutputs` has bit k set when output
// slot k carries a control signal (a select, an enable, a control word or
// one of its fields): views draw those lines apart from the data. A
// `flipped` symbol faces left: its default inputs are on the right and its
// outputs on the left (a mux is mirrored), for signals that flow back to
// the fetch stage.
struct Placement {
    std::int32_t id;
    Stage stage;
    std::int32_t x;
    std::int32_t y;
    std::int32_t w;
    std::int32_t h;
    Symbol symbol;
    std::uint16_t controlOutputs = 0;
    bool flipped = false;
};

// The slot number that stands for a clocked component's enable input.
inline constexpr int kEnableSlot = -1;

// A pin placed by hand: input or output `slot` of component `id`, on `side`,
// `offset` grid units from the side's top or left end.
struct PinPlacement {
    std::int32_t id;
    bool input;
    int slot;
    Side side;
    std::int32_t offset;
};

struct LayoutTable {
    std::int32_t width;   // grid columns 0 .. width - 1
    std::int32_t height;  // grid rows 0 .. height - 1
    // Rows 0 .. headerRows - 1 hold the instructions written above the stage
    // columns; no symbol and no wire goes there.
    std::int32_t headerRows;
    std::span<const Placement> placements;
    std::span<const PinPlacement> pins;
};

// The five-stage datapath of Datapath.h, left to right.
const LayoutTable& datapathLayout();

}  // namespace velatrix::schematic
