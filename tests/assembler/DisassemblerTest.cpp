// The disassembler: single words against the encoder, and whole programs
// through assemble -> disassemble -> assemble.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AssemblerTestSupport.h"
#include "assembler/Disassembler.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;

// The 52 mnemonics by operand form, written out here rather than taken
// from the encoder's table, so that a mnemonic missing there shows.
const std::vector<std::string_view> kFormat3 = {
    "ldsb",  "ldsh",   "ld",   "ldub",   "lduh",  "ldd",    "stb",    "sth",    "st",     "std",
    "swap",  "add",    "and",  "andn",   "or",    "orn",    "udiv",   "umul",   "smul",   "sdiv",
    "sub",   "xor",    "xnor", "sll",    "srl",   "sra",    "addcc",  "andcc",  "andncc", "orcc",
    "orncc", "udivcc", "umulcc", "smulcc", "sdivcc", "subcc", "xorcc", "xnorcc", "save",   "restore"};
// The mnemonics whose one operand is a label. With the 40 above and sethi, call and jmpl they make
// up the 52.
const std::vector<std::string_view> kBranches = {"ba", "bne", "be", "ble", "bcc", "bcs", "bneg", "bvc", "bvs"};

// Eight upper-case digits with leading zeros; the ninth character of the buffer is the terminating
// zero.
std::string Hex(std::uint32_t word) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

// Checks the disassembler against the encoder in both directions: a word that is an instruction
// must encode back from its text, and a word that is not must be out of reach for the lines the
// encoder accepts.
class DisassembleWordTest : public AssemblerTest {
protected:
    // Encodes `line` at `address` with the given labels defined; the word,
    // or nothing when the line does not encode.
    std::optional<std::uint32_t> encode(const std::string& line, std::int32_t address,
                                        std::initializer_list<std::pair<std::string_view, std::int32_t>> labels) {
        // This replaces the label table, so labels from an earlier call cannot resolve a name in
        // this one.
        defineLabels(labels);
        std::uint32_t word = 0;
        // EncodeInstruction reports success with 0 and hands the word back through its last
        // argument.
        if (assembler->EncodeInstruction(line, address, word) != 0) {
            return std::nullopt;
        }
        return word;
    }

    // Disassembles `word` and encodes the text again, with the target's
    // label defined where it points.
    void expectComesBack(std::uint32_t word, std::int32_t address) {
        const DisassembledWord d = disassembleWord(word, address);
        SCOPED_TRACE(Hex(word) + " at " + std::to_string(address) + ": " + std::string(d.text()));
        ASSERT_TRUE(d.isInstruction());
        // The text names a target as L and its address, so a label of that name at that address is
        // what the encoder needs to find the same displacement.
        const std::string target = d.target ? "L" + std::to_string(*d.target) : "";
        const auto again = encode(std::string(d.text()), address, {{target, d.target.value_or(0)}});
        // ASSERT returns from this helper only, not from the calling test. It keeps the empty
        // optional from being read below.
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(Hex(*again), Hex(word));
    }

    // Every line any mnemonic could write to give `word` at `address`: the
    // word's own fields in each operand form. A word none of them encodes
    // is one that no instruction line produces.
    bool someLineEncodes(std::uint32_t word, std::int32_t address) {
        // Takes `width` bits starting at bit `lo`. The width must stay below 32, or the shift that
        // builds the mask is undefined.
        const auto field = [word](unsigned lo, unsigned width) { return (word >> lo) & ((1u << width) - 1u); };
        const auto reg = [](std::uint32_t n) { return "%r" + std::to_string(n); };
        const std::string rs1 = reg(field(14, 5)), rs2 = reg(field(0, 5)), rd = reg(field(25, 5));
        // Sign extension: the left shift brings bit 12 to the sign position and the right shift
        // copies it down, so 0x1FFF gives -1 and 0x1000 gives -4096. The next line does the same
        // for 22 bits.
        const std::int32_t simm13 = static_cast<std::int32_t>(field(0, 13) << 19) >> 19;
        const std::int32_t disp22 = static_cast<std::int32_t>(field(0, 22) << 10) >> 10;
        // A displacement counts words from the instruction after the branch. For 0x12BFFFFC at
        // address 12 it is -4, and 12 + 4 - 16 = 0.
        const std::int32_t branchTarget = address + 4 + 4 * disp22;
        // A call holds the absolute word address in its low 30 bits. The shift drops the two top
        // bits and turns words into bytes: 0x40000003 gives 12.
        const auto callTarget = static_cast<std::int32_t>(word << 2);

        std::vector<std::string> lines;
        // Both operand forms are tried for each mnemonic, whatever the word's own form bit says,
        // so a wrong reading of that bit by the disassembler cannot hide a match.
        for (const std::string_view m : kFormat3) {
            lines.push_back(std::string(m) + " " + rs1 + ", " + rs2 + ", " + rd);
            lines.push_back(std::string(m) + " " + rs1 + ", " + std::to_string(simm13) + ", " + rd);
        }
        for (const std::string_view m : kBranches) {
            lines.push_back(std::string(m) + " T");
        }
        lines.push_back("call C");
        lines.push_back("sethi " + std::to_string(field(0, 22)) + ", " + rd);
        lines.push_back("jmpl " + rs1 + ", " + rd);
        for (const std::string& line : lines) {
            // T and C stand where this word would branch or call to. A line that does not encode
            // gives an empty optional, which never equals the word.
            if (encode(line, address, {{"T", branchTarget}, {"C", callTarget}}) == word) {
                // The failure is raised here because only here is the offending line known; the
                // callers see just a bool.
                ADD_FAILURE() << Hex(word) << " is written as " << line;
                return true;
            }
        }
        return false;
    }
};

TEST_F(DisassembleWordTest, ReferenceExamplesComeBackAsTheirLines) {
    struct Case {
        std::uint32_t word;
        std::int32_t address;
        std::string_view text;
        std::optional<std::int32_t> target;
    };
    // The last column is the branch or call target, empty for other instructions. In 0x86007FFF
    // bit 13 selects the immediate form and the low 13 bits are all ones, hence -1.
    const Case cases[] = {
        {0x86004002u, 0, "add %r1, %r2, %r3", {}},
        {0x86007FFFu, 0, "add %r1, -1, %r3", {}},
        {0x8E214006u, 0, "sub %r5, %r6, %r7", {}},
        {0x80A06005u, 0, "subcc %r1, 5, %r0", {}},
        {0xC4406008u, 0, "ld %r1, 8, %r2", {}},
        {0xC4206008u, 0, "st %r1, 8, %r2", {}},
        {0x81C7C000u, 0, "jmpl %r31, %r0", {}},
        {0x03000004u, 0, "sethi 4, %r1", {}},
        {0x10800001u, 0, "ba L8", 8},
        {0x12BFFFFCu, 12, "bne L0", 0},
        {0x40000003u, 0, "call L12", 12},
        {0x40000003u, 400, "call L12", 12},  // absolute: the same wherever the call stands
        {0x030003E8u, 0, "sethi 1000, %r1", {}},
        {0x3F3FFFFFu, 0, "sethi 4194303, %r31", {}},
        {0xBC07F000u, 0, "add %r31, -4096, %r30", {}},
        {0xBC07EFFFu, 0, "add %r31, 4095, %r30", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DisassembledWord d = disassembleWord(c.word, c.address);
        EXPECT_EQ(d.text(), c.text);
        // The text-only function and transferTarget must agree with the fields of
        // DisassembledWord, so a change to one of the three shows here.
        EXPECT_EQ(disassemble(c.word, c.address), c.text);
        EXPECT_EQ(d.target, c.target);
        EXPECT_EQ(transferTarget(c.word, c.address), c.target);
        EXPECT_EQ(d.mnemonic, c.text.substr(0, c.text.find(' ')));
        EXPECT_TRUE(d.note.empty());
        expectComesBack(c.word, c.address);
    }
}

TEST_F(DisassembleWordTest, EveryMnemonicComesBackInBothOperandForms) {
    std::set<std::string_view> names(kFormat3.begin(), kFormat3.end());
    names.insert(kBranches.begin(), kBranches.end());
    names.insert({"sethi", "call", "jmpl"});
    // The set drops duplicates, so a mnemonic listed twice, or left out of the lists above, makes
    // the count differ from 52.
    ASSERT_EQ(names.size(), 52u);

    struct Line {
        std::string text;
        std::int32_t address;
    };
    std::vector<Line> lines;
    for (const std::string_view m : kFormat3) {
        // The register form, then both ends of the 13-bit signed immediate. These lines are
        // already in canonical spelling, so the text must come back unchanged.
        lines.push_back({std::string(m) + " %r1, %r2, %r3", 0});
        lines.push_back({std::string(m) + " %r31, -4096, %r30", 0});
        lines.push_back({std::string(m) + " %r0, 4095, %r17", 0});
    }
    for (const std::string_view m : kBranches) {
        // From address 40 the displacement is counted from 44: L100 gives (100 - 44) / 4 = 14 and
        // L0 gives -11.
        lines.push_back({std::string(m) + " L100", 40});  // forward
        lines.push_back({std::string(m) + " L0", 40});    // backward
        lines.push_back({std::string(m) + " L44", 40});   // the next but one: displacement 0
    }
    lines.push_back({"call L100", 40});
    lines.push_back({"call L0", 40});
    lines.push_back({"sethi 0, %r1", 0});
    lines.push_back({"sethi 4194303, %r31", 0});
    lines.push_back({"jmpl %r15, %r0", 0});
    lines.push_back({"jmpl %r0, %r31", 0});

    for (const Line& line : lines) {
        SCOPED_TRACE(line.text);
        const auto word = encode(line.text, line.address, {{"L100", 100}, {"L0", 0}, {"L44", 44}});
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(disassemble(*word, line.address), line.text);
    }
}

// Spellings that encode to the same word come back in one canonical form.
TEST_F(DisassembleWordTest, OtherSpellingsComeBackCanonical) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"add %r33, %r34, %r35", "add %r1, %r2, %r3"},   // register numbers keep 5 bits
        {"add %r01,, %r3", "add %r1, 0, %r3"},           // empty middle operand: immediate 0
        {"add %r1, 8192, %r2", "add %r1, 0, %r2"},       // simm13 keeps 13 bits
        {"add %r1, 4096, %r2", "add %r1, -4096, %r2"},
        {"sethi 4194304, %r1", "sethi 0, %r1"},          // imm22 keeps 22 bits
        {"sethi -1, %r1", "sethi 4194303, %r1"},
        {"ld %r1, 0x10, %r2", "ld %r1, 0, %r2"},         // the number stops at the x
        {"add %r1, %r2, %r3, %r4", "add %r1, %r2, %r3"},  // extra operands are ignored
    };
    for (const auto& [line, canonical] : cases) {
        SCOPED_TRACE(line);
        const auto word = encode(line, 0, {});
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(disassemble(*word, 0), canonical);
    }
}

// First come targets that exist only because a name was not defined, then negative targets, then
// words that must be shown as .word with a reason.
TEST_F(DisassembleWordTest, OddWords) {
    // A call or branch to an undefined label goes to address 0.
    const auto call = encode("call nowhere", 200, {});
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(Hex(*call), "40000000");
    EXPECT_EQ(disassemble(*call, 200), "call L0");
    // At address 0 the displacement to address 0 is (0 - 4) / 4 = -1, stored as 22 one bits. That
    // is why this word looks unlike the call, which holds the absolute address 0.
    const auto branch = encode("be nowhere", 0, {});
    ASSERT_TRUE(branch.has_value());
    EXPECT_EQ(Hex(*branch), "02BFFFFF");
    EXPECT_EQ(disassemble(*branch, 0), "be L0");
    EXPECT_EQ(disassemble(*encode("be nowhere", 400, {}), 400), "be L0");

    // Targets the processor can reach but no label of a program can name.
    EXPECT_EQ(disassemble(0x10BFFFFEu, 0), "ba L-4");
    EXPECT_EQ(disassemble(0x7FFFFFFFu, 0), "call L-4");
    EXPECT_EQ(transferTarget(0x7FFFFFFFu, 0), -4);
    // This can work for -4 because defineLabels writes addresses straight into the table, where an
    // assembled program could not put a negative one.
    expectComesBack(0x10BFFFFEu, 0);
    expectComesBack(0x7FFFFFFFu, 0);

    struct Case {
        std::uint32_t word;
        std::string_view text;
    };
    // The value after .word is the word read as a signed number, so 0xFFFFFFFF is -1. For
    // 0x01C00000 the op2 field, bits 24 to 22, is 7, so the word is neither a branch nor a sethi.
    // In 0x86004022 bit 5 is the one that must be 0.
    const Case notInstructions[] = {
        {0x00000000u, ".word 0  # not an instruction: op2 is neither 2 (branch) nor 4 (sethi)"},
        {0x01C00000u, ".word 29360128  # not an instruction: op2 is neither 2 (branch) nor 4 (sethi)"},
        {0x30800001u, ".word 813694977  # not an instruction: annulled branch (bit 29 set)"},
        {0x00800001u, ".word 8388609  # not an instruction: no branch has this condition"},  // bn
        {0x16800001u, ".word 377487361  # not an instruction: no branch has this condition"},  // bl
        {0xFFFFFFFFu, ".word -1  # not an instruction: no instruction has this op3"},
        {0xC0000000u, ".word -1073741824  # not an instruction: no instruction has this op3"},  // V8 ld
        {0x86284002u, ".word -2044182526  # not an instruction: no instruction has this op3"},  // V8 andn
        {0x81C7E008u, ".word -2117607416  # not an instruction: jmpl with an immediate or rs2"},
        {0x81C7C001u, ".word -2117615615  # not an instruction: jmpl with an immediate or rs2"},
        {0x86004022u, ".word -2046803934  # not an instruction: bits 12-5 are not 0 in the register form"},
    };
    for (const Case& c : notInstructions) {
        SCOPED_TRACE(Hex(c.word));
        EXPECT_EQ(disassemble(c.word, 0), c.text);
        const DisassembledWord d = disassembleWord(c.word, 0);
        EXPECT_FALSE(d.isInstruction());
        EXPECT_FALSE(d.target.has_value());
        EXPECT_FALSE(transferTarget(c.word, 0).has_value());
        // The encoder has to confirm the verdict: had a line produced this word, the note would be
        // wrong.
        EXPECT_FALSE(someLineEncodes(c.word, 0));
    }
    // An add and a sethi are instructions but transfer no control, so they have no target either.
    EXPECT_FALSE(transferTarget(0x86004002u, 0).has_value());
    EXPECT_FALSE(transferTarget(0x03000004u, 0).has_value());
}

// Any 32-bit word: either its text encodes back to it, or no line of any
// mnemonic encodes to it.
// With the label table of the source the program came from, branch and call
// targets read as that source wrote them; an address no code label names
// stays L<address>, and without the table every word reads as before.
TEST_F(DisassembleWordTest, TargetsTakeTheSourcesLabelNames) {
    ASSERT_EQ(assemble(testing_support::Lines({
                  ".data",
                  "far:    .word 7",          // data address 0: names no code
                  ".org",
                  "        add %r0, 3, %r1",  // 0
                  "loop:   subcc %r1, 1, %r1",
                  "        bne loop",         // 8
                  "        call sub",
                  "        ba far",           // 16: to address 0, which has no code label
                  "        call nowhere",     // an undefined label: address 0
                  "sub:",
                  "again:  jmpl %r15, %r0",   // 24, two labels: the first names it
                  "        ba again",
                  "        ba end",           // 32: to just after the code
                  "        add %r0, %r0, %r0",
                  "end:",
              })),
              0);
    // Taken from the assembler once the source is assembled, as the label table is filled by then.
    // The name at 0 is empty because `far`, the only label with that address, belongs to the data.
    const CodeLabels labels = CodeLabels::of(*assembler);
    EXPECT_EQ(labels.nameAt(4), "loop");
    EXPECT_EQ(labels.nameAt(0), "");
    struct Case {
        std::int32_t address;
        std::string_view withLabels, bare;
    };
    // The source line at 28 says `again`, but two labels share address 24 and the first one
    // defined wins, so it reads `sub`. `end` is 40, one word past the last instruction, and still
    // gets its name.
    for (const Case& c : std::initializer_list<Case>{
             {0, "add %r0, 3, %r1", "add %r0, 3, %r1"},
             {8, "bne loop", "bne L4"},
             {12, "call sub", "call L24"},
             {16, "ba L0", "ba L0"},
             {20, "call L0", "call L0"},
             {24, "jmpl %r15, %r0", "jmpl %r15, %r0"},
             {28, "ba sub", "ba L24"},
             {32, "ba end", "ba L40"},
         }) {
        const std::uint32_t word = assembler->m_code[static_cast<std::size_t>(c.address / 4)];
        EXPECT_EQ(disassemble(word, c.address, labels), c.withLabels) << c.address;
        EXPECT_EQ(disassemble(word, c.address), c.bare) << c.address;
        // An empty table must behave exactly like the call without one.
        EXPECT_EQ(disassemble(word, c.address, CodeLabels{}), c.bare) << c.address;
    }
    // A word that is no instruction keeps its note.
    EXPECT_EQ(disassemble(0u, 0, labels), disassemble(0u, 0));
}

TEST_F(DisassembleWordTest, RandomWordsComeBackOrNoLineEncodesThem) {
    // The seed is fixed, so a failure comes back on the next run with the same standard library.
    std::mt19937 rng(8);
    std::uniform_int_distribution<std::uint32_t> bits;
    int instructions = 0, others = 0;
    for (int n = 0; n < 3000; ++n) {
        std::uint32_t word = bits(rng);
        if (n % 2 == 0) {
            // Clears bits 12 to 5, which must be 0 in the register form. Bit 13 stays random, so
            // immediate forms still occur, then with values from 0 to 31.
            word &= ~0x1FE0u;  // makes register forms of format 3 likely
        }
        // Multiples of 4 from 0 to 64000, the last being the address just after a full code
        // section.
        const auto address = static_cast<std::int32_t>(4 * (bits(rng) % 16001));
        if (disassembleWord(word, address).isInstruction()) {
            ++instructions;
            expectComesBack(word, address);
        } else {
            ++others;
            EXPECT_FALSE(someLineEncodes(word, address)) << Hex(word);
        }
        // One bad word is enough to look into, and someLineEncodes tries over ninety lines for
        // each word it is given.
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    // Without these floors the test could pass while hardly trying one of the two kinds. They are
    // loose because the sequence a distribution draws differs between standard libraries.
    EXPECT_GT(instructions, 1000);
    EXPECT_GT(others, 500);
}

// Whole programs.

using testing_support::Lines;

// Copies the used part only; the array has its full size whatever the program needs.
std::vector<std::uint32_t> CodeOf(const Assembler& a) {
    return {a.m_code.begin(), a.m_code.begin() + a.m_instructionCount};
}

std::vector<std::uint8_t> DataOf(const Assembler& a) {
    return {a.m_data.begin(), a.m_data.begin() + a.m_dataSize};
}

// Works on whole images. An empty answer from imageDifference means that the text assembles to the
// given code and data.
class DisassembleProgramTest : public AssemblerTest {
protected:
    // Assembles `source`, disassembles the image and checks that the text
    // assembles to the same image. Returns the text.
    std::string roundTrip(const std::string& source) {
        EXPECT_EQ(assemble(source), 0) << source;
        const std::vector<std::uint32_t> code = CodeOf(*assembler);
        const std::vector<std::uint8_t> data = DataOf(*assembler);
        const std::string text = disassembleProgram(code, data);
        EXPECT_EQ(imageDifference(text, code, data), "") << source << "\n----\n" << text;
        EXPECT_TRUE(roundTrips(code, data));
        // Code that came from a source consists of words the encoder made, so the disassembler
        // must recognise them all.
        EXPECT_EQ(text.find("not an instruction"), std::string::npos) << text;
        return text;
    }
};

TEST_F(DisassembleProgramTest, LayoutOfDataCodeLabelsAndComments) {
    // Data is not aligned: the text fills bytes 0 to 6 and .word -2 follows at byte 7, so its
    // first FF ends the second word of the listing. With 100 more bytes `far` is 111. The branch
    // at 20 holds (111 - 24) / 4 = 21 whole words and so reaches 24 + 84 = 108.
    const std::string text = roundTrip(Lines({
        ".data",
        "        .ascii \"Hi, you\"",
        "        .word -2",
        "        .space 100",
        "far:",
        ".org",
        "        add %r0, 3, %r1",
        "loop:   subcc %r1, 1, %r1",
        "        bne loop",
        "        ld %r0, 4, %r2",
        "        call sub",
        "        ba far          # a data label, far beyond the code",
        "sub:    jmpl %r15, %r0",
        "        add %r0, %r0, %r0",
    }));
    // The data: three words (the zeros after them left out), then zero
    // bytes up to the branch target, which rounds the data label 111 down
    // to 108.
    EXPECT_EQ(text,
              ".data\n"
              "        .word 1214852128            # 0x0000: 48692C20  \"Hi, \"\n"
              "        .word 2037347839            # 0x0004: 796F75FF\n"
              "        .word -512                  # 0x0008: FFFFFE00\n"
              "        .space 96                   # zero bytes up to a branch target\n"
              "L108:\n"
              ".org\n"
              "        add %r0, 3, %r1             # 0x0000: 82002003\n"
              "L4:     subcc %r1, 1, %r1           # 0x0004: 82A06001\n"
              "        bne L4                      # 0x0008: 12BFFFFE\n"
              "        ld %r0, 4, %r2              # 0x000C: C4402004\n"
              "        call L24                    # 0x0010: 40000006\n"
              "        ba L108                     # 0x0014: 10800015\n"
              "L24:    jmpl %r15, %r0              # 0x0018: 81C3C000\n"
              "        add %r0, %r0, %r0           # 0x001C: 80000000\n");
}

TEST_F(DisassembleProgramTest, LabelsAtTheStartAndJustAfterTheCode) {
    // The undefined name resolves to 0, so the call gets label L0, which the source did not have
    // under that target. `end` is 12, past the last instruction, so L12 needs a line of its own.
    // The .data line is written even when there is no data.
    const std::string text = roundTrip(Lines({
        ".org",
        "top:    call nowhere",   // an undefined label: address 0
        "        ba end",
        "        add %r0, %r0, %r0",
        "end:",
    }));
    EXPECT_EQ(text,
              ".data\n"
              ".org\n"
              "L0:     call L0                     # 0x0000: 40000000\n"
              "        ba L12                      # 0x0004: 10800001\n"
              "        add %r0, %r0, %r0           # 0x0008: 80000000\n"
              "L12:\n");
}

TEST_F(DisassembleProgramTest, DataKeepsItsBytesWithoutTrailingZeros) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::size_t wordLines;
    };
    // A full data section whose last byte is not 0 has no trailing zeros to leave out, so it needs
    // all 8000 words.
    std::vector<std::uint8_t> full(Assembler::kMaxDataBytes, 0);
    full.back() = 7;
    // Only zeros at the end may go: in {0, 0, 0, 0, 5} the leading zero word must be written, or
    // the 5 would move to address 0. A last word that is not full is padded with zeros.
    const Case cases[] = {
        {{}, 0},
        {{0, 0, 0}, 0},
        {{1}, 1},
        {{0, 0, 0, 0, 5}, 2},
        {{9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{255, 255, 255, 255, 128}, 2},
        {full, Assembler::kMaxDataBytes / 4},
    };
    // A single add without a target, so no .space line for a branch target appears among the data.
    const std::vector<std::uint32_t> code = {0x82002003u};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        const std::string text = disassembleProgram(code, c.data);
        std::size_t lines = 0;
        for (std::size_t at = text.find(".word"); at != std::string::npos; at = text.find(".word", at + 1)) {
            ++lines;
        }
        EXPECT_EQ(lines, c.wordLines);
        // The sizes may differ here, as {0, 0, 0} comes back as no data at all. The comparison has
        // to treat zeros at the end as equal to nothing.
        EXPECT_EQ(imageDifference(text, code, c.data), "");
    }
}

TEST_F(DisassembleProgramTest, ImagesNoSourceMakesAreReportedNotHidden) {
    // A word no instruction encodes: its .word line assembles to nothing
    // in the code section, so the words after it move up.
    const std::vector<std::uint32_t> odd = {0x82002003u, 0x00000000u, 0x10BFFFFDu};
    const std::string text = disassembleProgram(odd, {});
    EXPECT_NE(text.find("        .word 0                     # 0x0004: 00000000  not an instruction: op2 is neither "
                        "2 (branch) nor 4 (sethi)\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(imageDifference(text, odd, {}), "2 instruction words instead of 3");
    EXPECT_FALSE(roundTrips(odd, {}));

    // A branch to an address no label can have.
    const std::vector<std::uint32_t> backward = {0x10BFFFFEu, 0x80000000u};
    // The text says `ba L-4`, a label that is defined nowhere and so resolves to 0. The
    // displacement becomes -1 instead of -2, hence the final F in place of E.
    EXPECT_FALSE(roundTrips(backward, {}));
    EXPECT_EQ(imageDifference(disassembleProgram(backward, {}), backward, {}),
              "the word at 0x0000 is 10BFFFFF instead of 10BFFFFE");

    // More instruction words than an image holds.
    const std::vector<std::uint32_t> tooLong(Assembler::kMaxInstructions + 1, 0x80000000u);
    EXPECT_FALSE(roundTrips(tooLong, {}));

    // The remaining checks give imageDifference a text that does not belong to the image, to pin
    // down its messages for surplus code, a line that fails and a wrong data byte.
    EXPECT_EQ(imageDifference(".org\nadd %r0, 1, %r1\n", {}, {}), "1 instruction words instead of 0");
    EXPECT_EQ(imageDifference(".org\nnop\n", {}, {}), "line 2 does not assemble");
    const std::vector<std::uint8_t> data = {1, 2};
    // .word 258 is stored with the high byte first, as 0, 0, 1, 2, so byte 0 already differs from
    // the expected 1.
    EXPECT_EQ(imageDifference(".data\n.word 258\n", {}, data), "the data byte at 0 is 0 instead of 1");
    EXPECT_TRUE(roundTrips({}, data));
}

// Random sources over all mnemonics, operand spellings, code and data
// labels (defined before or after their use, twice, or not at all) and data
// directives, with the code section opened more than once.
class SourceGenerator {
public:
    // The random choices are drawn from this one generator, so adding or moving a single pick
    // changes the rest of the source a seed stands for.
    explicit SourceGenerator(unsigned seed) : m_rng(seed) {}

    std::string generate() {
        m_lines.clear();
        // These counts say which names target() may use. The two lists below hold the labels still
        // to be defined; those left over at the end are the undefined ones.
        m_codeLabels = pick(0, 12);
        m_dataLabels = pick(0, 4);
        std::vector<int> dataLabelsLeft, codeLabelsLeft;
        for (int k = 0; k < m_dataLabels; ++k) dataLabelsLeft.push_back(k);
        for (int k = 0; k < m_codeLabels; ++k) codeLabelsLeft.push_back(k);
        // The order of definition is shuffled so that low-numbered labels do not always come
        // first.
        std::shuffle(dataLabelsLeft.begin(), dataLabelsLeft.end(), m_rng);
        std::shuffle(codeLabelsLeft.begin(), codeLabelsLeft.end(), m_rng);

        for (int section = pick(1, 3); section > 0; --section) {
            m_lines.push_back(".data");
            for (int n = pick(0, 6); n > 0; --n) {
                // A data label leaves its list when it is written, so it is defined at most once.
                // Code labels may return to theirs further down.
                if (!dataLabelsLeft.empty() && pick(0, 2) == 0) {
                    if (pick(0, 2) == 0) {
                        m_lines.push_back(".space " + number(100, 3000));  // beyond the code
                    }
                    m_lines.push_back("d" + std::to_string(dataLabelsLeft.back()) + ":" + (pick(0, 1) ? "" : " "));
                    dataLabelsLeft.pop_back();
                }
                m_lines.push_back(dataDirective());
            }
            m_lines.push_back(pick(0, 1) ? ".org" : ".org 100");
            for (int n = pick(1, 40); n > 0; --n) {
                std::string label;
                if (!codeLabelsLeft.empty() && pick(0, 3) == 0) {
                    label = "a" + std::to_string(codeLabelsLeft.back()) + ":";
                    codeLabelsLeft.pop_back();
                    if (pick(0, 9) == 0) {
                        // m_codeLabels is at least 1 here, since a label was just taken from the
                        // list, so the range is valid. The number drawn may also be one that still
                        // waits, which then stands in the list twice.
                        codeLabelsLeft.push_back(pick(0, m_codeLabels - 1));  // defined twice
                    }
                }
                // Half of the labels get a line of their own. Clearing the string keeps the same
                // label from being written again before the instruction.
                if (!label.empty() && pick(0, 1) == 0) {
                    m_lines.push_back(label);
                    label.clear();
                }
                m_lines.push_back(label + "    " + instruction() + (pick(0, 4) == 0 ? "   # note" : ""));
                if (pick(0, 9) == 0) {
                    m_lines.push_back(pick(0, 1) ? "" : "# a comment");
                }
            }
        }
        // Labels still undefined stay so, or end the code.
        if (!codeLabelsLeft.empty() && pick(0, 1) == 0) {
            m_lines.push_back("a" + std::to_string(codeLabelsLeft.back()) + ":");
        }
        if (pick(0, 3) == 0) {
            // The next line is no valid instruction, so the assembly would fail if reading went on
            // after .end.
            m_lines.push_back(".end");
            m_lines.push_back("    this line is never read");
        }
        std::string text;
        for (const std::string& line : m_lines) {
            text += line + "\r\n";
        }
        return text;
    }

private:
    // Both ends are included, and lo must not exceed hi. Callers that use a count minus 1 as the
    // upper end therefore check first that the count is not 0.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    std::string number(int lo, int hi) { return std::to_string(pick(lo, hi)); }

    std::string reg() {
        // One register in ten is out of range, as in %r40, which encodes as 40 - 32 = 8. The
        // longer prefix below adds a leading zero, as in %r07.
        const int n = pick(0, 9) == 0 ? pick(32, 40) : pick(0, 31);  // 32 and up keep 5 bits
        return (pick(0, 9) == 0 ? "%r0" : "%r") + std::to_string(n);
    }

    std::string middle() {
        switch (pick(0, 9)) {
            case 0: return "";  // immediate 0
            // For example, 9000 keeps 9000 - 8192 = 808 when cut to 13 bits.
            case 1: return number(-9000, 9000);  // cut to 13 bits
            case 2: return pick(0, 1) ? "-4096" : "4095";
            case 3: case 4: case 5: return number(-50, 50);
            default: return reg();
        }
    }

    // One target in ten is never defined and three in ten are data labels, if there are some. The
    // rest are code labels, which may themselves be left undefined by generate().
    std::string target() {
        const int kind = pick(0, 9);
        if (kind == 0) return "nowhere";
        if (kind <= 3 && m_dataLabels > 0) return "d" + number(0, m_dataLabels - 1);
        return m_codeLabels > 0 ? "a" + number(0, m_codeLabels - 1) : "nowhere";
    }

    std::string instruction() {
        // Of a hundred, 70 are three-operand instructions and 15 branches; call, sethi and jmpl
        // get 5 each.
        const int kind = pick(0, 99);
        if (kind < 70) {
            const std::string_view m = kFormat3[static_cast<std::size_t>(pick(0, static_cast<int>(kFormat3.size()) - 1))];
            return std::string(m) + " " + reg() + ", " + middle() + ", " + reg();
        }
        if (kind < 85) {
            const std::string_view b = kBranches[static_cast<std::size_t>(pick(0, static_cast<int>(kBranches.size()) - 1))];
            return std::string(b) + " " + target();
        }
        if (kind < 90) return "call " + target();
        // A quarter of the immediates may lie outside 0 to 4194303, the range of 22 bits, and are
        // cut: -100 becomes 4194204.
        if (kind < 95) return "sethi " + (pick(0, 3) == 0 ? number(-100, 9000000) : number(0, 4194303)) + ", " + reg();
        return "jmpl " + reg() + ", " + reg();
    }

    std::string dataDirective() {
        // The comma, colon and # have a meaning of their own outside quotes and must be plain
        // characters inside them. A double quote is left out because it would end the string.
        static const std::string kCharacters = "abcXYZ019 ,.:#!";
        std::string text;
        for (int n = pick(0, 9); n > 0; --n) {
            text.push_back(kCharacters[static_cast<std::size_t>(pick(0, static_cast<int>(kCharacters.size()) - 1))]);
        }
        switch (pick(0, 5)) {
            case 0: return ".ascii \"" + text + "\"";
            case 1: return ".asciiz \"" + text + "\"";
            // Small odd sizes like these, and strings of odd length, leave the following words
            // unaligned.
            case 2: return ".space " + number(0, 9);
            case 3: return ".word";
            default: {
                // Drawn as unsigned so that the full 32-bit range occurs, negative values
                // included. The remainder keeps the sign, so the small values run from -299 to
                // 299.
                const auto value = static_cast<std::int32_t>(std::uniform_int_distribution<std::uint32_t>()(m_rng));
                return ".word " + std::to_string(pick(0, 1) ? value : value % 300);
            }
        }
    }

    std::mt19937 m_rng;
    std::vector<std::string> m_lines;
    int m_codeLabels = 0;
    int m_dataLabels = 0;
};

TEST_F(DisassembleProgramTest, RandomSourcesAssembleBackToTheSameImage) {
    int dataLabelsOutsideTheCode = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SourceGenerator generator(seed);
        const std::string source = generator.generate();
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string text = roundTrip(source);
        // A line starting with L before .org is a label in the data part, which the listing has
        // only for a branch target beyond the code. If there is no such line, find answers npos,
        // which is not below the position of .org.
        if (text.find("\nL") < text.find(".org")) {
            ++dataLabelsOutsideTheCode;
        }
        // Stops at the first seed that fails, so the output shows one source and its listing
        // rather than hundreds.
        if (HasFailure()) {
            break;
        }
    }
    // The generator does reach the branches to data labels beyond the code.
    EXPECT_GT(dataLabelsOutsideTheCode, 20);
}

}  // namespace
}  // namespace velatrix
