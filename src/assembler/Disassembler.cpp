// Instruction words back to source lines, and whole images back to sources.
#include "assembler/Disassembler.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>
#include <vector>

#include "assembler/Assembler.h"
#include "assembler/InstructionSet.h"
#include "assembler/LineSource.h"
#include "components/InstructionFields.h"

namespace velatrix {
namespace {

using isa::Form;
using isa::kMnemonics;

// Marks a table slot with no mnemonic behind it. An index into kMnemonics starts at 0, so -1
// cannot collide with one; as the slots are int8_t, indexes above 127 would not fit.
constexpr std::int8_t kNone = -1;

// Index into kMnemonics by op3, for op 2 and op 3 (format 3), or kNone.
struct Op3Table {
    std::array<std::array<std::int8_t, 64>, 2> index{};
};
// Inverts kMnemonics for decoding: the row is op - 2, the column is op3, and the value is the
// position in kMnemonics. Evaluated at compile time for kByOp3, so an arithmetic or jmpl entry
// whose op is not 2 or 3, or whose code is above 63, stops the build instead of writing outside
// the table.
constexpr Op3Table MakeOp3Table() {
    Op3Table table;
    // The zeros from the initializer would name entry 0 of kMnemonics, so the rows have to be
    // filled with kNone before the real entries go in.
    for (auto& row : table.index) {
        row.fill(kNone);
    }
    for (std::size_t k = 0; k < kMnemonics.size(); ++k) {
        const isa::Mnemonic& m = kMnemonics[k];
        if (m.form == Form::Arithmetic || m.form == Form::Jmpl) {
            table.index[static_cast<std::size_t>(m.op - 2)][static_cast<std::size_t>(m.code)] =
                static_cast<std::int8_t>(k);
        }
    }
    return table;
}
constexpr Op3Table kByOp3 = MakeOp3Table();

// Index into kMnemonics by branch condition, or kNone.
constexpr std::array<std::int8_t, 16> MakeCondTable() {
    // Same inversion for branches, with the condition code as the slot. If two branch entries
    // shared a code, the later one would take the slot.
    std::array<std::int8_t, 16> table{};
    table.fill(kNone);
    for (std::size_t k = 0; k < kMnemonics.size(); ++k) {
        if (kMnemonics[k].form == Form::Branch) {
            table[static_cast<std::size_t>(kMnemonics[k].code)] = static_cast<std::int8_t>(k);
        }
    }
    return table;
}
constexpr std::array<std::int8_t, 16> kByCond = MakeCondTable();

// Returns kMnemonics.size() when the name is absent, an index that must not be used; the
// static_assert below turns that case into a build error for the two names looked up here.
constexpr std::size_t IndexOf(std::string_view name) {
    for (std::size_t k = 0; k < kMnemonics.size(); ++k) {
        if (kMnemonics[k].name == name) {
            return k;
        }
    }
    return kMnemonics.size();
}
constexpr std::size_t kSethi = IndexOf("sethi");
constexpr std::size_t kCall = IndexOf("call");
static_assert(kSethi < kMnemonics.size() && kCall < kMnemonics.size());

// Appends to the fixed buffer of a DisassembledWord. The buffer is larger
// than the longest text, so nothing is ever cut.
class TextBuilder {
public:
    explicit TextBuilder(DisassembledWord& out) : m_out(out) { m_out.m_length = 0; }

    TextBuilder& operator<<(std::string_view text) {
        // Copies no more than the room left, so m_length cannot pass the end of m_text even if a
        // text outgrew the buffer.
        const std::size_t n = std::min(text.size(), m_out.m_text.size() - m_out.m_length);
        std::copy_n(text.data(), n, m_out.m_text.data() + m_out.m_length);
        m_out.m_length += n;
        return *this;
    }
    template <typename Integer>
    TextBuilder& number(Integer value) {
        char* begin = m_out.m_text.data() + m_out.m_length;
        // to_chars writes straight into the free tail and adds no terminator. If the digits do not
        // fit it reports an error, and m_length stays as it was, so a partly written number does
        // not become part of the text.
        const auto [end, error] = std::to_chars(begin, m_out.m_text.data() + m_out.m_text.size(), value);
        if (error == std::errc{}) {
            m_out.m_length = static_cast<std::size_t>(end - m_out.m_text.data());
        }
        return *this;
    }
    TextBuilder& reg(std::uint32_t number) { return (*this << "%r").number(number); }

private:
    DisassembledWord& m_out;
};

// Builds a fresh result whose mnemonic stays empty, which is what isInstruction() tests. `note` is
// stored as a view, so it must outlive the result; the callers here pass string literals. The word
// is printed signed: 0xFFFFFFFF gives ".word -1".
DisassembledWord NotAnInstruction(std::uint32_t word, std::string_view note) {
    DisassembledWord result;
    result.note = note;
    TextBuilder text(result);
    text << ".word ";
    text.number(static_cast<std::int32_t>(word));
    return result;
}

// disp30 is the target's word index; the processor shifts the whole word
// left by two, which drops op.
constexpr std::int32_t CallTarget(std::uint32_t word) {
    // For example 0x40000006 shifted left by two loses its op bits and leaves 0x18, target 24.
    // Shifting while unsigned keeps the dropped bits from being a signed overflow.
    return static_cast<std::int32_t>(word << 2);
}

// disp22 counts words from the instruction after the branch; it is
// sign-extended from 22 bits and the sum wraps as the processor's adder does.
constexpr std::int32_t BranchTarget(std::uint32_t word, std::int32_t address) {
    // Flipping bit 21 and subtracting its weight sign-extends the field. For 0x12BFFFFC at address
    // 12 the field is 0x3FFFFC; the flip gives 0x1FFFFC, the subtraction -4, and 12 + 4 - 16 is
    // target 0.
    const std::uint32_t displacement = (field::bits(word, 0, 21) ^ 0x200000u) - 0x200000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(address) + 4u + (displacement << 2));
}

// Applies the same tests as the branch path of disassembleWord. The two must change together, or
// transferTarget would disagree with the target that the decoded text shows, and labels would be
// defined in places the text does not refer to.
constexpr bool IsBranch(std::uint32_t word) {
    return field::op(word) == 0 && field::op2(word) == isa::kOp2Branch && field::bits(word, 29, 29) == 0 &&
           kByCond[static_cast<std::size_t>(field::cond(word))] != kNone;
}

}  // namespace

// Picks the format by op: 1 is a call, 0 is sethi or a branch, 2 and 3 go through kByOp3. A word
// is accepted only if its text carries all its bits; a set bit that the text has no place for
// sends it to NotAnInstruction, because encoding the text again would lose that bit.
DisassembledWord disassembleWord(std::uint32_t word, std::int32_t address) {
    const std::int32_t op = field::op(word);
    const auto rd = static_cast<std::uint32_t>(field::rd(word));
    DisassembledWord result;
    TextBuilder text(result);

    // The 30 bits besides op are the displacement, so there is nothing to reject here. `address`
    // plays no part, since the target is absolute.
    if (op == 1) {
        const std::int32_t target = CallTarget(word);
        result.mnemonic = kMnemonics[kCall].name;
        result.target = target;
        (text << result.mnemonic << " L").number(target);
        return result;
    }

    if (op == 0) {
        const std::int32_t op2 = field::op2(word);
        if (op2 == isa::kOp2Sethi) {
            result.mnemonic = kMnemonics[kSethi].name;
            (text << result.mnemonic << " ").number(field::bits(word, 0, 21)) << ", ";
            text.reg(rd);
            return result;
        }
        if (op2 != isa::kOp2Branch) {
            return NotAnInstruction(word, "op2 is neither 2 (branch) nor 4 (sethi)");
        }
        // Checked before the condition lookup because the written form, mnemonic and label, cannot
        // express this bit.
        if (field::bits(word, 29, 29) != 0) {
            return NotAnInstruction(word, "annulled branch (bit 29 set)");
        }
        const std::int8_t index = kByCond[static_cast<std::size_t>(field::cond(word))];
        if (index == kNone) {
            return NotAnInstruction(word, "no branch has this condition");
        }
        const std::int32_t target = BranchTarget(word, address);
        result.mnemonic = kMnemonics[static_cast<std::size_t>(index)].name;
        result.target = target;
        (text << result.mnemonic << " L").number(target);
        return result;
    }

    // op 0 and 1 have returned above, so op - 2 is 0 or 1 and selects a valid row.
    const std::int8_t index =
        kByOp3.index[static_cast<std::size_t>(op - 2)][static_cast<std::size_t>(field::op3(word))];
    if (index == kNone) {
        return NotAnInstruction(word, "no instruction has this op3");
    }
    const isa::Mnemonic& mnemonic = kMnemonics[static_cast<std::size_t>(index)];
    const auto rs1 = static_cast<std::uint32_t>(field::rs1(word));
    const bool immediate = field::i(word) != 0;
    if (mnemonic.form == Form::Jmpl) {
        // The written form names just rs1 and rd, so bits 0 to 13, which include the immediate
        // flag, have to be zero for the text to stand for the whole word.
        if (field::bits(word, 0, 13) != 0) {
            return NotAnInstruction(word, "jmpl with an immediate or rs2");
        }
        result.mnemonic = mnemonic.name;
        text << mnemonic.name << " ";
        text.reg(rs1) << ", ";
        text.reg(rd);
        return result;
    }
    // In the register form these bits lie between rs2 and the immediate flag and do not appear in
    // the text. With an immediate they are part of its value, hence the test on `immediate`.
    if (!immediate && field::bits(word, 5, 12) != 0) {
        return NotAnInstruction(word, "bits 12-5 are not 0 in the register form");
    }
    result.mnemonic = mnemonic.name;
    text << mnemonic.name << " ";
    text.reg(rs1) << ", ";
    if (immediate) {
        // Sign extension from 13 bits, giving -4096 to 4095. The field 0x1FFF becomes 0x0FFF after
        // the flip and -1 after the subtraction.
        const auto simm13 = static_cast<std::int32_t>((field::bits(word, 0, 12) ^ 0x1000u) - 0x1000u);
        text.number(simm13) << ", ";
    } else {
        text.reg(static_cast<std::uint32_t>(field::rs2(word))) << ", ";
    }
    text.reg(rd);
    return result;
}

std::string disassemble(std::uint32_t word, std::int32_t address) {
    const DisassembledWord decoded = disassembleWord(word, address);
    std::string line(decoded.text());
    if (!decoded.isInstruction()) {
        line += "  # not an instruction: ";
        line += decoded.note;
    }
    return line;
}

CodeLabels CodeLabels::of(const Assembler& image) {
    CodeLabels labels;
    // m_labelCount is a public field, so it is clamped to the size of the label arrays before it
    // bounds the loop.
    const auto count = static_cast<std::size_t>(std::clamp(image.m_labelCount, 0, Assembler::kMaxLabels));
    for (std::size_t k = 0; k < count; ++k) {
        // Only a name that the source's own branches would take there.
        const std::string& name = image.m_labelNames[k];
        // LabelAddress returns the first label of that name. If `loop` is defined at 8 and again
        // at 20, the second entry fails this comparison and address 20 gets no name from it.
        if (image.m_labelInCode[k] && !name.empty() && image.LabelAddress(name) == image.m_labelAddresses[k]) {
            labels.m_names.emplace_back(image.m_labelAddresses[k], name);
        }
    }
    // Stable: of the labels at one address the first defined stays first.
    std::stable_sort(labels.m_names.begin(), labels.m_names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return labels;
}

// Binary search, relying on the order that of() leaves. lower_bound lands on the first entry of a
// run with equal addresses, which is the label defined first. The returned view points into
// m_names, so it is valid only while this object lives and is unchanged.
std::string_view CodeLabels::nameAt(std::int32_t address) const {
    const auto found = std::lower_bound(m_names.begin(), m_names.end(), address,
                                        [](const auto& entry, std::int32_t a) { return entry.first < a; });
    return found != m_names.end() && found->first == address ? std::string_view(found->second) : std::string_view();
}

std::string disassemble(std::uint32_t word, std::int32_t address, const CodeLabels& labels) {
    const DisassembledWord decoded = disassembleWord(word, address);
    const std::string_view name = decoded.target ? labels.nameAt(*decoded.target) : std::string_view();
    // Covers both a word without a target and a target without a name. Past this point the word is
    // a branch or a call, whose text is just the mnemonic and the target, so the line can be
    // rebuilt from those two parts.
    if (name.empty()) {
        return disassemble(word, address);
    }
    std::string line(decoded.mnemonic);
    line += ' ';
    line += name;
    return line;
}

// Gives the same answer as the `target` of disassembleWord without building any text.
std::optional<std::int32_t> transferTarget(std::uint32_t word, std::int32_t address) {
    if (field::op(word) == 1) {
        return CallTarget(word);
    }
    if (IsBranch(word)) {
        return BranchTarget(word, address);
    }
    return std::nullopt;
}

namespace {

// Columns of a program line: the label, the statement, the comment.
constexpr std::size_t kStatementColumn = 8;
constexpr std::size_t kCommentColumn = 36;

// At least `digits` upper-case hexadecimal digits, more when needed.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    // The digits < 8 test must come first: it keeps the shift at 28 bits or less, as a shift by 32
    // would be undefined. With four digits asked for, 0x18 gives "0018" and 0x12345 widens to
    // "12345".
    while (digits < 8 && (value >> (4 * digits)) != 0) {
        ++digits;
    }
    for (int k = digits - 1; k >= 0; --k) {
        out.push_back(kHex[(value >> (4 * k)) & 15u]);
    }
}

// Has to spell a label exactly as disassembleWord spells a target, or the branches in the program
// text would refer to undefined names.
std::string LabelName(std::int64_t address) {
    std::string name(1, 'L');
    name += std::to_string(address);
    return name;
}

// Pads the line begun at `lineStart` with spaces up to `column`, and with
// at least `minimum` spaces.
void PadTo(std::string& out, std::size_t lineStart, std::size_t column, std::size_t minimum) {
    // Comparing length + minimum with the column first keeps column - length from wrapping below
    // zero. For column 8 and minimum 1, "L24:" gets four spaces, while the eight characters of
    // "L123456:" get one.
    const std::size_t length = out.size() - lineStart;
    out.append(length + minimum > column ? minimum : column - length, ' ');
}

void AppendLine(std::string& out, std::string_view label, std::string_view statement, std::string_view comment) {
    const std::size_t start = out.size();
    if (!label.empty()) {
        out += label;
        out += ':';
    }
    if (!statement.empty()) {
        PadTo(out, start, kStatementColumn, 1);
        out += statement;
    }
    if (!comment.empty()) {
        PadTo(out, start, kCommentColumn, 2);
        out += "# ";
        out += comment;
    }
    out += '\n';
}

// "0x0018: 12BFFFFC"
std::string AddressAndWord(std::uint32_t address, std::uint32_t word) {
    std::string text = "0x";
    AppendHex(text, address, 4);
    text += ": ";
    AppendHex(text, word, 8);
    return text;
}

// The targets of the branches and calls, as the places where their labels
// can be defined.
struct LabelPlaces {
    std::vector<bool> code;            // code[k]: a label at byte address 4k, k up to the word count
    std::vector<std::int32_t> data;    // data addresses beyond the code, ascending
};

LabelPlaces FindLabelPlaces(std::span<const std::uint32_t> code) {
    LabelPlaces places;
    // One slot more than there are words, for a target just after the last word. With three words,
    // target 12 marks code[3].
    places.code.assign(code.size() + 1, false);
    const std::int64_t codeEnd = 4 * static_cast<std::int64_t>(code.size());
    for (std::size_t k = 0; k < code.size(); ++k) {
        const std::optional<std::int32_t> target = transferTarget(code[k], static_cast<std::int32_t>(4u * k));
        if (!target || *target < 0 || *target % 4 != 0) {
            continue;  // no label can stand there; the word will not come back
        }
        if (*target <= codeEnd) {
            places.code[static_cast<std::size_t>(*target / 4)] = true;
        } else if (*target <= Assembler::kMaxDataBytes) {
            // Only a data label can be this far: the data section has to
            // reach it.
            places.data.push_back(*target);
        }
    }
    // AppendData walks the targets once alongside the data, so they must ascend, and a repeated
    // target must appear once or its label would be defined twice.
    std::sort(places.data.begin(), places.data.end());
    places.data.erase(std::unique(places.data.begin(), places.data.end()), places.data.end());
    return places;
}

void AppendData(std::string& out, std::span<const std::uint8_t> data, const std::vector<std::int32_t>& labels) {
    std::size_t used = data.size();
    // Trailing zeros can go because imageDifference treats missing bytes as zero. All-zero data
    // leaves `used` at 0 and writes no ".word" line.
    while (used > 0 && data[used - 1] == 0) {
        --used;
    }
    auto label = labels.begin();
    std::size_t position = 0;
    for (; position < used; position += 4) {
        // The characters go into the comment when the word looks like text:
        // two printable bytes or more, and no other bytes but zeros.
        std::uint32_t value = 0;
        std::string characters;
        int printable = 0;
        bool text = true;
        for (std::size_t b = position; b < position + 4; ++b) {
            // Bytes from `used` on read as zero, which pads a last partial word without reading
            // past the span.
            const std::uint8_t byte = b < used ? data[b] : 0;
            // Most significant byte first, matching how the assembler lays down ".word". Bytes 48
            // 69 21 00 in hexadecimal give 0x48692100 and the characters "Hi!.".
            value = value << 8 | byte;
            const bool shows = byte >= 0x20 && byte <= 0x7e;
            printable += shows ? 1 : 0;
            text = text && (shows || byte == 0);
            characters.push_back(shows ? static_cast<char>(byte) : '.');
        }
        std::string name;
        // The targets are multiples of 4 and ascending, and `position` moves in steps of 4, so
        // this equality test cannot step over one that lies within the data.
        if (label != labels.end() && static_cast<std::size_t>(*label) == position) {
            name = LabelName(*label++);
        }
        std::string comment = AddressAndWord(static_cast<std::uint32_t>(position), value);
        if (text && printable >= 2) {
            comment += "  \"" + characters + "\"";
        }
        AppendLine(out, name, ".word " + std::to_string(static_cast<std::int32_t>(value)), comment);
    }
    // Labels left over lie at or beyond `position`. With `position` at 8 and labels at 40 and 48,
    // this writes ".space 32", "L40:", ".space 8", "L48:".
    for (; label != labels.end(); ++label) {
        const auto at = static_cast<std::size_t>(*label);
        if (at > position) {
            AppendLine(out, {}, ".space " + std::to_string(at - position), "zero bytes up to a branch target");
            position = at;
        }
        AppendLine(out, LabelName(*label), {}, {});
    }
}

}  // namespace

std::string disassembleProgram(std::span<const std::uint32_t> code, std::span<const std::uint8_t> data) {
    const LabelPlaces labels = FindLabelPlaces(code);
    std::string out;
    // An estimate of 48 characters per line to save reallocations; the string still grows if the
    // lines need more.
    out.reserve(48 * (code.size() + data.size() / 4 + 4));

    out += ".data\n";
    AppendData(out, data, labels.data);

    // The section must be switched before the first instruction, because the assembler skips
    // instruction lines while it is in the data section.
    out += ".org\n";
    for (std::size_t k = 0; k < code.size(); ++k) {
        const auto address = static_cast<std::uint32_t>(4u * k);
        const DisassembledWord decoded = disassembleWord(code[k], static_cast<std::int32_t>(address));
        std::string comment = AddressAndWord(address, code[k]);
        if (!decoded.isInstruction()) {
            comment += "  not an instruction: ";
            comment += decoded.note;
        }
        AppendLine(out, labels.code[k] ? LabelName(address) : std::string(), decoded.text(), comment);
    }
    // This label has no word to share a line with, so it stands alone after the last one, where
    // the assembler gives it the address 4 * the instruction count.
    if (labels.code[code.size()]) {
        AppendLine(out, LabelName(4 * static_cast<std::int64_t>(code.size())), {}, {});
    }
    return out;
}

std::string imageDifference(std::string_view source, std::span<const std::uint32_t> code,
                            std::span<const std::uint8_t> data) {
    // On the heap because the image arrays take well over 100 KB. A new object also matters for
    // the result: ".space" moves the data position without writing, and Assemble does not clear
    // m_data, so a reused one could show old bytes in the gaps.
    auto assembler = std::make_unique<Assembler>();
    const std::int32_t failedLine = assembler->Assemble(TextLineSource(source));
    if (failedLine != 0) {
        return "line " + std::to_string(failedLine) + " does not assemble";
    }
    const auto count = static_cast<std::size_t>(assembler->m_instructionCount);
    // Equal counts are needed before the loop below, which indexes both sides with the same k.
    if (count != code.size()) {
        return std::to_string(count) + " instruction words instead of " + std::to_string(code.size());
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (assembler->m_code[k] != code[k]) {
            std::string text = "the word at 0x";
            AppendHex(text, static_cast<std::uint32_t>(4u * k), 4);
            text += " is ";
            AppendHex(text, assembler->m_code[k], 8);
            text += " instead of ";
            AppendHex(text, code[k], 8);
            return text;
        }
    }
    const std::span<const std::uint8_t> assembled(assembler->m_data.data(),
                                                  static_cast<std::size_t>(assembler->m_dataSize));
    const std::size_t size = std::max(assembled.size(), data.size());
    for (std::size_t k = 0; k < size; ++k) {
        // The shorter side reads as zeros, so 8 assembled bytes match 5 given ones when the last
        // three are zero.
        const std::uint8_t got = k < assembled.size() ? assembled[k] : 0;
        const std::uint8_t want = k < data.size() ? data[k] : 0;
        if (got != want) {
            return "the data byte at " + std::to_string(k) + " is " + std::to_string(got) + " instead of " +
                   std::to_string(want);
        }
    }
    return {};
}

bool roundTrips(std::span<const std::uint32_t> code, std::span<const std::uint8_t> data) {
    // Also false when the program text exceeds an assembler limit, such as more than 200 distinct
    // label places or more than 16000 words, since it then does not assemble.
    return imageDifference(disassembleProgram(code, data), code, data).empty();
}

}  // namespace velatrix
