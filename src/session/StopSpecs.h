#pragma once
// Breakpoints and watches written as text, read against the assembled
// program (velatrix-cli's --break and --watch, the browser's fields).
//
//   breakpoint  ADDR | LABEL   an instruction's byte address (decimal, or 0x
//                              hexadecimal; a multiple of 4 inside instruction
//                              memory) or a label defined in the code.
//   watch       %rN            a register, 0..31;
//               ADDR           a data memory word by its byte address (a
//                              multiple of 4 inside data memory);
//               either may end in =VALUE (decimal, or 0x hexadecimal): stop
//                              when the value becomes VALUE instead of at any
//                              change.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "debug/RunStops.h"

namespace velatrix {

class Assembler;

// The address, or nullopt with a one-line reason ("no such label in the
// program's code").
std::optional<std::int32_t> parseBreakpoint(const Assembler& assembler, std::string_view text, std::string& reason);
std::optional<RunStops::Watch> parseWatch(std::string_view text, std::string& reason);

}  // namespace velatrix
