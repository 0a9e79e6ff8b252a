/*
 * Draws the processor's datapath by data alone: two constant tables, one for symbols and one for
 * pins, wrapped with the grid size in a single table that is handed out by reference. A pin line
 * is tied to its symbol only by the component id, and its offset counts from that symbol's own
 * corner, so moving a symbol takes its hand-placed pins along. Symbol lines are grouped by stage
 * and not sorted by id: the first one is s1_jmplMUX, id 5. A reader therefore has to match the id
 * field and must not index the table by id.
 */
#include "datapath/Layout.h"

#include <array>

#include "datapath/Datapath.h"

namespace velatrix::schematic {

// Maps a stage to its short label. The views returned refer to string literals, which live as long
// as the program, so a caller may keep one without copying it. This function stands before the
// using enum lines further down, which is why its cases spell out Stage:: while the tables write
// plain IF or ID.
std::string_view stageName(Stage stage) {
    switch (stage) {
        // The switch has no default label on purpose of checking: a compiler that warns about
        // unhandled enumerators can then point here when a stage is added. kStageCount in the
        // header is a separate constant and has to grow with it.
        case Stage::IF: return "IF";
        case Stage::ID: return "ID";
        case Stage::EX: return "EX";
        case Stage::MEM: return "MEM";
        case Stage::WB: return "WB";
    }
    // Reached only by a value that names no stage. Stage is stored in a std::uint8_t, so a cast
    // can produce one: static_cast<Stage>(5) is a valid value, matches no case and yields "?".
    // Without this line such a call would run off the end of a non-void function, which is
    // undefined behaviour.
    return "?";
}

namespace {

using enum Stage;
using enum Symbol;
using enum Side;
using namespace dp;

// Control mask for units whose outputs are control signals throughout: bits 0 to 14 are set, so
// output slots 0 to 14 count as control and slot 15 does not. Forwarding, with pins placed for
// outputs 0 to 3, is covered whole without counting them. Pipeline registers carry data too and
// need exact masks: IDEX uses 0b111 for WBc, MEMc and EXc in slots 0 to 2, EXMEM 0b11 and MEMWB
// 0b1, as fewer control words travel on. Reordering a register's slots means changing its mask as
// well.
constexpr std::uint16_t kAll = 0x7fff;

// The pipeline registers span the picture from row 18 to row 100; the
// feedback wires run above (rows 4 to 17) and below (rows 101 to 119).
// clang-format off
constexpr Placement kPlacements[] = {
    //  id                 stage x    y    w   h   symbol    control  flipped
    // IF: the jump targets flow back from the right, the next PC from the left
    {s1_jmplMUX,           IF,   22,  19,  4, 10, Mux,      0,       true},
    {s1_callMux,           IF,   12,  22,  4,  6, Mux,      0,       true},
    {s1_sh3,               IF,   30,  31,  4,  2, SmallBox, 0,       true},
    {S1_ALU,               IF,   24,  36,  6, 12, Alu},
    {s1_branchMux,         IF,    4,  56,  4,  8, Mux},
    {PC,                   IF,   12,  54,  6, 12, TallBox},
    {InstructionMemory,    IF,   22,  56, 12, 16, TallBox},
    // ID: control on top, the branch target, the register file, the fields
    {IFID,                 ID,   40,  18,  9, 82, TallBox},
    {Branch,               ID,   54,  20,  9,  6, Unit,     kAll},
    {Control,              ID,   68,  20, 12, 12, Unit,     kAll},
    {Hazard,               ID,   88,  19, 12,  8, Unit,     kAll},
    {s2_stallMux,          ID,   92,  31,  4,  6, Mux,      1},
    {s2_BSwb,              ID,  104,  22,  4,  2, SmallBox, 1},
    {s2_BSm,               ID,  104,  27,  4,  2, SmallBox, 1},
    {s2_BSex,              ID,  104,  32,  4,  2, SmallBox, 1},
    {S2_BS3,               ID,   54,  48,  4,  2, SmallBox},
    {S2_SE1,               ID,   61,  48,  4,  2, SmallBox},
    {S2_SH1,               ID,   68,  48,  4,  2, SmallBox},
    {S2_SH2,               ID,   61,  53,  4,  2, SmallBox},
    {S2_ALU,               ID,   76,  40,  6, 12, Alu},
    {S2_BS1,               ID,   54,  61,  4,  2, SmallBox},
    {S2_BS2,               ID,   54,  66,  4,  2, SmallBox},
    {S2_BS4,               ID,   54,  72,  4,  2, SmallBox},
    {S2_stMux,             ID,   66,  65,  4,  6, Mux},
    {ScratchPad,           ID,   76,  58, 12, 28, TallBox},
    {S2_BS5,               ID,   54,  86,  4,  2, SmallBox},
    {s2_callMux,           ID,   66,  89,  4,  6, Mux},
    {S2_SE2,               ID,   54,  96,  4,  2, SmallBox},
    // EX: operand choice, the ALU, forwarding below
    {IDEX,                 EX,  112,  18,  9, 82, TallBox,  0b111},
    {s3_BSMemread,         EX,  124,  27,  4,  2, SmallBox, 1},
    {s3_BSAluop,           EX,  124,  32,  4,  2, SmallBox, 1},
    {s3_BSAlusrc,          EX,  124,  37,  4,  2, SmallBox, 1},
    {s3_BSjmpl,            EX,  124,  42,  4,  2, SmallBox, 1},
    {s3_AMUX,              EX,  134,  59,  4, 10, Mux},
    {s3_BMUX,              EX,  134,  72,  4, 10, Mux},
    {s3_ALUMUX,            EX,  142,  75,  4,  6, Mux},
    {ALU,                  EX,  150,  58,  8, 22, Alu},
    {s3_jmplMUX,           EX,  164,  65,  4,  6, Mux},
    {Forwarding,           EX,  130,  86, 16, 14, Unit,     kAll},
    // MEM
    {EXMEM,                MEM, 172,  18,  9, 82, TallBox,  0b11},
    {s4_BSMemop,           MEM, 184,  27,  4,  2, SmallBox, 1},
    {s4_BSSethi,           MEM, 184,  32,  4,  2, SmallBox, 1},
    {s4_sethiMUX,          MEM, 196,  50,  4,  6, Mux},
    {Dmemory,              MEM, 194,  62, 10, 18, TallBox},
    {s4_datainMUX,         MEM, 186,  75,  4,  6, Mux},
    // WB
    {MEMWB,                WB,  210,  18,  9, 82, TallBox,  0b1},
    {s5_BSRegwrite,        WB,  224,  22,  4,  2, SmallBox, 1},
    {s5_BSRegsrc,          WB,  224,  27,  4,  2, SmallBox, 1},
    {s5_srcMUX,            WB,  228,  51,  4,  6, Mux},
};

// A register's output k sits level with its input k (see Layout.h), so the
// pipeline registers list their inputs only.
constexpr PinPlacement kPins[] = {
    //  id                 input  slot  side    offset
    {InstructionMemory,    true,   0,   Top,     3},
    {InstructionMemory,    true,   1,   Left,    4},
    {InstructionMemory,    true,   2,   Left,   12},
    {IFID,                 true,   0,   Left,   24},  // PC + 4
    {IFID,                 true,   1,   Left,   46},  // instruction
    {Control,              true,   0,   Left,    8},
    {Control,              true,   1,   Left,    3},
    {Control,              false,  0,   Right,   4},
    {Control,              false,  1,   Top,     3},
    {Control,              false,  2,   Top,     6},
    {Control,              false,  3,   Bottom,  6},
    {Hazard,               true,   0,   Right,   3},
    {Hazard,               true,   1,   Right,   5},
    {Hazard,               false,  0,   Top,     3},
    {Hazard,               false,  1,   Top,     5},
    {Hazard,               false,  2,   Bottom,  6},
    {S2_ALU,               true,   1,   Left,    2},
    {S2_ALU,               true,   2,   Left,    9},
    {ScratchPad,           true,   0,   Top,     6},
    {ScratchPad,           true,   1,   Left,    4},
    {ScratchPad,           true,   2,   Left,   10},
    {ScratchPad,           true,   3,   Left,   16},
    {ScratchPad,           true,   4,   Left,   20},
    {ScratchPad,           true,   5,   Left,   24},
    {ScratchPad,           false,  0,   Right,   4},
    {ScratchPad,           false,  1,   Right,  10},
    {ScratchPad,           false,  2,   Right,  24},
    {IDEX,                 true,   0,   Left,    5},  // WBc
    {IDEX,                 true,   1,   Left,   10},  // MEMc
    {IDEX,                 true,   2,   Left,   15},  // EXc
    {IDEX,                 true,   3,   Left,   22},  // PC + 4
    {IDEX,                 true,   4,   Left,   44},  // rs1,d
    {IDEX,                 true,   5,   Left,   57},  // rs2,d
    {IDEX,                 true,   6,   Left,   64},  // CWP
    {IDEX,                 true,   7,   Left,   70},  // rs1,n
    {IDEX,                 true,   8,   Left,   72},  // rs2,n
    {IDEX,                 true,   9,   Left,   74},  // rd,n
    {IDEX,                 true,  10,   Left,   79},  // imm field
    {IDEX,                 true,  11,   Left,   36},  // sethi imm
    {s3_AMUX,              true,   0,   Bottom,  2},
    {s3_AMUX,              true,   1,   Left,    3},
    {s3_AMUX,              true,   2,   Left,    5},
    {s3_AMUX,              true,   3,   Left,    7},
    {s3_BMUX,              true,   0,   Bottom,  2},
    {s3_BMUX,              true,   1,   Left,    3},
    {s3_BMUX,              true,   2,   Left,    5},
    {s3_BMUX,              true,   3,   Left,    7},
    {ALU,                  true,   0,   Top,     4},
    {ALU,                  true,   1,   Left,    6},
    {ALU,                  true,   2,   Left,   20},
    {ALU,                  false,  0,   Right,   9},
    {ALU,                  false,  1,   Right,  13},
    {Forwarding,           true,   0,   Left,    2},
    {Forwarding,           true,   1,   Left,    4},
    {Forwarding,           true,   9,   Left,    6},
    {Forwarding,           true,   2,   Left,    8},
    {Forwarding,           true,   8,   Left,   10},
    {Forwarding,           true,  10,   Left,   12},
    {Forwarding,           true,   4,   Right,   2},
    {Forwarding,           true,   5,   Right,   4},
    {Forwarding,           true,   7,   Right,   6},
    {Forwarding,           true,   6,   Right,   8},
    {Forwarding,           true,   3,   Right,  10},
    {Forwarding,           false,  0,   Top,     2},
    {Forwarding,           false,  1,   Top,     4},
    {Forwarding,           false,  2,   Top,     6},
    {Forwarding,           false,  3,   Top,    12},
    {EXMEM,                true,   0,   Left,    5},  // WBc
    {EXMEM,                true,   1,   Left,   10},  // MEMc
    {EXMEM,                true,   2,   Left,   50},  // ALU out
    {EXMEM,                true,   3,   Left,   59},  // MemDataIn
    {EXMEM,                true,   4,   Left,   64},  // CWP
    {EXMEM,                true,   5,   Left,   74},  // rd,n
    {EXMEM,                true,   6,   Left,   36},  // Sethi imm
    {Dmemory,              true,   0,   Top,     5},
    {Dmemory,              true,   1,   Left,    6},
    {Dmemory,              true,   2,   Left,   16},
    {s4_datainMUX,         true,   0,   Bottom,  2},
    {MEMWB,                true,   0,   Left,    5},  // WBc
    {MEMWB,                true,   1,   Left,   52},  // Memdataout
    {MEMWB,                true,   2,   Left,   35},  // ALUsrc2
    {MEMWB,                true,   3,   Left,   64},  // CWP
    {MEMWB,                true,   4,   Left,   74},  // rd,n
};
// clang-format on

constexpr LayoutTable kTable{236, 120, 4, kPlacements, kPins};

}  // namespace

// Returns the one shared table. It and the arrays behind its spans are compile-time constants with
// static storage, so the reference stays valid and can be used even during static initialization.
// The numbers depend on each other: the rightmost symbol, s5_srcMUX, ends at 228 + 4 = 232 within
// the 236 columns, and symbols start at row 18, below the 4 header rows. Pins of neighbouring
// registers are matched by hand: CWP has offset 64 in IDEX, EXMEM and MEMWB, which all start at
// row 18, so it stays on row 82. Changing one of these offsets alone puts a bend in that line.
const LayoutTable& datapathLayout() { return kTable; }

}  // namespace velatrix::schematic
