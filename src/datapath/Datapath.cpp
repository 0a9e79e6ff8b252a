#include "datapath/Datapath.h"

#include <iterator>
#include <stdexcept>

#include "datapath/Layout.h"
#include "datapath/Machines.h"

namespace velatrix {

using namespace dp;

namespace {

// --- the instance table, in id order ----------------------------------------
struct Instance {
    Id id;
    PartKind kind;
    std::int32_t delay;
    std::int32_t a, b;  // kind parameters (Machines.h)
    const char* name;
};

// clang-format off
//                                                  delay params     name
constexpr Instance kInstances[] = {
    {PC,                 PartKind::PcRegister,       0,  0,   0,   "PC"},
    {InstructionMemory,  PartKind::Memory,           2,  0,   0,   "Instruction Memory"},
    {S1_ALU,             PartKind::Alu,              0,  0,   0,   "S1 ALU"},
    {s1_sh3,             PartKind::Shifter,          0,  2,   0,   "s1_sh3"},
    {s1_callMux,         PartKind::Mux,              0,  3,   0,   "s1_callMux"},
    {s1_jmplMUX,         PartKind::Mux,              0,  5,   0,   "s1_jmplMUX"},
    {s1_branchMux,       PartKind::Mux,              0,  4,   0,   "s1_branchMux"},
    {IFID,               PartKind::PipelineRegister, 1,  2,   0,   "IFID"},
    {S2_BS1,             PartKind::BitSelector,      0,  14,  18,  "S2_BS1"},
    {S2_BS2,             PartKind::BitSelector,      0,  0,   4,   "S2_BS2"},
    {S2_BS3,             PartKind::BitSelector,      0,  0,   21,  "S2_BS3"},
    {S2_BS4,             PartKind::BitSelector,      0,  25,  29,  "S2_BS4"},
    {S2_BS5,             PartKind::BitSelector,      0,  0,   12,  "S2_BS5"},
    {S2_SH1,             PartKind::Shifter,          0,  2,   0,   "S2_SH1"},
    {S2_SH2,             PartKind::Shifter,          0,  10,  0,   "S2_SH2"},
    {S2_SE1,             PartKind::SignExtender,     0,  21,  0,   "S2_SE1"},
    {S2_SE2,             PartKind::SignExtender,     0,  12,  0,   "S2_SE2"},
    {S2_ALU,             PartKind::Alu,              0,  0,   0,   "S2_ALU"},
    {S2_stMux,           PartKind::Mux,              0,  3,   0,   "S2_stMux"},
    {s2_callMux,         PartKind::Mux,              0,  3,   0,   "s2_callMux"},
    {ScratchPad,         PartKind::RegisterFile,     2,  0,   0,   "ScratchPad"},
    {Hazard,             PartKind::HazardUnit,       1,  0,   0,   "Hazard Unit"},
    {Branch,             PartKind::BranchUnit,       1,  0,   0,   "Branch Unit"},
    {Control,            PartKind::ControlUnit,      1,  0,   0,   "ControlUnit"},
    {s2_stallMux,        PartKind::Mux,              0,  3,   0,   "s2_stallMux"},
    {s2_BSwb,            PartKind::BitSelector,      0,  22,  31,  "s2_BSwb"},
    {s2_BSm,             PartKind::BitSelector,      0,  11,  21,  "s2_BSm"},
    {s2_BSex,            PartKind::BitSelector,      0,  0,   10,  "s2_BSex"},
    {IDEX,               PartKind::PipelineRegister, 1,  12,  0,   "IDEX"},
    {s3_BSMemread,       PartKind::BitSelector,      0,  0,   0,   "s3_BSMemread"},
    {s3_BSAluop,         PartKind::BitSelector,      0,  0,   4,   "s3_BSAluop"},
    {s3_BSAlusrc,        PartKind::BitSelector,      0,  6,   6,   "s3_BSAlusrc"},
    {s3_BSjmpl,          PartKind::BitSelector,      0,  5,   5,   "s3_BSjmpl"},
    {Forwarding,         PartKind::ForwardingUnit,   0,  0,   0,   "ForwardingUnit"},
    {s3_AMUX,            PartKind::Mux,              0,  4,   0,   "s3_AMUX"},
    {s3_BMUX,            PartKind::Mux,              0,  4,   0,   "s3_BMUX"},
    {s3_ALUMUX,          PartKind::Mux,              0,  3,   0,   "s3_ALUMUX"},
    {ALU,                PartKind::Alu,              2,  0,   0,   "ALU"},
    {s3_jmplMUX,         PartKind::Mux,              0,  3,   0,   "s3_jmplMUX"},
    {EXMEM,              PartKind::PipelineRegister, 1,  7,   0,   "EXMEM"},
    {s4_BSMemop,         PartKind::BitSelector,      0,  0,   1,   "s4_BSMemop"},
    {s4_BSSethi,         PartKind::BitSelector,      0,  2,   2,   "s4_BSSethi"},
    {s4_datainMUX,       PartKind::Mux,              0,  3,   0,   "s4_datainMUX"},
    {s4_sethiMUX,        PartKind::Mux,              0,  3,   0,   "s4_sethiMUX"},
    {Dmemory,            PartKind::Memory,           2,  0,   0,   "Dmemory"},
    {MEMWB,              PartKind::PipelineRegister, 1,  5,   0,   "MEMWB"},
    {s5_BSRegwrite,      PartKind::BitSelector,      0,  0,   0,   "s5_BSRegwrite"},
    {s5_BSRegsrc,        PartKind::BitSelector,      0,  1,   1,   "s5_BSRegsrc"},
    {s5_srcMUX,          PartKind::Mux,              0,  3,   0,   "s5_srcMUX"},
};
// clang-format on

// --- where an input slot takes its value from ---------------------------
using Cell = ConstantCell;
constexpr Terminal out(Id id, int slot) { return {id, slot, Cell::Zero}; }
constexpr Terminal cell(Cell c) { return {-1, 0, c}; }

constexpr int kEnable = Connection::kEnableInput;
struct Wire {
    Id to;
    int input;  // input slot, or kEnable
    Terminal from;
};

// --- wiring: every input slot of every instance, in slot order ------------
// clang-format off
constexpr Wire kWiring[] = {
    // IF
    {PC,                 0, out(s1_branchMux, 0)},     // next PC
    {InstructionMemory,  0, cell(Cell::One)},          // read
    {InstructionMemory,  1, out(PC, 0)},               // address
    {InstructionMemory,  2, cell(Cell::Zero)},         // write data, never used
    {S1_ALU,             0, cell(Cell::Two)},          // add
    {S1_ALU,             1, cell(Cell::Four)},
    {S1_ALU,             2, out(PC, 0)},
    {s1_sh3,             0, out(IFID, 1)},             // call target = instruction << 2
    {s1_callMux,         0, out(Control, 2)},      // call flag
    {s1_callMux,         1, out(s1_jmplMUX, 0)},       // jmpl target
    {s1_callMux,         2, out(s1_sh3, 0)},           // call target
    {s1_jmplMUX,         0, out(Forwarding, 0)},
    {s1_jmplMUX,         1, out(ScratchPad, 0)},       // rs1 from the register file
    {s1_jmplMUX,         2, out(s3_jmplMUX, 0)},       // result in EX
    {s1_jmplMUX,         3, out(s4_sethiMUX, 0)},      // value in MEM (ALU or sethi)
    {s1_jmplMUX,         4, out(Dmemory, 0)},          // word being read in MEM
    {s1_branchMux,       0, out(Control, 1)},      // next-PC select
    {s1_branchMux,       1, out(S1_ALU, 0)},           // PC + 4
    {s1_branchMux,       2, out(S2_ALU, 0)},           // branch target
    {s1_branchMux,       3, out(s1_callMux, 0)},       // jump target
    {IFID,               0, out(S1_ALU, 0)},           // PC + 4
    {IFID,               1, out(InstructionMemory, 0)},// instruction
    // ID
    {S2_BS1,             0, out(IFID, 1)},             // rs1
    {S2_BS2,             0, out(IFID, 1)},             // rs2
    {S2_BS3,             0, out(IFID, 1)},             // disp22 / imm22
    {S2_BS4,             0, out(IFID, 1)},             // rd
    {S2_BS5,             0, out(IFID, 1)},             // bits 0..12
    {S2_SH1,             0, out(S2_SE1, 0)},           // displacement in bytes
    {S2_SH2,             0, out(S2_BS3, 0)},           // sethi value = imm22 << 10
    {S2_SE1,             0, out(S2_BS3, 0)},
    {S2_SE2,             0, out(IFID, 1)},             // simm13, sign-extended
    {S2_ALU,             0, cell(Cell::Two)},          // add
    {S2_ALU,             1, out(IFID, 0)},             // PC + 4
    {S2_ALU,             2, out(S2_SH1, 0)},
    {S2_stMux,           0, out(Control, 3)},      // store flag
    {S2_stMux,           1, out(S2_BS2, 0)},           // rs2
    {S2_stMux,           2, out(S2_BS4, 0)},           // rd
    {s2_callMux,         0, out(Control, 2)},      // call flag
    {s2_callMux,         1, out(S2_BS4, 0)},           // rd
    {s2_callMux,         2, cell(Cell::Fifteen)},
    {ScratchPad,         0, out(s5_BSRegwrite, 0)},    // write enable
    {ScratchPad,         1, out(S2_BS1, 0)},           // read port A
    {ScratchPad,         2, out(S2_stMux, 0)},         // read port B
    {ScratchPad,         3, out(MEMWB, 4)},            // register written
    {ScratchPad,         4, out(s5_srcMUX, 0)},        // value written
    {ScratchPad,         5, out(MEMWB, 3)},            // window pointer
    {Hazard,         0, out(s3_BSMemread, 0)},
    {Hazard,         1, out(IDEX, 9)},             // rd in EX
    {Hazard,         2, out(S2_BS1, 0)},           // rs1 in ID
    {Hazard,         3, out(S2_BS2, 0)},           // rs2 field in ID
    {Branch,         0, out(IFID, 1)},
    {Branch,         1, out(ALU, 1)},              // condition codes
    {Control,        0, out(IFID, 1)},
    {Control,        1, out(Branch, 0)},
    {s2_stallMux,        0, out(Hazard, 2)},       // stall
    {s2_stallMux,        1, out(Control, 0)},      // control word
    {s2_stallMux,        2, cell(Cell::Zero)},         // bubble
    {s2_BSwb,            0, out(s2_stallMux, 0)},
    {s2_BSm,             0, out(s2_stallMux, 0)},
    {s2_BSex,            0, out(s2_stallMux, 0)},
    {IDEX,               0, out(s2_BSwb, 0)},          // WBc
    {IDEX,               1, out(s2_BSm, 0)},           // MEMc
    {IDEX,               2, out(s2_BSex, 0)},          // EXc
    {IDEX,               3, out(IFID, 0)},             // PC + 4
    {IDEX,               4, out(ScratchPad, 0)},       // rs1,d
    {IDEX,               5, out(ScratchPad, 1)},       // rs2,d
    {IDEX,               6, out(ScratchPad, 2)},       // CWP
    {IDEX,               7, out(S2_BS1, 0)},           // rs1,n
    {IDEX,               8, out(S2_BS2, 0)},           // rs2,n
    {IDEX,               9, out(s2_callMux, 0)},       // rd,n
    {IDEX,              10, out(S2_SE2, 0)},           // imm field (simm13)
    {IDEX,              11, out(S2_SH2, 0)},           // sethi imm
    // EX
    {s3_BSMemread,       0, out(IDEX, 1)},
    {s3_BSAluop,         0, out(IDEX, 2)},
    {s3_BSAlusrc,        0, out(IDEX, 2)},
    {s3_BSjmpl,          0, out(IDEX, 2)},
    {Forwarding,     0, out(IDEX, 7)},             // rs1 in EX
    {Forwarding,     1, out(IDEX, 8)},             // rs2 in EX
    {Forwarding,     2, out(S2_BS1, 0)},           // rs1 in ID
    {Forwarding,     3, out(MEMWB, 0)},            // WB field in WB
    {Forwarding,     4, out(EXMEM, 5)},            // rd in MEM
    {Forwarding,     5, out(EXMEM, 1)},            // MEM field in MEM
    {Forwarding,     6, out(MEMWB, 4)},            // rd in WB
    {Forwarding,     7, out(EXMEM, 0)},            // WB field in MEM
    {Forwarding,     8, out(IDEX, 0)},             // WB field in EX
    {Forwarding,     9, out(IDEX, 9)},             // rd in EX
    {Forwarding,    10, out(IDEX, 1)},             // MEM field in EX
    {s3_AMUX,            0, out(Forwarding, 1)},
    {s3_AMUX,            1, out(IDEX, 4)},             // rs1 value
    {s3_AMUX,            2, out(s4_sethiMUX, 0)},      // value in MEM (ALU or sethi)
    {s3_AMUX,            3, out(s5_srcMUX, 0)},        // value being written back
    {s3_BMUX,            0, out(Forwarding, 2)},
    {s3_BMUX,            1, out(IDEX, 5)},             // second register value
    {s3_BMUX,            2, out(s4_sethiMUX, 0)},      // value in MEM (ALU or sethi)
    {s3_BMUX,            3, out(s5_srcMUX, 0)},        // value being written back
    {s3_ALUMUX,          0, out(s3_BSAlusrc, 0)},
    {s3_ALUMUX,          1, out(s3_BMUX, 0)},
    {s3_ALUMUX,          2, out(IDEX, 10)},            // immediate
    {ALU,                0, out(s3_BSAluop, 0)},
    {ALU,                1, out(s3_AMUX, 0)},
    {ALU,                2, out(s3_ALUMUX, 0)},
    {s3_jmplMUX,         0, out(s3_BSjmpl, 0)},
    {s3_jmplMUX,         1, out(ALU, 0)},
    {s3_jmplMUX,         2, out(IDEX, 3)},             // PC + 4 (link value)
    {EXMEM,              0, out(IDEX, 0)},             // WBc
    {EXMEM,              1, out(IDEX, 1)},             // MEMc
    {EXMEM,              2, out(s3_jmplMUX, 0)},       // ALU out
    {EXMEM,              3, out(s3_BMUX, 0)},          // MemDataIn
    {EXMEM,              4, out(IDEX, 6)},             // CWP
    {EXMEM,              5, out(IDEX, 9)},             // rd,n
    {EXMEM,              6, out(IDEX, 11)},            // Sethi imm
    // MEM
    {s4_BSMemop,         0, out(EXMEM, 1)},
    {s4_BSSethi,         0, out(EXMEM, 1)},
    {s4_datainMUX,       0, out(Forwarding, 3)},
    {s4_datainMUX,       1, out(EXMEM, 3)},            // store data
    {s4_datainMUX,       2, out(s5_srcMUX, 0)},        // value being written back
    {s4_sethiMUX,        0, out(s4_BSSethi, 0)},
    {s4_sethiMUX,        1, out(EXMEM, 2)},            // ALU value
    {s4_sethiMUX,        2, out(EXMEM, 6)},            // sethi value
    {Dmemory,            0, out(s4_BSMemop, 0)},       // operation
    {Dmemory,            1, out(EXMEM, 2)},            // address
    {Dmemory,            2, out(s4_datainMUX, 0)},     // write data
    {MEMWB,              0, out(EXMEM, 0)},            // WBc
    {MEMWB,              1, out(Dmemory, 0)},          // Memdataout
    {MEMWB,              2, out(s4_sethiMUX, 0)},      // ALUsrc2
    {MEMWB,              3, out(EXMEM, 4)},            // CWP
    {MEMWB,              4, out(EXMEM, 5)},            // rd,n
    // WB
    {s5_BSRegwrite,      0, out(MEMWB, 0)},
    {s5_BSRegsrc,        0, out(MEMWB, 0)},
    {s5_srcMUX,          0, out(s5_BSRegsrc, 0)},
    {s5_srcMUX,          1, out(MEMWB, 2)},            // ALU or sethi value
    {s5_srcMUX,          2, out(MEMWB, 1)},            // data memory word
    // enables: every other instance latches on constOne
    {PC,           kEnable, out(Hazard, 0)},
    {IFID,         kEnable, out(Hazard, 1)},
};
// clang-format on

}  // namespace

MachineDesign standardDesign() {
    MachineDesign m;
    m.name = "standard";
    m.description = "the five-stage pipeline with forwarding and the load-use hazard unit";
    for (std::size_t i = 0; i < std::size(kInstances); ++i) {
        const Instance& row = kInstances[i];
        if (row.id != static_cast<Id>(i)) throw std::logic_error("netlist: instance table out of id order");
        m.parts.push_back({row.name, row.kind, row.delay, row.a, row.b});
    }
    for (const Wire& w : kWiring) m.wiring.push_back({w.to, w.input, w.from});
    m.special = {.pc = PC, .instructionMemory = InstructionMemory, .ifid = IFID, .registerFile = ScratchPad,
                 .idex = IDEX, .exmem = EXMEM, .dataMemory = Dmemory, .memwb = MEMWB, .hazard = Hazard,
                 .forwarding = Forwarding, .control = Control};
    const schematic::LayoutTable& layout = schematic::datapathLayout();
    m.placements.assign(layout.placements.begin(), layout.placements.end());
    m.pins.assign(layout.pins.begin(), layout.pins.end());
    m.layoutWidth = layout.width;
    m.layoutHeight = layout.height;
    m.layoutHeaderRows = layout.headerRows;
    return m;
}

}  // namespace velatrix
