#pragma once
// What the pipelined machine offers beyond the kernel: loading a program image
// into its two memories, and typed access to the memories and the register
// file for the views. The kernel's Processor knows no component kind; these
// functions do, through the special ids the netlist records.

#include <cstdint>

#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "datapath/Machines.h"
#include "kernel/Processor.h"

namespace velatrix {

// What loadProgram did with an image that does not fit the memories.
struct LoadResult {
    std::int32_t wordsLoaded = 0;
    std::int32_t bytesLoaded = 0;
    bool truncated = false;  // some words or bytes did not fit and were left out
    bool refused = false;    // nothing was loaded: the caller was in the middle of a run
};

// Clears and resets every component, sets the time to 0, copies the data
// bytes into data memory and the instruction words, big-endian, into
// instruction memory (as far as they fit), and empties the event table.
LoadResult loadProgram(Processor& processor, const std::uint32_t* words, std::int32_t wordCount,
                       const std::uint8_t* bytes, std::int32_t byteCount);

const Memory& instructionMemory(const Processor& processor);
const Memory& dataMemory(const Processor& processor);
const RegisterFile& registerFile(const Processor& processor);

}  // namespace velatrix
