// The two-pass driver: sections, data directives and labels in the first
// pass, instruction words in the second.
#include "assembler/Assembler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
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
            m_cut = m_source.fullLength(m_index) > static_cast<std::size_t>(Assembler::kMaxLineLength);
            if (text.size() > static_cast<std::size_t>(Assembler::kMaxLineLength)) {
                text.resize(static_cast<std::size_t>(Assembler::kMaxLineLength));
                m_cut = true;
            }
        } else {
            text = std::move(m_pending);
            m_hasPending = false;
            m_cut = false;  // said for the line's first piece
        }
        std::string rest = Assembler::TokenizeLine(text, line);
        if (!rest.empty()) {
            m_pending = std::move(rest);
            m_hasPending = true;
        }
        index = m_index;
        return true;
    }
    // Whether the line just handed out was longer than the assembler reads.
    bool cut() const { return m_cut; }

private:
    const LineSource& m_source;
    std::int32_t m_endIndex;
    std::int32_t m_index = 0;
    bool m_started = false;
    bool m_hasPending = false;
    bool m_cut = false;
    std::string m_pending;
};

constexpr std::int32_t kNoFailure = -1;

// The end (one past the last line index) of the program proper: the lines
// after its last statement that are a listing's 32 binary digits, as an
// Assemble appends them, are left out, together with the blank and comment
// lines among them. Nothing else is: a binary line followed by a statement
// is read as an instruction and fails as it always did.
std::int32_t ProgramEnd(const LineSource& source) {
    std::int32_t end = source.lineCount();
    TokenizedLine line;
    while (end > 0) {
        const std::string text = source.line(end - 1);
        if (!IsListingLine(text)) {
            Assembler::TokenizeLine(text, line);
            if (line.kind != Comment) break;
        }
        --end;
    }
    return end;
}

// What the first pass leaves behind.
struct FirstPass {
    std::int32_t labelCount = 0;
    std::int32_t instructionCount = 0;
    std::int32_t dataPosition = 0;
    std::int32_t failedIndex = kNoFailure;  // line index of a capacity failure
    std::string reason;                      // of that failure
    bool sawOrg = false;
};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Lays one data directive down at the data position. Returns false when the
// image has no room for it; nothing is written then.
bool PlaceData(Assembler& image, const TokenizedLine& line, std::int32_t& position, std::string& reason) {
    const std::string_view name = line.tokens[0];
    const std::string_view operand = line.tokens[1];
    const auto fits = [position](std::int64_t size) {
        return position + size <= Assembler::kMaxDataBytes;
    };

    if (name == ".space") {
        const std::int64_t moved = static_cast<std::int64_t>(position) + ReadNumber(operand);
        if (moved < 0 || moved > Assembler::kMaxDataBytes) {
            reason = ".space " + std::to_string(ReadNumber(operand)) + " at data address " + std::to_string(position) +
                     " is out of range: the data lies in bytes 0 to " + std::to_string(Assembler::kMaxDataBytes);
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
            reason = "the data is full: it holds " + std::to_string(Assembler::kMaxDataBytes) + " bytes, and " +
                     std::to_string(position) + " are used";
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
            reason = "the data is full: it holds " + std::to_string(Assembler::kMaxDataBytes) + " bytes, and " +
                     std::to_string(position) + " are used";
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
FirstPass RunFirstPass(Assembler& image, const LineSource& source, std::int32_t programEnd,
                       const std::function<void(std::int32_t, std::string)>& warn) {
    FirstPass pass;
    Section section = Section::Data;
    LineWalker walker(source, programEnd);
    TokenizedLine line;
    std::string text;
    std::int32_t index = 0;
    while (walker.next(line, text, index)) {
        if (walker.cut()) {
            warn(index + 1, "the line is longer than " + std::to_string(Assembler::kMaxLineLength) +
                                " characters: the rest of it is not read");
        }
        bool fits = true;
        if (line.kind == Instruction) {
            if (section == Section::Code) {
                fits = pass.instructionCount < Assembler::kMaxInstructions;
                if (fits) {
                    ++pass.instructionCount;
                } else {
                    pass.reason = "the program is too long: instruction memory holds " +
                                  std::to_string(Assembler::kMaxInstructions) + " instructions";
                }
            }
        } else if (line.kind == Directive) {
            const SectionEffect effect = FollowSectionDirective(line.tokens[0], section);
            if (effect == SectionEffect::End) {
                break;
            }
            if (line.tokens[0] == ".org") pass.sawOrg = true;
            if (effect == SectionEffect::None && section == Section::Data) {
                fits = PlaceData(image, line, pass.dataPosition, pass.reason);
                if (fits && (line.tokens[0] == ".word" || line.tokens[0] == ".space")) {
                    if (std::string w = NumberWarning(line.tokens[1]); !w.empty()) warn(index + 1, std::move(w));
                }
            }
        } else if (line.kind == Label) {
            fits = pass.labelCount < Assembler::kMaxLabels;
            if (!fits) {
                pass.reason = "the label table is full: a program has at most " +
                              std::to_string(Assembler::kMaxLabels) + " labels, and " + Quoted(line.tokens[0]) +
                              " would be one more";
            }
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

void Assembler::warn(std::int32_t line, std::string text) {
    if (m_report.warnings.size() >= AssemblyReport::kMaxWarnings) {
        ++m_report.warningsLeftOut;
        return;
    }
    m_report.warnings.push_back({line, std::move(text)});
}

std::int32_t Assembler::Assemble(const LineSource& source) {
    m_report = AssemblyReport{};
    const std::int32_t programEnd = ProgramEnd(source);
    const FirstPass first =
        RunFirstPass(*this, source, programEnd, [this](std::int32_t line, std::string text) { warn(line, std::move(text)); });
    m_labelCount = first.labelCount;
    m_instructionCount = first.instructionCount;
    m_dataSize = first.dataPosition;

    // After a capacity failure the second pass still encodes the lines before
    // the failing one, so the counted words are all of this assembly; an
    // encoding error among them is the earlier failure and is the one reported.
    const std::int32_t endIndex = first.failedIndex == kNoFailure ? programEnd : first.failedIndex;
    std::int32_t failedLine = first.failedIndex == kNoFailure ? 0 : first.failedIndex + 1;

    Section section = Section::Data;
    std::int32_t count = 0;
    LineWalker walker(source, endIndex);
    TokenizedLine line;
    std::string text;
    std::int32_t index = 0;
    std::string reason;
    std::vector<std::string> warnings;
    while (walker.next(line, text, index)) {
        if (line.kind == Instruction) {
            if (section == Section::Code) {
                // The first pass counted at least as many instructions as this
                // pass meets, unless the source changed in between.
                warnings.clear();
                if (count >= m_instructionCount) {
                    reason = "the text changed while it was assembled";
                    failedLine = index + 1;
                    break;
                }
                if (EncodeInstruction(text, 4 * count, m_code[static_cast<std::size_t>(count)], reason, warnings) !=
                    0) {
                    failedLine = index + 1;
                    break;
                }
                for (std::string& w : warnings) warn(index + 1, std::move(w));
                m_instructionLines[static_cast<std::size_t>(count)] = index;
                ++count;
            }
        } else if (line.kind == Directive) {
            if (FollowSectionDirective(line.tokens[0], section) == SectionEffect::End) {
                break;
            }
        }
    }

    if (failedLine != 0) {
        const bool limit = first.failedIndex != kNoFailure && failedLine == first.failedIndex + 1;
        m_report.failure = limit ? AssemblyReport::Failure::Limit : AssemblyReport::Failure::Line;
        m_report.line = failedLine;
        m_report.reason = limit ? first.reason : reason;
        if (m_report.reason.empty()) m_report.reason = "this line could not be assembled";
    } else if (m_instructionCount == 0) {
        warn(0, first.sawOrg ? "the program has no instructions (they follow \".org\")"
                             : "there is no \".org\", so the program has no instructions (they follow \".org\")");
    }
    std::stable_sort(m_report.warnings.begin(), m_report.warnings.end(),
                     [](const AssemblyReport::Warning& a, const AssemblyReport::Warning& b) { return a.line < b.line; });
    if (failedLine != 0 && m_showMessage) {
        m_showMessage(kAssemblyError);
    }
    return failedLine;
}

std::string AssemblySummary(const Assembler& image) {
    const auto plural = [](std::int32_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return "Assembled: " + plural(image.m_instructionCount, "instruction", "instructions") + ", " +
           plural(image.m_dataSize, "data byte", "data bytes");
}

std::string AssemblyStatus(const Assembler& image) {
    const AssemblyReport& report = image.report();
    const std::string line = std::to_string(report.line);
    switch (report.failure) {
        case AssemblyReport::Failure::Line:
            return "Line " + line + " could not be assembled: " + report.reason + ".";
        case AssemblyReport::Failure::Limit: return "Line " + line + ": " + report.reason + ".";
        case AssemblyReport::Failure::None: break;
    }
    std::string text = AssemblySummary(image) + ".";
    const std::size_t warnings = report.warnings.size() + report.warningsLeftOut;
    if (warnings > 0) {
        text += " " + std::to_string(warnings) + (warnings == 1 ? " warning: " : " warnings, the first: ") +
                AssemblyWarningText(report.warnings.front()) + ".";
    }
    return text;
}

std::string AssemblyWarningText(const AssemblyReport::Warning& warning) {
    if (warning.line <= 0) return "warning: " + warning.text;
    return "line " + std::to_string(warning.line) + ": warning: " + warning.text;
}

}  // namespace velatrix
