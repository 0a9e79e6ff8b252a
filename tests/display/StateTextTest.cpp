/*
 * Checks the text of the machine-state windows by putting known values into a machine, asking for
 * the lines and comparing them one by one. The tests write register storage, component output
 * slots and memory bytes directly, so most need no running program to have something to show. Two
 * deliveries are used: a recorder that keeps the sequence of calls, and TextWindows, which keeps
 * what the windows end up holding. Refreshing the state and listing a loaded program are separate
 * paths, and tests pin down which lists each one empties and fills. The later tests cover the
 * plain assembly listing and the number formats other than binary.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "display/NumberText.h"
#include "display/StateText.h"
#include "display/TextWindows.h"
#include "datapath/Machine.h"
#include "kernel/Processor.h"

namespace velatrix {
namespace {

// Records every delivery call in order, as one text per call.
class RecordingDelivery final : public WindowDelivery {
public:
    // Gives each list a fixed word for the recorded calls. The switch has no default, so a
    // compiler that checks enum switches can point out a list with no name here; the "?" is
    // reached only by a value outside the cases.
    static std::string name(ToolList list) {
        switch (list) {
            case ToolList::Registers: return "Registers";
            case ToolList::PipelineRegisters: return "PipelineRegisters";
            case ToolList::DataMemoryWords: return "DataMemoryWords";
            case ToolList::EventManager: return "EventManager";
            case ToolList::InstructionMemory: return "InstructionMemory";
        }
        return "?";
    }
    void resetList(ToolList list) override { calls.push_back("reset " + name(list)); }
    // The view is copied into a string because the recorder outlives the call, while the text
    // behind the view need not.
    void addLine(ToolList list, std::string_view line) override {
        calls.push_back("add " + name(list) + " " + std::string(line));
    }
    void clearCharFormat() override { calls.push_back("clearChar"); }
    void appendCharFormat(std::string_view bytes) override { calls.push_back("appendChar " + std::string(bytes)); }
    void setCyclesExecuted(std::uint32_t cycles) override { calls.push_back("cycles " + std::to_string(cycles)); }

    // One entry per call in the order of arrival, so comparing the whole vector checks order and
    // number of calls as well as their text.
    std::vector<std::string> calls;
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own newly
// built machine and values written by one cannot reach another.
class StateTextTest : public ::testing::Test {
protected:
    // These casts are unchecked: they hold only while the processor's ids name components of
    // exactly these types.
    RegisterFile& registers() { return static_cast<RegisterFile&>(p->component(p->registerFileId)); }
    Memory& dataMemory() { return static_cast<Memory&>(p->component(p->dataMemoryId)); }
    Memory& instructionMemory() { return static_cast<Memory&>(p->component(p->instructionMemoryId)); }
    // Writes the published output itself, with no evaluation or clock edge, so the window shows
    // the value at once. A later run may overwrite it, so set slots after running.
    void setSlot(std::int32_t id, int slot, std::int32_t value) {
        p->component(id).outputs[static_cast<std::size_t>(slot)] = value;
    }

    std::unique_ptr<Processor> p = buildProcessor(standardMachine());
};

TEST_F(StateTextTest, RegistersWindowHasHeadingBlankAndRegistersZeroToThirtyOne) {
    registers().storage[1] = 5;
    registers().storage[17] = -2;
    registers().storage[31] = 0x40000000;
    registers().storage[32] = 99;  // beyond the 32 shown registers

    const std::vector<std::string> lines = registersLines(*p);
    // A heading, a blank line and 32 registers make 34 lines, so register n stands at index 2 + n.
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "Registers :");
    EXPECT_EQ(lines[1], "  ");
    EXPECT_EQ(lines[2], std::string(32, '0'));
    // 5 is binary 101, padded on the left with 29 zeros to 32 digits.
    EXPECT_EQ(lines[3], std::string(29, '0') + "101");
    // -2 in two's complement is 31 ones and a final zero.
    EXPECT_EQ(lines[2 + 17], std::string(31, '1') + "0");
    EXPECT_EQ(lines[2 + 31], "01" + std::string(30, '0'));
    for (const std::string& line : lines) {
        EXPECT_NE(line, binaryWord(99)) << "register 32 must not be listed";
    }
}

// The window's 40 lines: label (or whole text) and the (register id, slot)
// whose value follows the label.
struct ExpectedPipelineLine {
    const char* text;
    // A pointer to member names the id field without needing a machine, so the table can be a
    // constant; the id is looked up later with p.get()->*id.
    std::int32_t Processor::*id;  // nullptr: the line is the text alone
    int slot;
};

// Written out by hand rather than taken from pipelineRegisterLayout(), so a changed label or order
// shows up as a difference. Labels must match to the character: "sethi imm" and "Sethi imm" differ
// in case, and "Memdataout: " has no space before its colon. The size is fixed, so dropping a row
// would still compile and leave a null text at the end.
const ExpectedPipelineLine kExpectedPipeline[40] = {
    {"PC : ", &Processor::pcId, 0},
    {"  ", nullptr, 0},
    {"  ", nullptr, 0},
    {"PipeLine Register 1 :", nullptr, 0},
    {"  ", nullptr, 0},
    {"PC + 4 : ", &Processor::ifidId, 0},
    {"Instruction : ", &Processor::ifidId, 1},
    {"  ", nullptr, 0},
    {"PipeLine Register 2 :", nullptr, 0},
    {"  ", nullptr, 0},
    {"WBc : ", &Processor::idexId, 0},
    {"MEMc : ", &Processor::idexId, 1},
    {"EXc : ", &Processor::idexId, 2},
    {"PC + 4 : ", &Processor::idexId, 3},
    {"rs1,d : ", &Processor::idexId, 4},
    {"rs2,d : ", &Processor::idexId, 5},
    {"CWP : ", &Processor::idexId, 6},
    {"rs1,n : ", &Processor::idexId, 7},
    {"rs2,n : ", &Processor::idexId, 8},
    {"rd,n : ", &Processor::idexId, 9},
    {"imm field : ", &Processor::idexId, 10},
    {"sethi imm : ", &Processor::idexId, 11},
    {"  ", nullptr, 0},
    {"PipeLine Register 3 :", nullptr, 0},
    {"  ", nullptr, 0},
    {"WBc : ", &Processor::exmemId, 0},
    {"MEMc : ", &Processor::exmemId, 1},
    {"ALU out : ", &Processor::exmemId, 2},
    {"MemDataIn : ", &Processor::exmemId, 3},
    {"CWP : ", &Processor::exmemId, 4},
    {"rd,n : ", &Processor::exmemId, 5},
    {"Sethi imm : ", &Processor::exmemId, 6},
    {"  ", nullptr, 0},
    {"PipeLine Register 4 :", nullptr, 0},
    {"  ", nullptr, 0},
    {"WBc : ", &Processor::memwbId, 0},
    {"Memdataout: ", &Processor::memwbId, 1},
    {"ALUsrc2 : ", &Processor::memwbId, 2},
    {"CWP : ", &Processor::memwbId, 3},
    {"rd,n : ", &Processor::memwbId, 4},
};

TEST_F(StateTextTest, PipelineWindowListsTheFortyLabelledLinesInOrder) {
    // A distinct value in every listed slot (id * 100 + slot; negative for
    // odd slots so the two's-complement form shows too), and a marker in an
    // unlisted slot of each register.
    for (const ExpectedPipelineLine& e : kExpectedPipeline) {
        if (e.id != nullptr) {
            const std::int32_t id = p.get()->*e.id;
            // For example, id 3 slot 1 gives -301 and id 3 slot 2 gives 302. Slots stay below 100,
            // so no two registers share a value, and a line that reads the wrong slot cannot match
            // by chance.
            const std::int32_t value = (id * 100 + e.slot) * (e.slot % 2 == 0 ? 1 : -1);
            setSlot(id, e.slot, value);
        }
    }
    setSlot(p->ifidId, 2, 0x7777);
    setSlot(p->memwbId, 14, 0x7777);

    const std::vector<std::string> lines = pipelineRegistersLines(*p);
    ASSERT_EQ(lines.size(), 40u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ExpectedPipelineLine& e = kExpectedPipeline[i];
        SCOPED_TRACE("line " + std::to_string(i + 1));
        std::string expected = e.text;
        if (e.id != nullptr) {
            const std::int32_t id = p.get()->*e.id;
            expected += binaryWord(static_cast<std::uint32_t>(p->component(id).out(e.slot)));
        }
        EXPECT_EQ(lines[i], expected);
        // The marker sits in slots that have no line, so finding it anywhere would mean an
        // unlisted slot was printed.
        EXPECT_EQ(lines[i].find(binaryWord(0x7777)), std::string::npos);
    }
    // Spot checks with literal text: the PC line is first, and a negative
    // slot shows a leading 1.
    EXPECT_EQ(lines[0], "PC : " + std::string(32, '0'));
    EXPECT_EQ(lines[6], "Instruction : " + binaryWord(static_cast<std::uint32_t>(-(p->ifidId * 100 + 1))));
    // "Instruction : " is 14 characters long, so index 14 is the first binary digit, the sign bit.
    EXPECT_EQ(lines[6].substr(14, 1), "1");
}

TEST_F(StateTextTest, PipelineLayoutNamesTheComponentsItReads) {
    const auto layout = pipelineRegisterLayout();
    ASSERT_EQ(layout.size(), 5u);
    std::size_t labelled = 0;
    for (const PipelineRegisterLayout& reg : layout) {
        SCOPED_TRACE(std::string(reg.name));
        // Ties each layout entry to the machine: the id field it points at must lead to a
        // component of the same name.
        EXPECT_EQ(p->component(p.get()->*reg.id).name, reg.name);
        labelled += reg.slots.size();
    }
    // The PC and the four pipeline registers give 27 value lines; the other 13 of the window's 40
    // are headings and blanks.
    EXPECT_EQ(labelled, 1u + 2u + 12u + 7u + 5u);
}

TEST_F(StateTextTest, WordListIsBigEndianAndCharFormatSkipsZeroBytes) {
    const std::array<std::uint8_t, 4> bytes{0x41, 0x42, 0x00, 0x43};
    // No instructions are loaded: a null pointer goes with a count of 0, and only the four data
    // bytes are given.
    loadProgram(*p, nullptr, 0, bytes.data(), 4);

    const std::vector<std::string> words = dataWordLines(*p);
    ASSERT_EQ(words.size(), 100u);
    // The byte at the lowest address is the most significant, so 41 42 00 43 reads as 0x41420043.
    // The character text drops the zero and closes the gap, giving "ABC".
    EXPECT_EQ(words[0], binaryWord(0x41420043u));
    EXPECT_EQ(words[1], std::string(32, '0'));
    EXPECT_EQ(charFormatBytes(*p), "ABC");
}

TEST_F(StateTextTest, WordListCoversBytesZeroToThreeNinetyNineOnly) {
    Memory& memory = dataMemory();
    // Bytes 396 to 399 form word 99, the last one shown; setting its first and last byte checks
    // both ends of the range and the byte order.
    memory.storage[396] = 0x80;
    memory.storage[399] = 0x01;
    memory.storage[400] = 0x7f;  // the 101st word: not shown
    const std::vector<std::string> words = dataWordLines(*p);
    ASSERT_EQ(words.size(), 100u);
    EXPECT_EQ(words[99], binaryWord(0x80000001u));
}

TEST_F(StateTextTest, CharFormatKeepsEveryNonZeroByteUnchanged) {
    Memory& memory = dataMemory();
    // Line ends, a tab, a control byte and 0xff must all come through as they are; only zero bytes
    // are left out.
    const std::string text = "Hi\r\n\t\x01\xff";
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The seven bytes land on addresses 10, 12 and so on up to 22.
        memory.storage[10 + 2 * i] = static_cast<std::uint8_t>(text[i]);  // zero bytes between them
    }
    memory.storage[399] = 'Z';
    memory.storage[400] = 'Q';  // past the 400 bytes shown
    EXPECT_EQ(charFormatBytes(*p), text + "Z");
}

// "No of Cycles Executed" is the machine's own count of clock edges since the
// load: the same as time / period while the period never changed, and still
// the number of cycles run after it changed (not (15 + 10) / 10 = 2).
TEST_F(StateTextTest, CyclesExecutedIsTheMachinesOwnCount) {
    TextWindows windows;
    refreshStateWindows(*p, windows);
    EXPECT_EQ(windows.cyclesExecuted(), 0u);
    p->run(3, 0);
    refreshStateWindows(*p, windows);
    EXPECT_EQ(windows.cyclesExecuted(), 3u);
    EXPECT_EQ(windows.cyclesExecuted(), p->cyclesExecuted());
    p->runNanoseconds(2, 0);  // part-way through cycle 4: 3 cycles done
    refreshStateWindows(*p, windows);
    EXPECT_EQ(windows.cyclesExecuted(), 3u);
    // Finishes the cycle left part-way, which makes four. The period is changed only then, on a
    // cycle boundary, and the next run adds the fifth.
    p->runNanoseconds(3, 0);
    p->nsPerCycle = 10;
    p->run(1, 0);
    refreshStateWindows(*p, windows);
    EXPECT_EQ(windows.cyclesExecuted(), 5u);
    // Four cycles of 5 ns and one of 10 ns take 30 ns, and 30 / 10 would give 3.
    EXPECT_NE(p->cyclesExecuted(), 5u);  // time / period is not
}

TEST_F(StateTextTest, RefreshDeliversStepsOneToEightInOrder) {
    registers().storage[2] = 7;
    setSlot(p->pcId, 0, 8);
    dataMemory().storage[3] = 'x';
    p->run(3, 0);
    // Set again because the three cycles may have changed the register and the PC; the run is
    // there to give a cycle count other than zero.
    registers().storage[2] = 7;
    setSlot(p->pcId, 0, 8);

    RecordingDelivery recorder;
    refreshStateWindows(*p, recorder);

    // All the emptying and the cycle count come before any line is added. The added lines come
    // from the same functions the windows use, so this comparison is about delivery and order; the
    // literal checks at the end guard the content.
    std::vector<std::string> expected = {
        "reset Registers", "reset PipelineRegisters", "reset DataMemoryWords", "clearChar",
        "reset EventManager", "cycles 3",
    };
    for (const std::string& line : registersLines(*p)) expected.push_back("add Registers " + line);
    for (const std::string& line : pipelineRegistersLines(*p)) expected.push_back("add PipelineRegisters " + line);
    for (const std::string& line : dataWordLines(*p)) expected.push_back("add DataMemoryWords " + line);
    expected.push_back("appendChar x");
    EXPECT_EQ(recorder.calls, expected);
    EXPECT_EQ(recorder.calls.size(), 6u + 34u + 40u + 100u + 1u);
    // Six opening calls, then the heading and blank line, then registers 0 and 1 put register 2 at
    // index 10.
    EXPECT_EQ(recorder.calls[6 + 2 + 2], "add Registers " + binaryWord(7));
    EXPECT_EQ(recorder.calls[6 + 34], "add PipelineRegisters PC : " + binaryWord(8));
}

TEST_F(StateTextTest, RefreshEmptiesTheEventManagerAndLeavesInstructionMemoryAlone) {
    TextWindows windows;
    // Old content goes in first, so that a list left alone can be told from one that was emptied.
    windows.addLine(ToolList::EventManager, "ALU ,7");
    windows.addLine(ToolList::InstructionMemory, "kept");
    windows.appendCharFormat("old text");
    refreshStateWindows(*p, windows);
    EXPECT_TRUE(windows.lines(ToolList::EventManager).empty());
    // A refresh follows the machine's state, while this list changes only when a program is
    // listed, so its old line must survive.
    EXPECT_EQ(windows.lines(ToolList::InstructionMemory), std::vector<std::string>{"kept"});
    EXPECT_EQ(windows.charFormat(), "");
    EXPECT_EQ(windows.lines(ToolList::Registers).size(), 34u);
    EXPECT_EQ(windows.lines(ToolList::PipelineRegisters).size(), 40u);
    EXPECT_EQ(windows.lines(ToolList::DataMemoryWords).size(), 100u);
}

TEST_F(StateTextTest, InstructionMemoryLinesReadTheStorageBigEndian) {
    const std::array<std::uint32_t, 3> words{0x01020304u, 0x86004002u, 0xFFFFFFFEu};
    loadProgram(*p, words.data(), 3, nullptr, 0);
    // Byte 8 is the top byte of the third word, so 0xFFFFFFFE in the image becomes 0x7FFFFFFE in
    // the listing.
    instructionMemory().storage[8] = 0x7F;  // the listing reads the memory, not the image

    const std::vector<std::string> lines = instructionMemoryLines(*p, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], binaryWord(0x01020304u));
    EXPECT_EQ(lines[1], "10000110000000000100000000000010");
    EXPECT_EQ(lines[2], binaryWord(0x7FFFFFFEu));
}

TEST_F(StateTextTest, InstructionMemoryListingIsCappedAtTwentyFiveHundredWords) {
    // Byte 9999 is the lowest byte of word 2499, the last one listed at the cap, so a final line
    // of 5 shows that the listing ends at exactly that word.
    instructionMemory().storage[9999] = 0x05;
    struct Case {
        std::int32_t count;
        std::size_t lines;
    };
    // Zero and negative counts give an empty list, 2500 is the last count taken in full, and
    // larger ones are cut to 2500.
    for (const Case c : {Case{0, 0}, Case{-4, 0}, Case{2500, 2500}, Case{2501, 2500}, Case{16000, 2500}}) {
        SCOPED_TRACE(c.count);
        const std::vector<std::string> lines = instructionMemoryLines(*p, c.count);
        ASSERT_EQ(lines.size(), c.lines);
        // back() on an empty vector is undefined, and two of the cases have no lines.
        if (!lines.empty()) {
            EXPECT_EQ(lines.back(), binaryWord(5));
        }
    }
}

TEST_F(StateTextTest, ListLoadedProgramResetsFiveListsThenAddsTheWords) {
    const std::array<std::uint32_t, 2> words{5u, 0x80000000u};
    loadProgram(*p, words.data(), 2, nullptr, 0);
    RecordingDelivery recorder;
    listLoadedProgram(*p, 2, recorder);
    const std::vector<std::string> expected = {
        "reset Registers",
        "reset PipelineRegisters",
        "reset DataMemoryWords",
        "reset EventManager",
        "reset InstructionMemory",
        "add InstructionMemory " + std::string(29, '0') + "101",
        "add InstructionMemory 1" + std::string(31, '0'),
    };
    // An exact match also shows what is not called: listing a program neither clears the character
    // text nor sets the cycle count.
    EXPECT_EQ(recorder.calls, expected);
}

TEST_F(StateTextTest, SecondLoadListingReplacesTheFirst) {
    TextWindows windows;
    const std::array<std::uint32_t, 3> first{1u, 2u, 3u};
    loadProgram(*p, first.data(), 3, nullptr, 0);
    listLoadedProgram(*p, 3, windows);
    // Shorter than the first program, so words 2 and 3 would still show if the listing were added
    // to the old one or only overwrote its start.
    const std::array<std::uint32_t, 1> second{9u};
    loadProgram(*p, second.data(), 1, nullptr, 0);
    listLoadedProgram(*p, 1, windows);
    EXPECT_EQ(windows.lines(ToolList::InstructionMemory), std::vector<std::string>{binaryWord(9)});
}

TEST(AssemblyListing, TwoLineEndsThenOneLinePerWord) {
    EXPECT_EQ(assemblyListing(nullptr, 0), "\r\n\r\n");
    const std::array<std::uint32_t, 2> words{5u, 0x80000001u};
    // A negative count is treated like 0, even with a valid pointer.
    EXPECT_EQ(assemblyListing(words.data(), -1), "\r\n\r\n");
    EXPECT_EQ(assemblyListing(words.data(), 0), "\r\n\r\n");
    // Each word brings its line end in front of it, so the text starts with three line ends and
    // finishes on a digit.
    EXPECT_EQ(assemblyListing(words.data(), 2),
              "\r\n\r\n\r\n" + std::string(29, '0') + "101" + "\r\n1" + std::string(30, '0') + "1");
}

TEST(AssemblyListing, AddsFourPlusThirtyFourCharactersPerWord) {
    std::vector<std::uint32_t> words(37, 0xDEADBEEFu);
    for (std::int32_t n : {1, 2, 37}) {
        SCOPED_TRACE(n);
        const std::string listing = assemblyListing(words.data(), n);
        // Each word adds a two-character line end and 32 digits; 37 words give 4 + 34 * 37 = 1262
        // characters.
        EXPECT_EQ(listing.size(), 4u + 34u * static_cast<std::size_t>(n));
        // 0xDEADBEEF is negative when read as signed, so a minus sign would show that the bits
        // were not printed as they are.
        EXPECT_EQ(listing.find('-'), std::string::npos);
        EXPECT_NE(listing.substr(listing.size() - 32), "\r\n");
    }
}

}  // namespace
}  // namespace velatrix

namespace velatrix {
namespace {

// Every line of every window keeps its place; the value is the last token.
TEST_F(StateTextTest, NumberFormatsKeepTheLinesAndEndEachWithItsValue) {
    registers().storage[5] = -13;
    dataMemory().writeWord(8, 12);
    setSlot(p->pcId, 0, 28);
    // The binary lines are the yardstick for the other formats, so they are taken from the same
    // state after all three values are set.
    const std::vector<std::string> binRegs = registersLines(*p);
    const std::vector<std::string> binPipe = pipelineRegistersLines(*p);
    const std::vector<std::string> binWords = dataWordLines(*p);
    for (NumberFormat f : {NumberFormat::Hexadecimal, NumberFormat::Signed, NumberFormat::Unsigned}) {
        const std::vector<std::string> regs = registersLines(*p, f);
        const std::vector<std::string> pipe = pipelineRegistersLines(*p, f);
        const std::vector<std::string> words = dataWordLines(*p, f);
        ASSERT_EQ(regs.size(), binRegs.size());
        ASSERT_EQ(pipe.size(), binPipe.size());
        ASSERT_EQ(words.size(), binWords.size());
        EXPECT_EQ(regs[0], binRegs[0]);
        // Outside binary the register lines carry a name and the memory lines a byte address,
        // right-aligned to four columns; the binary lines have the digits alone.
        EXPECT_EQ(regs[2 + 5], "%r5  " + formatWord(static_cast<std::uint32_t>(-13), f));
        EXPECT_EQ(words[2], "   8: " + formatWord(12, f));
        EXPECT_EQ(words[99], " 396: " + formatWord(0, f));
        EXPECT_EQ(pipe[0], "PC : " + formatWord(28, f));
        for (std::size_t i = 0; i < pipe.size(); ++i) {
            // Headings and blank lines are the same; value lines keep their label.
            const std::size_t cut = binPipe[i].size() >= 32 ? binPipe[i].size() - 32 : binPipe[i].size();
            // "PC : " with 32 digits is 37 characters, so cut is 5 and only the label is compared.
            // A heading such as "PipeLine Register 1 :" is shorter than 32, so its whole text is
            // compared.
            EXPECT_EQ(pipe[i].substr(0, cut), binPipe[i].substr(0, cut));
        }
    }
    // One line in literal text, since the checks in the loop build their expected values with
    // formatWord itself.
    EXPECT_EQ(registersLines(*p, NumberFormat::Signed)[2 + 5], "%r5  -13");
}

}  // namespace
}  // namespace velatrix
