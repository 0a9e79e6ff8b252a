/*
 * Feeds small assembly programs to the assembler and checks the words, data bytes, labels and
 * source line numbers it leaves in its own arrays. Most tests go through the fixture, whose
 * assemble() returns 0 or the failing line counted from 1, while error texts gather in messages.
 * The assembler works in two passes: the first counts instructions and places labels, the second
 * encodes and stops at the first line it can't encode. One assembler serves all the runs within a
 * fixture test, so results needed later are copied out before the next run overwrites them.
 */
#include <gtest/gtest.h>

#include <optional>

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "AssemblerTestSupport.h"
#include "assembler/Listing.h"

namespace velatrix {
namespace {

using testing_support::AssemblerTest;
using testing_support::Lines;
using testing_support::VectorLineSource;

// Gives the word for a line that a test doesn't want to spell out in hex. It uses an assembler of
// its own, so the results under test in the fixture stay as they are. A failed encoding is
// reported with the line, but the word is still returned.
std::uint32_t Encode(const std::string& line) {
    const auto encoder = std::make_unique<Assembler>();
    std::uint32_t word = 0;
    EXPECT_EQ(encoder->EncodeInstruction(line, 0, word), 0) << line;
    return word;
}

// Copies only the bytes the last run counted. The array behind them is larger and may still hold
// bytes from an earlier run or a test's fill pattern.
std::vector<std::uint8_t> DataOf(const Assembler& a) {
    return {a.m_data.begin(), a.m_data.begin() + a.m_dataSize};
}

// A copy, not a view, so it can be compared with the result of a later run on the same assembler.
std::vector<std::uint32_t> CodeOf(const Assembler& a) {
    return {a.m_code.begin(), a.m_code.begin() + a.m_instructionCount};
}

// The text an Assemble command leaves in the editor: the source, two line
// ends, then a line end and 32 binary digits per instruction word.
std::string WithListing(const std::string& source, const Assembler& a) {
    std::string text = source + "\r\n\r\n";
    for (const std::uint32_t word : CodeOf(a)) {
        // The bitset prints the highest bit first and keeps leading zeros, so each word adds
        // exactly 34 characters: two for the line end and 32 digits.
        text += "\r\n" + std::bitset<32>(word).to_string();
    }
    return text;
}

// A program starts outside the code section, so lines that would fail as instructions are passed
// over without an error. The label in front of "ADD" still counts, at address 0 because no data
// came before it.
TEST_F(AssemblerTest, WithoutOrgNoInstructionIsAssembled) {
    EXPECT_EQ(assemble(Lines({"add %r1, %r2, %r3", "not an instruction at all", "x: ADD", ".data", "bogus"})), 0);
    EXPECT_EQ(assembler->m_instructionCount, 0);
    EXPECT_EQ(assembler->m_labelCount, 1);
    EXPECT_EQ(assembler->m_labelAddresses[0], 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, AssemblesInstructionsOfTheCodeSectionAndPlacesLabels) {
    const std::string text = Lines({
        ".org",
        "add %r1, %r2, %r3",
        "sub %r5, %r6, %r7",
        "here:",
        "ba here",
        "end:",
    });
    ASSERT_EQ(assemble(text), 0);
    // The label "here" is at 8, the address of the branch itself. Branches count words from the
    // one after them, so the field is (8 - 8) / 4 - 1 = -1, which sets all of its 22 low bits.
    EXPECT_EQ(CodeOf(*assembler),
              (std::vector<std::uint32_t>{0x86004002u, 0x8E214006u, 0x10BFFFFFu}));  // ba to itself: -1 word
    ASSERT_EQ(assembler->m_labelCount, 2);
    EXPECT_EQ(assembler->m_labelNames[0], "here");
    EXPECT_EQ(assembler->m_labelAddresses[0], 8);
    // A label alone on the last line of the code section gets 4 x the count.
    EXPECT_EQ(assembler->m_labelNames[1], "end");
    // Three instructions come before the label, so it gets 4 x 3 = 12 although no instruction
    // follows it.
    EXPECT_EQ(assembler->m_labelAddresses[1], 12);
    EXPECT_EQ(assembler->m_dataSize, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, SectionDirectivesAreIdleOperandsAndOrgTakesNoAddress) {
    const std::string plain = Lines({".org", "start: add %r1, %r2, %r3", "ba start"});
    ASSERT_EQ(assemble(plain), 0);
    // Copied before the loop, since each run below overwrites the words in the assembler.
    const auto expected = CodeOf(*assembler);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(assembler->LabelAddress("start"), 0);

    // The numbers after the directives have no effect: "start" stays at 0 rather than 100, and
    // ".data 7" reserves no bytes.
    for (const std::string& text : {
             Lines({".data", ".org", "start: add %r1, %r2, %r3", "ba start"}),
             Lines({".org 100", "start: add %r1, %r2, %r3", "ba start"}),
             Lines({".data 7", ".org", "start: add %r1, %r2, %r3", "ba start"}),
         }) {
        SCOPED_TRACE(text);
        ASSERT_EQ(assemble(text), 0);
        EXPECT_EQ(CodeOf(*assembler), expected);
        EXPECT_EQ(assembler->LabelAddress("start"), 0);
        EXPECT_EQ(assembler->m_dataSize, 0);
    }
}

TEST_F(AssemblerTest, LaysDownDataDirectives) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> data;
    };
    // Words are laid down high byte first: 305419896 is 0x12345678 and gives 12 34 56 78.
    // Directive names are case-sensitive, and an unknown one adds nothing without failing. A
    // negative .space moves the position back: 2 - 1 leaves it at 1, so "z" lands in the second
    // byte.
    const std::vector<Case> cases = {
        {Lines({".asciiz \"hi\""}), {'h', 'i', 0}},
        {Lines({".ascii \"hi\""}), {'h', 'i'}},
        {Lines({".ascii \"a, b: c # d\""}), {'a', ',', ' ', 'b', ':', ' ', 'c', ' ', '#', ' ', 'd'}},
        // The first and last characters are dropped unchecked; no escapes.
        {Lines({".ascii xyz", ".ascii 'q'", ".ascii \"\\n\""}), {'y', 'q', '\\', 'n'}},
        {Lines({".ascii \"\"", ".ascii \"", ".ascii", ".asciiz"}), {0}},
        {Lines({".ascii \"a\"\t"}), {'a'}},
        {Lines({".word 5"}), {0, 0, 0, 5}},
        {Lines({".word -1"}), {255, 255, 255, 255}},
        {Lines({".word"}), {0, 0, 0, 0}},
        {Lines({".word 305419896"}), {0x12, 0x34, 0x56, 0x78}},
        {Lines({".word 4294967295"}), {255, 255, 255, 255}},
        {Lines({".word 0x10"}), {0, 0, 0, 0}},
        {Lines({".asciiz \"ab\"", ".word 1"}), {'a', 'b', 0, 0, 0, 0, 1}},  // no alignment
        {Lines({".space"}), {}},
        {Lines({".space 0"}), {}},
        {Lines({".space 2", ".space -1", ".ascii \"z\""}), {0, 'z'}},
        {Lines({".Word 5", ".ASCII \"x\"", ".byte 3", ".half 2", ".align 4"}), {}},
        {Lines({".word 7", ".org", ".word 5", ".ascii \"no\"", ".space 10", ".data", ".word 8"}),
         {0, 0, 0, 7, 0, 0, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Needed because .space only moves the position. Without it, bytes from the previous case
        // would show through where zeros are expected.
        assembler->m_data.fill(0);
        ASSERT_EQ(assemble(c.text), 0);
        EXPECT_EQ(DataOf(*assembler), c.data);
        EXPECT_EQ(assembler->m_instructionCount, 0);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(AssemblerTest, SpaceSkipsBytesWithoutWritingThem) {
    // The pattern tells skipped bytes from written zeros: the first three keep 0xAA, and the word
    // starts right behind them at offset 3.
    assembler->m_data.fill(0xAA);
    ASSERT_EQ(assemble(Lines({".space 3", ".word 1"})), 0);
    EXPECT_EQ(DataOf(*assembler), (std::vector<std::uint8_t>{0xAA, 0xAA, 0xAA, 0, 0, 0, 1}));
}

TEST_F(AssemblerTest, LabelsTakeTheAddressOfTheirSection) {
    const std::string text = Lines({
        "first:",
        ".asciiz \"hi\"",
        "afterString:",
        ".space 5",
        "word: .word 9",
        ".org",
        "code: add %r1, %r2, %r3",
        "a: b: sub %r1, %r2, %r3",
        ".data",
        "tail:",
        ".org",
        "last:",
    });
    ASSERT_EQ(assemble(text), 0);
    struct Expected {
        std::string name;
        std::int32_t address;
        bool inCode;
    };
    // Each section keeps its own position and resumes it when the program returns to it. Data goes
    // 0, 3 after "hi" and its zero byte, 8 after the space and 12 after the word, which is where
    // "tail" lands. Code goes 0, 4, 8. Both "word" and "last" have address 8, so only the section
    // flag tells them apart.
    const std::vector<Expected> expected = {
        {"first", 0, false}, {"afterString", 3, false}, {"word", 8, false}, {"code", 0, true},
        {"a", 4, true},      {"b", 4, true},            {"tail", 12, false}, {"last", 8, true},
    };
    ASSERT_EQ(assembler->m_labelCount, static_cast<std::int32_t>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(assembler->m_labelNames[k], expected[k].name) << k;
        EXPECT_EQ(assembler->m_labelAddresses[k], expected[k].address) << k;
        EXPECT_EQ(assembler->m_labelInCode[k], expected[k].inCode) << k;
    }
    EXPECT_EQ(CodeOf(*assembler), (std::vector<std::uint32_t>{0x86004002u, Encode("sub %r1, %r2, %r3")}));
    EXPECT_EQ(assembler->m_dataSize, 12);
}

TEST_F(AssemblerTest, LabelsFurtherDownAndDuplicatesResolveToTheFirstDefinition) {
    const std::string text = Lines({
        ".org",
        "call f",
        "be f",
        "add %r1, %r2, %r3",
        "f: add %r1, %r2, %r3",
        "f: sub %r1, %r2, %r3",
    });
    ASSERT_EQ(assemble(text), 0);
    // Both definitions of "f" are stored; the duplicate is not an error.
    EXPECT_EQ(assembler->m_labelCount, 2);
    // A call counts words from itself: the first "f" is at 12, so 12 / 4 = 3. The second one, at
    // 16, would give 4.
    EXPECT_EQ(assembler->m_code[0], 0x40000003u);
    // A branch counts from the word after it: (12 - 4) / 4 - 1 = 1.
    EXPECT_EQ(assembler->m_code[1], 0x02800001u);
}

// Lines behind .end are seen by neither pass: the bad instruction doesn't fail, "later" is no
// label and the word adds no data. A label on the .end line itself is still placed, after one
// instruction at address 4.
TEST_F(AssemblerTest, EndStopsBothPasses) {
    const std::string text = Lines({
        ".org",
        "add %r1, %r2, %r3",
        "add %r1, %r2, %r3",
        "add %r1, %r2, %r3",
        ".end",
        "ADD this is never checked",
        "later:",
        ".data",
        ".word 5",
    });
    EXPECT_EQ(assemble(text), 0);
    EXPECT_EQ(assembler->m_instructionCount, 3);
    EXPECT_EQ(assembler->m_labelCount, 0);
    EXPECT_EQ(assembler->m_dataSize, 0);
    EXPECT_TRUE(messages.empty());

    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", "done: .end", "bogus"})), 0);
    EXPECT_EQ(assembler->m_instructionCount, 1);
    ASSERT_EQ(assembler->m_labelCount, 1);
    EXPECT_EQ(assembler->m_labelNames[0], "done");
    EXPECT_EQ(assembler->m_labelAddresses[0], 4);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, AnEncodingFailureStopsTheSecondPassAtThatLine) {
    // A recognizable filler, so the checks below can tell a word that was not written from one
    // that was.
    assembler->m_code.fill(0xDEADBEEFu);
    const std::string text = Lines({
        ".org",
        "add %r1, %r2, %r3",
        "# a comment",
        "",
        "sub %r5, %r6, %r7",
        "lbl:",
        "ADD %r1, %r2, %r3",
        "add %r1, %r2, %r3",
        "after:",
    });
    EXPECT_EQ(assemble(text), 7);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    // The first pass counted everything; words from the failing one on are untouched.
    EXPECT_EQ(assembler->m_instructionCount, 4);
    // "after" is counted although it stands below the failing line, because the first pass had
    // already read to the end.
    EXPECT_EQ(assembler->m_labelCount, 2);
    EXPECT_EQ(assembler->m_code[0], 0x86004002u);
    EXPECT_EQ(assembler->m_code[1], 0x8E214006u);
    EXPECT_EQ(assembler->m_code[2], 0xDEADBEEFu);
    EXPECT_EQ(assembler->m_code[3], 0xDEADBEEFu);
}

TEST_F(AssemblerTest, AMissingRegisterLeavesTheFailingWordZero) {
    assembler->m_code.fill(0xDEADBEEFu);
    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", "x: add %r1, %r2", "add %r1, %r2, %r3"})), 3);
    EXPECT_EQ(messages, std::vector<std::string>{"Error !!"});
    EXPECT_EQ(assembler->m_instructionCount, 3);
    // Here the instruction name is known and only an operand is missing. The slot is cleared to 0
    // before the failure, unlike the unknown name in the test above, which leaves the filler in
    // place.
    EXPECT_EQ(assembler->m_code[1], 0u);
    EXPECT_EQ(assembler->m_code[2], 0xDEADBEEFu);
}

// A text saved with its listing assembles as the program alone: the 32-digit
// lines after the last statement are the listing, and are skipped.
TEST_F(AssemblerTest, ReassemblingTheListingInTheCodeSectionSkipsIt) {
    const std::string source = Lines({".org", "add %r1, %r2, %r3", "sub %r5, %r6, %r7"});
    ASSERT_EQ(assemble(source), 0);
    const auto code = CodeOf(*assembler);
    const std::string edited = WithListing(source, *assembler);
    ASSERT_EQ(edited.size(), source.size() + 4 + 34 * 2);
    // The second text carries two listings, as after assembling and saving twice. The third shows
    // that a comment and blank lines behind the listing don't count as statements.
    for (const std::string& text :
         std::vector<std::string>{edited, WithListing(edited, *assembler), edited + "\r\n# a comment\r\n\r\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(assemble(text), 0);
        EXPECT_EQ(CodeOf(*assembler), code);
        EXPECT_EQ(assembler->report().failure, AssemblyReport::Failure::None);
    }
    EXPECT_TRUE(messages.empty());
}

// Only after the last statement: a binary line with a statement after it is
// read as an instruction and fails as it always did, and so does a binary
// line with anything else on it.
TEST_F(AssemblerTest, ABinaryLineBeforeAStatementStillFails) {
    // The word has exactly the right length, so the first and last texts fail by its position
    // alone. The other two fail by an extra digit and a leading space. A label after it, even
    // without an instruction, counts as a statement.
    const std::string word(32, '1');
    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", word, "add %r1, %r2, %r3"})), 3);
    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", word + "0"})), 3);
    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", " " + word})), 3);
    EXPECT_EQ(assemble(Lines({".org", "add %r1, %r2, %r3", word, "x:"})), 3);
    // Messages add up over the runs of one test, one for each of the four failures.
    EXPECT_EQ(messages.size(), 4u);
}

// The listing an earlier Assemble appended, found at the end of the text in
// any line ends: where it begins, and the line it was appended to.
TEST(AppendedListing, IsFoundOnlyAtTheEndOfTheText) {
    const std::string w0(32, '0');
    const std::string w1 = "10000010000000000010000000000101";
    const std::string listing = "\r\n\r\n\r\n" + w1 + "\r\n" + w0;  // as Assemble appends it
    struct Found {
        std::string program;  // the text the listing was appended to
        std::string appended;
        int line;             // the program's last line, to which it was appended
    };
    const Found found[] = {
        {".org\r\nadd %r0, 5, %r1", listing, 1},
        {".org\nadd %r0, 5, %r1\n", listing, 2},  // a text ending in a line break
        {".org\nadd %r0, 5, %r1", "\n\n\n" + w1, 1},  // the page's LF
        {"", listing, 0},                          // an empty program
        {"a\rb\r", listing, 2},                    // lone CRs
        {".org\r\n" + listing + "\r\n", listing, 6},  // a listing appended after another
    };
    for (const Found& c : found) {
        SCOPED_TRACE(c.program + c.appended);
        const std::optional<AppendedListing> listed = FindAppendedListing(c.program + c.appended);
        // Stops the test here if nothing was found, because the checks below read the optional's
        // value.
        ASSERT_TRUE(listed.has_value());
        EXPECT_EQ(listed->offset, c.program.size());
        EXPECT_EQ(listed->line, c.line);
    }
    // Each text breaks one condition: three line ends before the first word, nothing after the
    // last, exactly 32 digits to a line, and at least one word. The last text is a word with no
    // line ends before it.
    for (const std::string& text : std::vector<std::string>{
             ".org\r\nadd %r0, 5, %r1\r\n\r\n" + w1,         // one line break too few
             ".org\r\nadd %r0, 5, %r1" + listing + "\r\n",     // typed after it
             ".org\r\nadd %r0, 5, %r1" + listing + "0",          // 33 digits
             ".org\r\n\r\n\r\n",                               // no word
             w1,
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FindAppendedListing(text).has_value());
    }
}

TEST_F(AssemblerTest, ReassemblingTheListingBehindEndOrInDataChangesNothing) {
    // The first source ends in the data section and the second with .end, so the listing lands in
    // a different place each time.
    for (const std::string& source : {
             Lines({".org", "f: add %r1, %r2, %r3", "call f", ".data", "s: .asciiz \"ok\""}),
             Lines({".org", "f: add %r1, %r2, %r3", "call f", ".end"}),
         }) {
        SCOPED_TRACE(source);
        ASSERT_EQ(assemble(source), 0);
        const auto code = CodeOf(*assembler);
        const auto data = DataOf(*assembler);
        const auto labels = assembler->m_labelCount;
        // Keeps the comparisons below from passing on two empty results.
        ASSERT_EQ(code.size(), 2u);

        const std::string once = WithListing(source, *assembler);
        ASSERT_EQ(assemble(once), 0);
        EXPECT_EQ(CodeOf(*assembler), code);
        EXPECT_EQ(DataOf(*assembler), data);
        EXPECT_EQ(assembler->m_labelCount, labels);

        // Appends a second listing behind the first, as a repeated Assemble would.
        const std::string twice = WithListing(once, *assembler);
        ASSERT_EQ(assemble(twice), 0);
        EXPECT_EQ(CodeOf(*assembler), code);
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(AssemblerTest, AssembleSetsTheCountsWithoutClearAndClearTouchesOnlyTheCounts) {
    ASSERT_EQ(assemble(Lines({"x: .word 7", ".org", "add %r1, %r2, %r3"})), 0);
    assembler->Clear();
    EXPECT_EQ(assembler->m_labelCount, 0);
    EXPECT_EQ(assembler->m_instructionCount, 0);
    EXPECT_EQ(assembler->m_dataSize, 0);
    // Names, words and bytes outlive Clear, so the arrays mean something only up to their counts.
    // The 7 is at index 3 because it is the low byte of a word stored high byte first.
    EXPECT_EQ(assembler->m_labelNames[0], "x");
    EXPECT_EQ(assembler->m_code[0], 0x86004002u);
    EXPECT_EQ(assembler->m_data[3], 7);

    // Wrong counts are planted so that the zeros below must come from Assemble itself, even when
    // the source has no lines at all.
    assembler->m_labelCount = 5;
    assembler->m_instructionCount = 9;
    assembler->m_dataSize = 11;
    EXPECT_EQ(assembler->Assemble(VectorLineSource({})), 0);
    EXPECT_EQ(assembler->m_labelCount, 0);
    EXPECT_EQ(assembler->m_instructionCount, 0);
    EXPECT_EQ(assembler->m_dataSize, 0);

    EXPECT_EQ(assembler->Assemble(TextLineSource("")), 0);
    EXPECT_EQ(assembler->m_instructionCount, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, ReadsOnlyTheFirst255CharactersOfALine) {
    // Spaces after the first one are ignored, so without the cut the 2 would
    // join the 1 and the word would read 12.
    const std::string padded = ".word 1" + std::string(255 - 7, ' ') + "2";
    // ".word 1" takes 7 characters and the spaces 248, which fills the 255. The 2 is character
    // 256, the first one cut off.
    ASSERT_EQ(padded.size(), 256u);
    ASSERT_EQ(assemble(padded), 0);
    EXPECT_EQ(DataOf(*assembler), (std::vector<std::uint8_t>{0, 0, 0, 1}));

    // The assembler holds to the cut even for a line source that does not.
    ASSERT_EQ(assembler->Assemble(VectorLineSource({padded, std::string(300, 'a') + ": .word 3"})), 0);
    EXPECT_EQ(DataOf(*assembler), (std::vector<std::uint8_t>{0, 0, 0, 1}));
    // The colon of the second line comes after 300 letters, beyond the cut, so neither the label
    // nor its .word is seen and the data stays at four bytes.
    EXPECT_EQ(assembler->m_labelCount, 0);
}

TEST_F(AssemblerTest, WithoutAMessageServiceAFailureIsOnlyReturned) {
    assembler->setMessageService(nullptr);
    EXPECT_EQ(assemble(Lines({".org", "bogus"})), 2);
    EXPECT_TRUE(messages.empty());
}

TEST_F(AssemblerTest, InstructionLinesNameTheSourceLineOfEachWord) {
    // Blank lines, comments, labels alone or before an instruction, an
    // instruction in the data section (not assembled) and the text's three
    // kinds of line end all count as the line source counts them.
    const std::string text =
        "# a program\r\n"
        ".data\r\n"
        "add %r1, %r2, %r3\r\n"
        ".org\r\n"
        "\r\n"
        "add %r1, %r2, %r3\n"
        "loop:\r"
        "sub %r5, %r6, %r7 # comment\r\n"
        "end: ba end\r\n"
        ".end\r\n"
        "add %r0, %r0, %r0";
    ASSERT_EQ(assemble(text), 0);
    ASSERT_EQ(assembler->m_instructionCount, 3);
    EXPECT_EQ(assembler->m_instructionLines[0], 5);
    EXPECT_EQ(assembler->m_instructionLines[1], 7);
    EXPECT_EQ(assembler->m_instructionLines[2], 8);

    // A failed encoding leaves the lines of the words before it.
    ASSERT_EQ(assemble(Lines({".org", "", "add %r1, 1, %r1", "bogus"})), 4);
    EXPECT_EQ(assembler->m_instructionLines[0], 2);
}

}  // namespace
}  // namespace velatrix
