#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/LineSource.h"
#include "assembler/Listing.h"

namespace velatrix {

// What one source line is, as the tokenizer sees it.
enum LineKind : std::int32_t { Directive = 0, Label = 1, Instruction = 2, Comment = 3 };

// One source line split into its kind and up to 20 tokens. Slots from
// `count` on are empty text.
struct TokenizedLine {
    LineKind kind = Comment;
    std::int32_t count = 0;
    std::array<std::string, 20> tokens;
};

// The text the assembler shows when an assembly fails.
inline constexpr std::string_view kAssemblyError = "Error !!";

// Why the last assembly failed, and what it accepted but found suspect.
// Lines are numbered from 1; a warning about the whole program has line 0.
struct AssemblyReport {
    enum class Failure : std::uint8_t {
        None,
        Line,   // a line that could not be assembled
        Limit,  // the label table, the instruction memory or the data is full
    };
    struct Warning {
        std::int32_t line = 0;
        std::string text;
    };
    static constexpr std::size_t kMaxWarnings = 100;  // later ones are counted only

    Failure failure = Failure::None;
    std::int32_t line = 0;  // the failing line
    std::string reason;     // one sentence, without a final full stop
    std::vector<Warning> warnings;
    std::size_t warningsLeftOut = 0;
};

// Turns assembly source into a program image: instruction words for
// instruction memory, initial bytes for data memory, and a table of labels.
//
// The image is plain data. Only the counted prefix of each array means
// anything: words 0 .. m_instructionCount - 1 of m_code, bytes
// 0 .. m_dataSize - 1 of m_data, entries 0 .. m_labelCount - 1 of the label
// table. Word k of m_code is the instruction at byte address 4 * k; byte k of
// m_data is data address k. Entry k of m_instructionLines is the index (from
// 0) of the source line that word k was assembled from, for a debugger's
// breakpoints; a label shares its line with the instruction after its colon.
class Assembler {
public:
    static constexpr std::int32_t kMaxInstructions = 16000, kMaxDataBytes = 32000, kMaxLabels = 200,
                                  kMaxTokens = 20, kMaxLineLength = 255;

    Assembler();
    virtual ~Assembler();

    // Sets the three counts to 0; the arrays keep what they hold.
    void Clear();

    // Splits one line into `result`. Returns the rest of the line after a
    // label's colon, trimmed of white space, or empty text when the line holds
    // no label. Tokens beyond the 20th are dropped.
    static std::string TokenizeLine(std::string line, TokenizedLine& result);

    // Assembles the text in two passes and writes the image. Returns 0, or the
    // number (from 1) of the line at which the assembly failed; a failure is
    // shown once through the message service. Listing lines (IsListingLine)
    // after the last statement are skipped.
    std::int32_t Assemble(const LineSource& source);

    // Encodes one instruction line at the given byte address. Returns 0, or -1
    // for an unknown mnemonic (the word is untouched) or a missing register
    // operand (the word is 0).
    std::int32_t EncodeInstruction(std::string line, std::int32_t address, std::uint32_t& word) const;
    // The same, with the reason for a failure in `reason` and each warning
    // about an accepted but suspect operand added to `warnings`.
    std::int32_t EncodeInstruction(std::string line, std::int32_t address, std::uint32_t& word, std::string& reason,
                                   std::vector<std::string>& warnings) const;

    // Why the last Assemble failed (if it did), and its warnings.
    const AssemblyReport& report() const { return m_report; }

    // The number of a register operand "%r<n>", or -1 when the text does not
    // begin with "%r" (after white space).
    static std::int32_t RegisterNumber(std::string_view text);

    // ORs the low hi - lo + 1 bits of value into bits lo .. hi of word.
    // A range outside bits 0 .. 31, or with lo > hi, leaves the word alone.
    static void InsertField(std::uint32_t& word, std::int32_t value, int lo, int hi);

    // The address of the first label defined with exactly this name, or -1.
    std::int32_t LabelAddress(std::string_view name) const;
    // The address of the first label with this name in the code section
    // (inCode) or the data section, for tools that take label names from
    // users; empty when there is none.
    std::optional<std::int32_t> labelAddressIn(std::string_view name, bool inCode) const;

    // Message service: shows "Error !!". Replaceable; with none installed,
    // nothing is shown.
    void setMessageService(std::function<void(std::string_view)> show);

    std::array<std::uint32_t, kMaxInstructions> m_code{};
    std::array<std::uint8_t, kMaxDataBytes> m_data{};
    std::array<std::string, kMaxLabels> m_labelNames;
    std::array<std::int32_t, kMaxLabels> m_labelAddresses{};
    // Whether each label was defined in the code section (an instruction
    // address) or in the data section (a data address). Not read by the
    // assembly itself; tools that take label names from users read it.
    std::array<bool, kMaxLabels> m_labelInCode{};
    std::array<std::int32_t, kMaxInstructions> m_instructionLines{};
    std::int32_t m_labelCount = 0, m_instructionCount = 0, m_dataSize = 0;

private:
    void warn(std::int32_t line, std::string text);

    std::function<void(std::string_view)> m_showMessage;
    AssemblyReport m_report;
};

// Reads a decimal number as the assembler does: leading white space is
// skipped, one optional sign is taken, then digits up to the first character
// that is not a digit; text without digits reads as 0. The value is taken
// modulo 2^32.
std::int32_t ReadNumber(std::string_view text);

// A warning for a number operand that ReadNumber reads otherwise than it
// looks ("0x10" reads as 0: numbers are decimal); empty when there is none.
std::string NumberWarning(std::string_view text);

// The texts every front end shows: "Assembled: 7 instructions, 12 data
// bytes" after a successful assembly; the reason of a failure as one
// sentence; a warning as "line 5: ..." (or the text alone for line 0).
std::string AssemblySummary(const Assembler& image);
// The one line a front end's status shows after an Assemble: "Line 3 could
// not be assembled: REASON." (a full table: "Line 202: REASON."), or the
// summary, with the first warning and how many there are.
std::string AssemblyStatus(const Assembler& image);
std::string AssemblyWarningText(const AssemblyReport::Warning& warning);

}  // namespace velatrix
