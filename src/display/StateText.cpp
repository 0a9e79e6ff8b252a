/*
 * Builds the tool windows' text as vectors of lines and pushes them through WindowDelivery. Memory
 * words go through wordAt and wordLine, pipeline values through the kLayout table, and both end in
 * formatWord or binaryWord. Only refreshStateWindows and listLoadedProgram write to windows; the
 * other functions return text. After a load, listLoadedProgram must run before
 * refreshStateWindows, because it empties lists that the refresh fills again. Nothing is kept
 * between calls: the tables are constant, so the result depends on the arguments alone.
 */
#include "display/StateText.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "display/NumberText.h"

namespace velatrix {

namespace {

// Two spaces, not an empty string; these entries count as lines in kPipelineLineCount.
constexpr std::string_view kBlankLine = "  ";

constexpr std::array<PipelineSlotLabel, 1> kPcSlots{{{0, "PC : "}}};
constexpr std::array<PipelineSlotLabel, 2> kIfidSlots{{{0, "PC + 4 : "}, {1, "Instruction : "}}};
// The slot numbers index the component's outputs, so they must match the order in which the IDEX
// part writes them; a wrong number still compiles and shows another value under the label.
constexpr std::array<PipelineSlotLabel, 12> kIdexSlots{{
    {0, "WBc : "},
    {1, "MEMc : "},
    {2, "EXc : "},
    {3, "PC + 4 : "},
    {4, "rs1,d : "},
    {5, "rs2,d : "},
    {6, "CWP : "},
    {7, "rs1,n : "},
    {8, "rs2,n : "},
    {9, "rd,n : "},
    {10, "imm field : "},
    {11, "sethi imm : "},
}};
constexpr std::array<PipelineSlotLabel, 7> kExmemSlots{{
    {0, "WBc : "},
    {1, "MEMc : "},
    {2, "ALU out : "},
    {3, "MemDataIn : "},
    {4, "CWP : "},
    {5, "rd,n : "},
    {6, "Sethi imm : "},
}};
constexpr std::array<PipelineSlotLabel, 5> kMemwbSlots{{
    {0, "WBc : "},
    {1, "Memdataout: "},
    {2, "ALUsrc2 : "},
    {3, "CWP : "},
    {4, "rd,n : "},
}};

// Table order is window order. An empty heading marks the PC and changes its spacing. With all
// five parts present the lines add up to 40: 2 for the PC (value and blank), 4 x 3 for the
// headings with their blanks, and 2 + 12 + 7 + 5 = 26 slots. A slot added or removed must be
// matched in kPipelineLineCount.
const std::array<PipelineRegisterLayout, 5> kLayout{{
    {"PC", "", &Processor::pcId, kPcSlots},
    {"IFID", "PipeLine Register 1 :", &Processor::ifidId, kIfidSlots},
    {"IDEX", "PipeLine Register 2 :", &Processor::idexId, kIdexSlots},
    {"EXMEM", "PipeLine Register 3 :", &Processor::exmemId, kExmemSlots},
    {"MEMWB", "PipeLine Register 4 :", &Processor::memwbId, kMemwbSlots},
}};

// The word at byte address a, read big-endian as the memory reads it.
std::uint32_t wordAt(const Memory& memory, std::int32_t address) {
    return static_cast<std::uint32_t>(memory.readWord(address));
}

// A memory word's line: the binary text alone, or "   8: value".
std::string wordLine(std::int32_t address, std::uint32_t word, NumberFormat format) {
    if (format == NumberFormat::Binary) return binaryWord(word);
    std::string line = std::to_string(address);
    // The test keeps the unsigned 4 - size from wrapping on an address of five or more digits. The
    // highest address listed here is 4 x 2499 = 9996, so the colons line up.
    if (line.size() < 4) line.insert(0, 4 - line.size(), ' ');
    return line + ": " + formatWord(word, format);
}

// Appends only; the caller resets the list first, or the old lines stay above the new ones.
void addLines(WindowDelivery& windows, ToolList list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        windows.addLine(list, line);
    }
}

}  // namespace

// The span views static tables, so it stays valid after the call.
std::span<const PipelineRegisterLayout> pipelineRegisterLayout() { return kLayout; }

std::vector<std::string> registersLines(const Processor& processor, NumberFormat format) {
    std::vector<std::string> lines;
    lines.reserve(2 + kShownRegisters);
    lines.emplace_back("Registers :");
    lines.emplace_back(kBlankLine);
    const RegisterFile& registers = registerFile(processor);
    for (int r = 0; r < kShownRegisters; ++r) {
        // Takes storage entries 0 to 31 directly, without consulting the CWP.
        const auto value = static_cast<std::uint32_t>(registers.storage[static_cast<std::size_t>(r)]);
        if (format == NumberFormat::Binary) {
            lines.push_back(binaryWord(value));
        } else {
            std::string name = "%r" + std::to_string(r);
            // Pads to five characters so the values align: "%r5" gets two spaces, "%r31" one.
            name.resize(5, ' ');
            lines.push_back(name + formatWord(value, format));
        }
    }
    return lines;
}

std::vector<std::string> pipelineRegistersLines(const Processor& processor, NumberFormat format) {
    std::vector<std::string> lines;
    lines.reserve(kPipelineLineCount);
    for (const PipelineRegisterLayout& reg : kLayout) {
        if (!reg.heading.empty()) {  // the PC line has no heading
            lines.emplace_back(kBlankLine);
            lines.emplace_back(reg.heading);
            lines.emplace_back(kBlankLine);
        }
        // A negative id means the machine has no such part. The heading is already out, so one
        // line stands in for the slots; with all four pipeline registers absent the list has 2 + 4
        // x 4 = 18 lines.
        if (processor.*reg.id < 0) {
            lines.emplace_back(kNoPipelineRegister);
            continue;
        }
        const Component& component = processor.component(processor.*reg.id);
        for (const PipelineSlotLabel& slot : reg.slots) {
            std::string line(slot.label);
            line += formatWord(static_cast<std::uint32_t>(component.out(slot.slot)), format);
            lines.push_back(std::move(line));
        }
        // The PC's closing blank is followed by the blank that opens the IFID heading, so two
        // appear in a row.
        if (reg.heading.empty()) {
            lines.emplace_back(kBlankLine);
        }
    }
    return lines;
}

std::vector<std::string> dataWordLines(const Processor& processor, NumberFormat format) {
    std::vector<std::string> lines;
    lines.reserve(kDataWordLineCount);
    // The last word starts at address 396, so the list covers bytes 0 to 399, the same range that
    // charFormatBytes scans.
    for (int i = 0; i < kDataWordLineCount; ++i) lines.push_back(wordLine(4 * i, wordAt(dataMemory(processor), 4 * i), format));
    return lines;
}

std::string charFormatBytes(const Processor& processor) {
    const auto& storage = dataMemory(processor).storage;
    std::string bytes;
    for (int a = 0; a < kCharFormatBytes; ++a) {
        const std::uint8_t byte = storage[static_cast<std::size_t>(a)];
        // Dropping zeros closes the gaps, so a position in the result is not an address: 'H', 0,
        // 'i' gives "Hi", and a CR and LF with only zeros between them become a pair.
        if (byte != 0) {
            bytes.push_back(static_cast<char>(byte));
        }
    }
    return bytes;
}

void refreshStateWindows(const Processor& processor, WindowDelivery& windows, NumberFormat format) {
    // Everything is emptied before the first line is added, since addLine and appendCharFormat
    // extend what is there.
    windows.resetList(ToolList::Registers);
    windows.resetList(ToolList::PipelineRegisters);
    windows.resetList(ToolList::DataMemoryWords);
    windows.clearCharFormat();
    windows.resetList(ToolList::EventManager);
    windows.setCyclesExecuted(cyclesExecutedCount(processor));
    addLines(windows, ToolList::Registers, registersLines(processor, format));
    addLines(windows, ToolList::PipelineRegisters, pipelineRegistersLines(processor, format));
    addLines(windows, ToolList::DataMemoryWords, dataWordLines(processor, format));
    windows.appendCharFormat(charFormatBytes(processor));
}

std::vector<std::string> instructionMemoryLines(const Processor& processor, std::int32_t wordCount,
                                                NumberFormat format) {
    // Clamping comes before the cast to size_t, where a negative count would become a huge
    // reserve. A count of 3000 lists 2500 words, -1 lists none.
    const std::int32_t count = std::clamp<std::int32_t>(wordCount, 0, kMaxListedInstructionWords);
    // Stops the build if memory shrinks below the 10000 bytes the loop may read.
    static_assert(Memory::kSize >= 4 * kMaxListedInstructionWords);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        lines.push_back(wordLine(4 * i, wordAt(instructionMemory(processor), 4 * i), format));
    }
    return lines;
}

void listLoadedProgram(const Processor& processor, std::int32_t wordCount, WindowDelivery& windows,
                       NumberFormat format) {
    windows.resetList(ToolList::Registers);
    windows.resetList(ToolList::PipelineRegisters);
    windows.resetList(ToolList::DataMemoryWords);
    windows.resetList(ToolList::EventManager);
    windows.resetList(ToolList::InstructionMemory);
    addLines(windows, ToolList::InstructionMemory, instructionMemoryLines(processor, wordCount, format));
}

std::vector<std::string> charFormatDisplayLines(std::string_view bytes) {
    std::vector<std::string> lines;
    if (bytes.empty()) {
        return lines;
    }
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // Only a full CR LF pair breaks the line; a lone CR or LF falls through to the dot. The
        // bound is tested before bytes[i + 1] is read, so a CR at the end is a dot too.
        if (byte == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is cleared before reuse.
            line.clear();
            ++i;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            line.push_back(static_cast<char>(byte));
        } else {
            line.push_back('.');
        }
    }
    // Pushed even when empty: "A" CR LF gives "A" and "".
    lines.push_back(std::move(line));
    return lines;
}

std::uint32_t cyclesExecutedCount(const Processor& processor) {
    // Saturates instead of wrapping: 4294967296 cycles show as 4294967295, where a plain cast
    // would show 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(processor.cyclesSinceLoad(), 0xFFFFFFFFu));
}

std::string assemblyListing(const std::uint32_t* words, std::int32_t count) {
    std::string text = "\r\n\r\n";
    if (words == nullptr || count <= 0) {
        return text;
    }
    // 34 is CR LF plus 32 digits, so two words give 4 + 68 = 72 characters. The guard above keeps
    // a negative count from reaching this cast.
    text.reserve(text.size() + 34 * static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
        text += "\r\n";
        text += binaryWord(words[k]);
    }
    return text;
}

}  // namespace velatrix
