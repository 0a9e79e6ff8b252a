#pragma once
// The five-stage pipelined datapath of the standard machine: 49 components,
// their wiring and enables. The ids below are the standard machine's; the
// variants of Machines.h renumber what follows a removed component.
//
// Stages: IF (PC, instruction memory, PC + 4, next-PC choice), ID (IFID, field
// selectors, register file, control, branch and hazard units), EX (IDEX,
// forwarding, main ALU), MEM (EXMEM, data memory), WB (MEMWB, write-back
// choice). Ids are table positions and construction order; the settle loop
// evaluates the components in this order. The four units are named by their
// role here (Hazard, Branch, Control, Forwarding) so the ids do not hide the
// component kinds of the same names.

#include <cstdint>

namespace velatrix {

namespace dp {
enum Id : std::int32_t {
    PC = 0,
    InstructionMemory = 1,
    S1_ALU = 2,
    s1_sh3 = 3,
    s1_callMux = 4,
    s1_jmplMUX = 5,
    s1_branchMux = 6,
    IFID = 7,
    S2_BS1 = 8,
    S2_BS2 = 9,
    S2_BS3 = 10,
    S2_BS4 = 11,
    S2_BS5 = 12,
    S2_SH1 = 13,
    S2_SH2 = 14,
    S2_SE1 = 15,
    S2_SE2 = 16,
    S2_ALU = 17,
    S2_stMux = 18,
    s2_callMux = 19,
    ScratchPad = 20,
    Hazard = 21,
    Branch = 22,
    Control = 23,
    s2_stallMux = 24,
    s2_BSwb = 25,
    s2_BSm = 26,
    s2_BSex = 27,
    IDEX = 28,
    s3_BSMemread = 29,
    s3_BSAluop = 30,
    s3_BSAlusrc = 31,
    s3_BSjmpl = 32,
    Forwarding = 33,
    s3_AMUX = 34,
    s3_BMUX = 35,
    s3_ALUMUX = 36,
    ALU = 37,
    s3_jmplMUX = 38,
    EXMEM = 39,
    s4_BSMemop = 40,
    s4_BSSethi = 41,
    s4_datainMUX = 42,
    s4_sethiMUX = 43,
    Dmemory = 44,
    MEMWB = 45,
    s5_BSRegwrite = 46,
    s5_BSRegsrc = 47,
    s5_srcMUX = 48,
    Count = 49,
};
}  // namespace dp

// The standard machine's instance table, wiring and layout are Datapath.cpp
// and Layout.cpp; Machines.h makes them the value `standardDesign()` and
// builds Processors from it.

}  // namespace velatrix
