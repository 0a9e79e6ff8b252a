// The two-pass driver: sections, data directives and labels in the first
// pass, instruction words in the second.
#include "assembler/Assembler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "assembler/TextHelpers.h"

namespace velatrix {
namespace {

enum class Section { Data, Code };

// Both passes follow the same three directives: ".data" and ".org" select a
// section, ".end" ends the pass. Every other directive is left to the caller.
enum class SectionEffect { None, Switched, End };
SectionEffect FollowSectionDirective(std::string_view name, Section& section) {
    if (name == ".data") {
        section = Section::Data;
        return SectionEffect::Switched;
    }
    if (name == ".org") {
        section = Section::Code;
        return SectionEffect::Switched;
    }
    return name == ".end" ? SectionEffect::End : SectionEffect::None;
}

// Walks the lines of a source as both passes read them. A label's remainder
// is read next under the same line number, so a label may share its line
// with a directive or an instruction.
class LineWalker {
public:
    LineWalker(const LineSource& source, std::int32_t endIndex) : m_source(source), m_endIndex(endIndex) {}

    // Fills `line` with the next piece of text to handle and `index` with its
    // line index; false once the lines (up to endIndex) are exhausted.
    bool next(TokenizedLine& line, std::string& text, std::int32_t& index) {
        if (!m_hasPending) {
            if (m_started) {
                ++m_index;
            }
            m_started = true;
            if (m_index >= m_endIndex || m_index >= m_source.lineCount()) {
                return false;
            }
            text = m_source.line(m_index);
            if (text.size() > static_cast<std::size_t>(Assembler::kMaxLineLength)) {
                text.resize(static_cast<std::size_t>(Assembler::kMaxLineLength));
            }
        } else {
            text = std::move(m_pending);
            m_hasPending = false;
        }
        std::string rest = Assembler::TokenizeLine(text, line);
        if (!rest.empty()) {
            m_pending = std::move(rest);
            m_hasPending = true;
        }
        index = m_index;
        return true;
    }

private:
    const LineSource& m_source;
    std::int32_t m_endIndex;
    std::int32_t m_index = 0;
    bool m_started = false;
    bool m_hasPending = false;
    std::string m_pending;
};

constexpr std::int32_t kNoFailure = -1;

// What the first pass leaves behind.
struct FirstPass {
    std::int32_t labelCount = 0;
    std::int32_t instructionCount = 0;
    std::int32_t dataPosition = 0;
    std::int32_t failedIndex = kNoFailure;  // line index of a capacity failure
};

// Lays one data directive down at the data position. Returns false when the
// image has no room for it; nothing is written then.
bool PlaceData(Assembler& image, const TokenizedLine& line, std::int32_t& position) {
    const std::string_view name = line.tokens[0];
    const std::string_view operand = line.tokens[1];
    const auto fits = [position](std::int64_t size) {
        return position + size <= Assembler::kMaxDataBytes;
    };

    if (name == ".space") {
        const std::int64_t moved = static_cast<std::int64_t>(position) + ReadNumber(operand);
        if (moved < 0 || moved > Assembler::kMaxDataBytes) {
            return false;
        }
        position = static_cast<std::int32_t>(moved);
    } else if (name == ".ascii" || name == ".asciiz") {
        // The first and last characters are taken as the quotes, unchecked.
        const std::string_view quoted = text::Trim(operand);
        const std::string_view characters =
            quoted.size() < 3 ? std::string_view{} : quoted.substr(1, quoted.size() - 2);
        const bool terminated = name == ".asciiz";
        if (!fits(static_cast<std::int64_t>(characters.size()) + (terminated ? 1 : 0))) {
            return false;
        }
        for (const char c : characters) {
            image.m_data[static_cast<std::size_t>(position++)] = static_cast<std::uint8_t>(c);
        }
        if (terminated) {
            image.m_data[static_cast<std::size_t>(position++)] = 0;
        }
    } else if (name == ".word") {
        if (!fits(4)) {
            return false;
        }
        // Most significant byte first, at any byte address.
        const auto value = static_cast<std::uint32_t>(ReadNumber(operand));
        for (int shift = 24; shift >= 0; shift -= 8) {
            image.m_data[static_cast<std::size_t>(position++)] = static_cast<std::uint8_t>(value >> shift);
        }
    }
    return true;
}

// Follows the sections, places the data, defines the labels and counts the
// instructions. It fails only when the image has no room: a 201st label, a
// 16001st instruction, data past byte 32000, or a ".space" that would move
// the data position below 0 or past 32000. It then stops at that line, with
// the counts as they stood just before the failing step.
FirstPass RunFirstPass(Assembler& image, const LineSource& source) {
    FirstPass pass;
    Section section = Section::Data;
    LineWalker walker(source, source.lineCount());
    TokenizedLine line;
    std::string text;
    std::int32_t index = 0;
    while (walker.next(line, text, index)) {
        bool fits = true;
        if (line.kind == Instruction) {
            if (section == Section::Code) {
                fits = pass.instructionCount < Assembler::kMaxInstructions;
                if (fits) {
                    ++pass.instructionCount;
                }
            }
        } else if (line.kind == Directive) {
            const SectionEffect effect = FollowSectionDirective(line.tokens[0], section);
            if (effect == SectionEffect::End) {
                break;
            }
            if (effect == SectionEffect::None && section == Section::Data) {
                fits = PlaceData(image, line, pass.dataPosition);
            }
        } else if (line.kind == Label) {
            fits = pass.labelCount < Assembler::kMaxLabels;
            if (fits) {
                const auto slot = static_cast<std::size_t>(pass.labelCount++);
                image.m_labelNames[slot] = line.tokens[0];
                image.m_labelAddresses[slot] =
                    section == Section::Code ? 4 * pass.instructionCount : pass.dataPosition;
                image.m_labelInCode[slot] = section == Section::Code;
            }
        }
        if (!fits) {
            pass.failedIndex = index;
            break;
        }
    }
    return pass;
}

}  // namespace

Assembler::Assembler() = default;

Assembler::~Assembler() = default;

void Assembler::Clear() {
    m_labelCount = 0;
    m_instructionCount = 0;
    m_dataSize = 0;
}

void Assembler::setMessageService(std::function<void(std::string_view)> show) {
    m_showMessage = std::move(show);
}

std::int32_t Assembler::Assemble(const LineSource& source) {
    const FirstPass first = RunFirstPass(*this, source);
    m_labelCount = first.labelCount;
    m_instructionCount = first.instructionCount;
    m_dataSize = first.dataPosition;

    // After a capacity failure the second pass still encodes the lines before
    // the failing one, so the counted words are all of this assembly; an
    // encoding error among them is the earlier failure and is the one reported.
    const std::int32_t endIndex = first.failedIndex == kNoFailure ? source.lineCount() : first.failedIndex;
    std::int32_t failedLine = first.failedIndex == kNoFailure ? 0 : first.failedIndex + 1;

    Section section = Section::Data;
    std::int32_t count = 0;
    LineWalker walker(source, endIndex);
    TokenizedLine line;
    std::string text;
    std::int32_t index = 0;
    while (walker.next(line, text, index)) {
        if (line.kind == Instruction) {
            if (section == Section::Code) {
                // The first pass counted at least as many instructions as this
                // pass meets, unless the source changed in between.
                if (count >= m_instructionCount ||
                    EncodeInstruction(text, 4 * count, m_code[static_cast<std::size_t>(count)]) != 0) {
                    failedLine = index + 1;
                    break;
                }
                m_instructionLines[static_cast<std::size_t>(count)] = index;
                ++count;
            }
        } else if (line.kind == Directive) {
            if (FollowSectionDirective(line.tokens[0], section) == SectionEffect::End) {
                break;
            }
        }
    }

    if (failedLine != 0 && m_showMessage) {
        m_showMessage(kAssemblyError);
    }
    return failedLine;
}

}  // namespace velatrix
