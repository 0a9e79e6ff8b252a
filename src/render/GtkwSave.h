#pragma once
// A GTKWave save file for a dump of the pipelined datapath written by
// VcdWriter: it opens the dump and shows the clock, then by stage the PC
// (IF), IFID (ID), IDEX's key slots and the ALU (EX), EXMEM (MEM) and MEMWB
// (WB), each trace named by its Pipeline Registers window label, values in
// hexadecimal. GTKWave opens it with the dump, or the dump converted to FST
// by vcd2fst (same names).

#include <iosfwd>
#include <string>

#include "kernel/Processor.h"

namespace velatrix::trace {

// `dumpPath` is written as given (GTKWave resolves a relative path from its
// working directory: pass an absolute one).
void writeGtkwSave(std::ostream& out, const Processor& processor, const std::string& dumpPath);

}  // namespace velatrix::trace
