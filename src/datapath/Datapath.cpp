#include "datapath/Datapath.h"

#include <memory>

#include "components/Alu.h"
#include "components/BitSelector.h"
#include "components/BranchUnit.h"
#include "components/ControlUnit.h"
#include "components/ForwardingUnit.h"
#include "components/HazardUnit.h"
#include "components/Memory.h"
#include "components/Mux.h"
#include "components/PcRegister.h"
#include "components/PipelineRegister.h"
#include "components/RegisterFile.h"
#include "components/Shifter.h"
#include "components/SignExtender.h"
#include "kernel/Processor.h"

namespace velatrix {

using namespace dp;

namespace {

// --- where an input slot takes its value from ---------------------------
enum class Cell { One, Two, Four, Fifteen, Zero };
struct Source {
    bool constant;
    Id id;       // output owner, when !constant
    int slot;    // output slot, when !constant
    Cell cell;   // constant cell, when constant
};
constexpr Source out(Id id, int slot) { return {false, id, slot, Cell::Zero}; }
constexpr Source cell(Cell c) { return {true, PC, 0, c}; }

constexpr int kEnable = -1;  // the clock-enable reference of a clocked component
struct Wire {
    Id to;
    int input;  // input slot, or kEnable
    Source from;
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

template <typename Kind, typename... Args>
void add(Processor& p, Args&&... args) {
    p.add(std::make_unique<Kind>(std::forward<Args>(args)...));
}

const std::int32_t* cellAddress(const Processor& p, Cell c) {
    switch (c) {
        case Cell::One: return &p.constOne;
        case Cell::Two: return &p.constTwo;
        case Cell::Four: return &p.constFour;
        case Cell::Fifteen: return &p.constFifteen;
        case Cell::Zero: return &p.constZero;
    }
    return &p.constZero;
}

}  // namespace

void buildDatapath(Processor& p) {
    // --- instances, in construction order ---------------------------------
    // clang-format off
    //                        delay  id             parameters      name
    add<PcRegister>      (p, 0,     PC,                             "PC");
    add<Memory>          (p, 2,     InstructionMemory,              "Instruction Memory");
    add<Alu>             (p, 0,     S1_ALU,                         "S1 ALU");
    add<Shifter>         (p,        s1_sh3,         2,              "s1_sh3");
    add<Mux>             (p,        s1_callMux,     3,              "s1_callMux");
    add<Mux>             (p,        s1_jmplMUX,     5,              "s1_jmplMUX");
    add<Mux>             (p,        s1_branchMux,   4,              "s1_branchMux");
    add<PipelineRegister>(p, 1,     IFID,           2,              "IFID");
    add<BitSelector>     (p, 0,     S2_BS1,         14, 18,         "S2_BS1");
    add<BitSelector>     (p, 0,     S2_BS2,         0, 4,           "S2_BS2");
    add<BitSelector>     (p, 0,     S2_BS3,         0, 21,          "S2_BS3");
    add<BitSelector>     (p, 0,     S2_BS4,         25, 29,         "S2_BS4");
    add<BitSelector>     (p, 0,     S2_BS5,         0, 12,          "S2_BS5");
    add<Shifter>         (p,        S2_SH1,         2,              "S2_SH1");
    add<Shifter>         (p,        S2_SH2,         10,             "S2_SH2");
    add<SignExtender>    (p,        S2_SE1,         21,             "S2_SE1");
    add<SignExtender>    (p,        S2_SE2,         12,             "S2_SE2");
    add<Alu>             (p, 0,     S2_ALU,                         "S2_ALU");
    add<Mux>             (p,        S2_stMux,       3,              "S2_stMux");
    add<Mux>             (p,        s2_callMux,     3,              "s2_callMux");
    add<RegisterFile>    (p, 2,     ScratchPad,                     "ScratchPad");
    add<HazardUnit>      (p, 1,     Hazard,                         "Hazard Unit");
    add<BranchUnit>      (p, 1,     Branch,                         "Branch Unit");
    add<ControlUnit>     (p, 1,     Control,                        "ControlUnit");
    add<Mux>             (p,        s2_stallMux,    3,              "s2_stallMux");
    add<BitSelector>     (p, 0,     s2_BSwb,        22, 31,         "s2_BSwb");
    add<BitSelector>     (p, 0,     s2_BSm,         11, 21,         "s2_BSm");
    add<BitSelector>     (p, 0,     s2_BSex,        0, 10,          "s2_BSex");
    add<PipelineRegister>(p, 1,     IDEX,           12,             "IDEX");
    add<BitSelector>     (p, 0,     s3_BSMemread,   0, 0,           "s3_BSMemread");
    add<BitSelector>     (p, 0,     s3_BSAluop,     0, 4,           "s3_BSAluop");
    add<BitSelector>     (p, 0,     s3_BSAlusrc,    6, 6,           "s3_BSAlusrc");
    add<BitSelector>     (p, 0,     s3_BSjmpl,      5, 5,           "s3_BSjmpl");
    add<ForwardingUnit>  (p, 0,     Forwarding,                     "ForwardingUnit");
    add<Mux>             (p,        s3_AMUX,        4,              "s3_AMUX");
    add<Mux>             (p,        s3_BMUX,        4,              "s3_BMUX");
    add<Mux>             (p,        s3_ALUMUX,      3,              "s3_ALUMUX");
    add<Alu>             (p, 2,     ALU,                            "ALU");
    add<Mux>             (p,        s3_jmplMUX,     3,              "s3_jmplMUX");
    add<PipelineRegister>(p, 1,     EXMEM,          7,              "EXMEM");
    add<BitSelector>     (p, 0,     s4_BSMemop,     0, 1,           "s4_BSMemop");
    add<BitSelector>     (p, 0,     s4_BSSethi,     2, 2,           "s4_BSSethi");
    add<Mux>             (p,        s4_datainMUX,   3,              "s4_datainMUX");
    add<Mux>             (p,        s4_sethiMUX,    3,              "s4_sethiMUX");
    add<Memory>          (p, 2,     Dmemory,                        "Dmemory");
    add<PipelineRegister>(p, 1,     MEMWB,          5,              "MEMWB");
    add<BitSelector>     (p, 0,     s5_BSRegwrite,  0, 0,           "s5_BSRegwrite");
    add<BitSelector>     (p, 0,     s5_BSRegsrc,    1, 1,           "s5_BSRegsrc");
    add<Mux>             (p,        s5_srcMUX,      3,              "s5_srcMUX");
    // clang-format on

    p.pcId = PC;
    p.instructionMemoryId = InstructionMemory;
    p.ifidId = IFID;
    p.registerFileId = ScratchPad;
    p.idexId = IDEX;
    p.exmemId = EXMEM;
    p.dataMemoryId = Dmemory;
    p.memwbId = MEMWB;

    for (const Wire& w : kWiring) {
        const std::int32_t* from = w.from.constant
                                       ? cellAddress(p, w.from.cell)
                                       : &p.component(w.from.id).outputs[static_cast<std::size_t>(w.from.slot)];
        Component& to = p.component(w.to);
        if (w.input == kEnable) {
            to.enable = from;
        } else {
            to.inputs[static_cast<std::size_t>(w.input)] = from;
        }
    }
}

Processor::Processor() : Processor(buildDatapath) {}

}  // namespace velatrix
