#pragma once
// Run statistics in words: the text block of `velatrix-cli run --stats`, and
// the sentences that explain one stall or one forwarded operand (the chart's
// tooltips in the desktop). Instructions are disassembled from instruction
// memory.

#include <cstdint>
#include <ostream>
#include <string>

#include "trace/PipelineChart.h"
#include "trace/Statistics.h"

namespace velatrix {

class Processor;

// "load-use" or "load-use on immediate bits".
const char* causeLabel(Statistics::Cause cause);
// "loadUse" or "immediateBits" (the JSON names).
const char* causeKey(Statistics::Cause cause);

// One sentence on why the stall happened, naming both instructions and the
// register, e.g. "load-use: `add %r4, 1, %r5` needs %r4, which
// `ld %r0, 8, %r4` is still loading; one bubble".
std::string stallSentence(const Statistics::Stall& stall, const Processor& p);
// "read %r1 before its load finished: `add %r1, 1, %r5` read %r1 while
// `ld %r0, 8, %r1` had not loaded it yet": a stale read on a machine
// without a hazard unit (Statistics::staleReads).
std::string staleReadSentence(const Statistics::Stall& read, const Processor& p);

// Where a forwarding mark went.
enum class ForwardedInto { AluA, AluB, StoreData, JumpTarget };
// One sentence on the operand that cycle record c shows forwarded into
// `into`, naming the path, the register and the producing instruction, e.g.
// "ALU a took %r1 from MEM: the result of `add %r0, 5, %r1` (address 0)";
// empty when c shows nothing forwarded there.
std::string forwardingSentence(const PipelineChart::Cycle& c, ForwardedInto into, const Processor& p);

// The statistics as text lines: the totals, each distinct stall, and the
// profile of every address that completed, stalled or took a forwarded
// operand.
void writeStatistics(std::ostream& out, const Statistics& stats, const Processor& p);

}  // namespace velatrix
