#pragma once
// The text of the tool windows, built from the Processor alone.
//
// Every function here only reads the Processor. The one seam to a window
// system is WindowDelivery: reset a list, append a line, empty or extend the
// Char Format edit, set the cycles field. A desktop host implements it over
// its controls; TextWindows (TextWindows.h) keeps the contents in memory.
//
// refreshStateWindows(p, w), called after every command that changes the
// processor's state, delivers in this order:
//   1. resetList Registers, PipelineRegisters, DataMemoryWords
//   2. clearCharFormat
//   3. resetList EventManager (a run refills it; after a command it is empty)
//   4. setCyclesExecuted(timeNs / nsPerCycle, unsigned division)
//   5. the Registers lines: "Registers :", "  ", registers 0..31 in binary
//   6. the 40 Pipeline Registers lines (PC first)
//   7. the 100 Word List lines: data memory bytes 4i..4i+3, big-endian
//   8. appendCharFormat once, with the non-zero bytes of data memory 0..399
// The Instruction Memory list is not touched: the Load command fills it
// (listLoadedProgram).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datapath/Machine.h"
#include "display/NumberText.h"
#include "kernel/Processor.h"

namespace velatrix {

enum class ToolList { Registers, PipelineRegisters, DataMemoryWords, EventManager, InstructionMemory };

class WindowDelivery {  // the only seam to a window system
public:
    virtual ~WindowDelivery() = default;
    virtual void resetList(ToolList list) = 0;
    virtual void addLine(ToolList list, std::string_view line) = 0;
    virtual void clearCharFormat() = 0;                         // select all, scroll caret, delete selection
    virtual void appendCharFormat(std::string_view bytes) = 0;  // replace the (empty) selection at the caret
    virtual void setCyclesExecuted(std::uint32_t cycles) = 0;
};

// How many lines, words and bytes the windows show.
inline constexpr int kShownRegisters = 32;
inline constexpr int kPipelineLineCount = 40;
// The one line under a pipeline register's heading on a machine that has
// none (single-cycle): what the window shows there instead.
inline constexpr std::string_view kNoPipelineRegister =
    "none: this machine runs one instruction per cycle, with no pipeline registers";
inline constexpr int kDataWordLineCount = 100;
inline constexpr int kCharFormatBytes = 400;
inline constexpr std::int32_t kMaxListedInstructionWords = 2500;  // 10000 bytes of instruction memory

// One labelled output slot of the PC or a pipeline register.
struct PipelineSlotLabel {
    int slot;
    std::string_view label;  // printed directly in front of the value, e.g. "PC + 4 : "
};

// The PC and the four pipeline registers as the Pipeline Registers window
// lists them, in window order.
struct PipelineRegisterLayout {
    std::string_view name;     // component name: "PC", "IFID", "IDEX", "EXMEM", "MEMWB"
    std::string_view heading;  // "PipeLine Register 1 :" ...; empty for the PC
    std::int32_t Processor::*id;
    std::span<const PipelineSlotLabel> slots;
};
std::span<const PipelineRegisterLayout> pipelineRegisterLayout();

// The value lines take a number format; Binary gives the windows' own texts.
// In the other formats a register line starts with its name ("%r5  13") and a
// word line with its byte address ("   8: 13"); a value is always the line's
// last token, and the number and order of the lines stay the same.
std::vector<std::string> registersLines(const Processor& processor,
                                        NumberFormat format = NumberFormat::Binary);  // "Registers :", "  ", 32 values
std::vector<std::string> pipelineRegistersLines(const Processor& processor,
                                                NumberFormat format = NumberFormat::Binary);  // the 40 lines
std::vector<std::string> dataWordLines(const Processor& processor,
                                       NumberFormat format = NumberFormat::Binary);  // 100 lines
std::string charFormatBytes(const Processor& processor);  // the non-zero bytes of data memory 0..399, in order, unchanged
void refreshStateWindows(const Processor& processor, WindowDelivery& windows,
                         NumberFormat format = NumberFormat::Binary);  // steps 1..8 above

// One line per word for words 0 .. wordCount - 1 (at most 2500; a negative
// count lists nothing), read big-endian from instruction memory's storage.
std::vector<std::string> instructionMemoryLines(const Processor& processor, std::int32_t wordCount,
                                                NumberFormat format = NumberFormat::Binary);

// The Load command's listing: resets the Registers, Pipeline Registers, Word
// List, Event Manager and Instruction Memory lists (in that order), then adds
// the instruction lines. The caller refreshes afterwards.
void listLoadedProgram(const Processor& processor, std::int32_t wordCount, WindowDelivery& windows,
                       NumberFormat format = NumberFormat::Binary);

// The Char Format box as every front end shows it: the bytes in memory order
// (charFormatBytes), a CR LF pair breaking the line, a printable ASCII byte
// as itself and any other byte (a control character, or 128 to 255, whose
// look the window leaves open) as a dot, so that the desktop program, the
// page and velatrix-cli show the same text. No bytes give no lines; a text
// ending in CR LF ends with an empty line.
std::vector<std::string> charFormatDisplayLines(std::string_view bytes);

// The number the Cycles Executed window shows: the machine's own count of
// clock edges since the load, which a change of the clock period does not
// disturb (timeNs / nsPerCycle would), held to the window's 32 bits.
std::uint32_t cyclesExecutedCount(const Processor& processor);

// The text the Assemble command appends to the source: "\r\n\r\n", then for
// each word "\r\n" and its 32 binary digits. A count of 0 or less (or no
// words) gives "\r\n\r\n" alone.
std::string assemblyListing(const std::uint32_t* words, std::int32_t count);

}  // namespace velatrix
