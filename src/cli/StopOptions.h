#pragma once
// The run command's --break and --watch values, read against the assembled
// program.
//
//   --break ADDR | LABEL   an instruction's byte address (decimal, or 0x
//                          hexadecimal; a multiple of 4 inside instruction
//                          memory) or a label defined in the code.
//   --watch %rN            a register, 0..31;
//   --watch ADDR           a data memory word by its byte address (a
//                          multiple of 4 inside data memory);
//   either may end in =VALUE (decimal, or 0x hexadecimal): stop when the
//                          value becomes VALUE instead of at any change.

#include <string>
#include <vector>

#include "trace/RunStops.h"

namespace velatrix {
class Assembler;
}

namespace velatrix::cli {

// Adds every breakpoint and watch to `stops`. On a bad value returns false
// with a one-line reason in `error` that names it.
bool addStopOptions(const Assembler& assembler, const std::vector<std::string>& breaks,
                    const std::vector<std::string>& watches, RunStops& stops, std::string& error);

}  // namespace velatrix::cli
