/*
 * Splices a graded file into a driver's text, maps the lines and instruction words of the
 * assembled result back to the two files, and follows completed instructions to judge how control
 * crosses between them. placeWords fills the per-word tables from the assembled image; the
 * listener reads them through a reference, so the placement must outlive it. At each completion
 * the current address is compared with the two before it, because a jump reaches its target after
 * its delay slot, and those two are then shifted on.
 */
#include "cli/HarnessCalls.h"

#include <algorithm>

#include "assembler/Assembler.h"
#include "components/InstructionFields.h"
#include "components/Memory.h"
#include "components/RegisterFile.h"
#include "datapath/Machine.h"

namespace velatrix::cli {

namespace {

// The driver's marker line: its index (from 0) and where the line after it
// starts; empty without one.
struct Marker {
    std::int32_t line = 0;
    std::size_t next = 0;
    // False when the marker line ends the driver without a newline; combineHarness then adds one,
    // so that the graded file's first line does not run into the marker.
    bool lastLineEnded = true;
};
std::optional<Marker> findMarker(std::string_view driver) {
    std::size_t start = 0;
    std::int32_t line = 0;
    while (start < driver.size()) {
        const std::size_t end = driver.find('\n', start);
        const std::size_t next = end == std::string_view::npos ? driver.size() : end + 1;
        std::string_view text = driver.substr(start, next - start);
        // Blanks and a carriage return around the marker are ignored, so an indented marker or one
        // with Windows line ends still matches. Any other text on the line, even a comment, makes
        // it an ordinary line. The first match wins.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (text == kHarnessMarker) return Marker{line, next, end != std::string_view::npos};
        start = next;
        ++line;
    }
    return std::nullopt;
}

std::int32_t lineCount(std::string_view text) {
    const auto ends = static_cast<std::int32_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line without a newline still counts: "a\nb" and "a\nb\n" both give 2, and empty text
    // gives 0.
    return ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool isCall(std::uint32_t w) { return field::op(w) == 1; }
bool isJmpl(std::uint32_t w) { return field::op(w) == 2 && field::op3(w) == 0x38; }
bool isBranch(std::uint32_t w) { return field::op(w) == 0 && field::op2(w) == 2; }
bool transfers(std::uint32_t w) { return isCall(w) || isJmpl(w) || isBranch(w); }

// Expects a word for which transfers() holds; anything that is neither a call nor a jmpl is named
// a branch.
std::string kindOf(std::uint32_t w) {
    if (isCall(w)) return "a call";
    if (isJmpl(w)) return "a jmpl";
    return "a branch";
}

}  // namespace

std::optional<std::string> combineHarness(std::string_view driver, std::string_view student) {
    const std::optional<Marker> marker = findMarker(driver);
    if (!marker) return std::nullopt;
    std::string combined(driver.substr(0, marker->next));
    if (!marker->lastLineEnded) combined += '\n';
    combined += student;
    // The driver's remaining text must start on a line of its own; otherwise the line arithmetic
    // of place() would be off by one from here on.
    if (!combined.empty() && combined.back() != '\n') combined += '\n';
    combined += driver.substr(marker->next);
    return combined;
}

std::int32_t HarnessPlacement::studentWords() const {
    return static_cast<std::int32_t>(std::count(student.begin(), student.end(), true));
}

HarnessPlacement::Place HarnessPlacement::place(std::int32_t line) const {
    if (line > markerLine && line <= markerLine + studentLines) return {true, line - markerLine};
    return {false, line <= markerLine ? line : line - studentLines};
}

namespace {
std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
}  // namespace

HarnessPlacement harnessLines(std::string_view driver, std::string_view studentText) {
    HarnessPlacement placement;
    // Without a marker both counts stay 0, and place() then assigns every line to the driver
    // unchanged.
    if (const std::optional<Marker> marker = findMarker(driver)) {
        placement.markerLine = marker->line + 1;
        placement.studentLines = lineCount(studentText);
        placement.driverText = textLines(driver);
        placement.studentText = textLines(studentText);
    }
    return placement;
}

std::string HarnessPlacement::shown(std::int32_t address) const {
    const auto k = static_cast<std::size_t>(address / 4);
    // The sign needs its own test: -1 / 4 is 0 and would pass as the first word.
    if (address < 0 || k >= lines.size()) return "at " + std::to_string(address);
    const Place at = place(lines[k]);
    const std::vector<std::string>& text = at.student ? studentText : driverText;
    // A line number outside the file's text gives an empty line here instead of an access out of
    // range.
    std::string line = at.line >= 1 && static_cast<std::size_t>(at.line) <= text.size()
                           ? text[static_cast<std::size_t>(at.line - 1)]
                           : std::string();
    line = line.substr(0, line.find('#'));
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    return (at.student ? "line " : "the driver's line ") + std::to_string(at.line) + ": " + line;
}

std::string HarnessPlacement::where(std::int32_t address) const {
    const auto k = static_cast<std::size_t>(address / 4);
    if (address < 0 || k >= lines.size()) return std::to_string(address);
    const Place at = place(lines[k]);
    return (at.student ? studentName : driverName) + ':' + std::to_string(at.line);
}

void placeWords(HarnessPlacement& placement, const Assembler& image) {
    const auto words = static_cast<std::size_t>(image.m_instructionCount);
    placement.student.assign(words, false);
    placement.lines.assign(words, 0);
    for (std::size_t k = 0; k < words; ++k) {
        // The assembler's lines count from 0, the placement's from 1.
        placement.lines[k] = image.m_instructionLines[k] + 1;
        placement.student[k] = placement.place(placement.lines[k]).student;
    }
    // Stays -1 when no code label has this name. No completed address equals -1, so every entry
    // then counts as a wrong way.
    placement.entry = -1;
    for (std::int32_t i = 0; i < image.m_labelCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (image.m_labelNames[k] == "student" && image.m_labelInCode[k]) {
            placement.entry = image.m_labelAddresses[k];
            break;
        }
    }
}

HarnessPlacement placeHarness(const Assembler& image, std::string_view driver, std::string_view studentText) {
    HarnessPlacement placement = harnessLines(driver, studentText);
    placeWords(placement, image);
    return placement;
}

HarnessCalls::HarnessCalls(const HarnessPlacement& placement, const std::vector<int>& preserved)
    : placement_(placement), preserved_(preserved), kept_(preserved.size()) {}

// Clears what an earlier run left. after_ can keep its old values, since it is read only once
// last_ has been set again.
void HarnessCalls::onStart(const Processor&) {
    last_ = beforeLast_ = -1;
    inside_ = false;
    returnTo_ = slotOutside_ = -1;
    calls_ = returns_ = wrong_ = 0;
    firstWrong_.clear();
    std::fill(kept_.begin(), kept_.end(), Kept{});
}

bool HarnessCalls::countWrongWay() { return wrong_++ == 0; }

void HarnessCalls::checkReturn(std::int32_t jmpl, std::int32_t target) {
    // The order matters: countWrongWay() has a side effect and must run only for a return that
    // really misses. A negative returnTo_ means that the entry was already counted as wrong, so
    // there is no address to compare with.
    if (returnTo_ < 0 || target == returnTo_ || !countWrongWay()) return;
    firstWrong_ = "returned by a jmpl (" + placement_.shown(jmpl) + ") to " + std::to_string(target) + ", not to " +
                  std::to_string(returnTo_) + " (the instruction after the call's delay slot)";
}

// Copies just the preserved registers and leaves the other elements as they are. The register
// numbers index the array directly, so they must lie in 0 to 31.
void HarnessCalls::snapshot(const Processor& p, std::array<std::int32_t, 32>& into) const {
    const RegisterFile& registers = registerFile(p);
    for (const int r : preserved_) into[static_cast<std::size_t>(r)] = registers.storage[static_cast<std::size_t>(r)];
}

void HarnessCalls::entered(const std::array<std::int32_t, 32>& now) {
    ++calls_;
    for (std::size_t i = 0; i < preserved_.size(); ++i) {
        Kept& k = kept_[i];
        // The first call that changed it stays; else the last.
        if (k.returned && k.atCall != k.atReturn) continue;
        // A register that goes in as 5 and comes back as 5 from call 1 is replaced at call 2; if
        // call 2 returns it as 9, that entry stays for the rest of the run.
        k = {false, calls_, now[static_cast<std::size_t>(preserved_[i])], 0};
    }
}

void HarnessCalls::returned(const std::array<std::int32_t, 32>& now) {
    ++returns_;
    for (std::size_t i = 0; i < preserved_.size(); ++i) {
        Kept& k = kept_[i];
        // An entry still marked as returned is one that entered() kept from an earlier changing
        // call, so this return must not overwrite it.
        if (k.returned) continue;
        k.returned = true;
        k.atReturn = now[static_cast<std::size_t>(preserved_[i])];
    }
}

void HarnessCalls::onCompleted(const Processor& p, std::uint16_t done) {
    const std::int32_t address = done;
    const Memory& code = instructionMemory(p);
    const auto word = [&code](std::int32_t a) { return static_cast<std::uint32_t>(code.readWord(a)); };
    const auto shown = [this](std::int32_t a) { return placement_.shown(a); };
    // (A sentence is made for the first wrong way only: a program that goes
    // in and out wrongly in a loop allocates nothing more.)
    const bool in = placement_.holds(address);
    std::array<std::int32_t, 32> now{};
    snapshot(p, now);

    // Comes before the entry test, because a new entry would replace the returnTo_ that this
    // target is compared with.
    if (slotOutside_ >= 0) {
        // The jmpl's delay slot was the driver's; this is its target.
        checkReturn(slotOutside_, address);
        slotOutside_ = -1;
    }
    if (in && !inside_) {
        // In: the call, its delay slot, then `student`.
        const bool byCall = beforeLast_ >= 0 && isCall(word(beforeLast_)) && last_ == beforeLast_ + 4 &&
                            address == placement_.entry && !placement_.holds(beforeLast_);
        if (!byCall && countWrongWay()) {
            std::string how;
            if (last_ >= 0 && transfers(word(last_)) && address == last_ + 4) {
                how = "as the delay slot of " + kindOf(word(last_)) + " (" + shown(last_) + ")";
            } else if (beforeLast_ >= 0 && transfers(word(beforeLast_)) && last_ == beforeLast_ + 4) {
                how = "by " + kindOf(word(beforeLast_)) + " (" + shown(beforeLast_) + ")";
            } else {
                how = last_ >= 0 ? "from " + std::to_string(last_) + " without a call (the code before it ran on)"
                                 : "without a call";
            }
            firstWrong_ = "the subroutine was entered at " + std::to_string(address) + " " + how + ", not by call student";
        }
        inside_ = true;
        // For a call at 100 the slot is 104 and the return belongs at 108. After a wrong entry
        // there is no such address, and -1 turns the later comparison off.
        returnTo_ = byCall ? beforeLast_ + 8 : -1;
        // By now the first graded instruction has already changed the machine, so the values at
        // entry are those saved one completion earlier. If the run starts inside the graded code
        // there are none, and the current ones serve.
        entered(last_ >= 0 ? after_ : now);  // the machine after the call's delay slot
    } else if (!in && inside_) {
        // Out: the jmpl, its delay slot, then the call's address + 8.
        inside_ = false;
        if (last_ >= 0 && isJmpl(word(last_)) && address == last_ + 4) {
            slotOutside_ = last_;  // its delay slot is the driver's: the return is after it
            // The instruction just completed is the delay slot itself, so the current registers
            // are the ones at return. The target is known at the next completion.
            returned(now);
        } else if (beforeLast_ >= 0 && isJmpl(word(beforeLast_)) && last_ == beforeLast_ + 4 &&
                   placement_.holds(beforeLast_)) {
            checkReturn(beforeLast_, address);
            // Here the driver's target instruction has already run, so the values from after the
            // delay slot are used.
            returned(after_);
        } else {
            returned(after_);
            // Later wrong ways get no sentence, but the history must still move on for the next
            // completion to be judged correctly.
            if (!countWrongWay()) return advance(address, now);
            std::string how;
            // last_ needs no test for -1: being inside means that at least one instruction
            // completed before this one.
            if (transfers(word(last_)) && address == last_ + 4) {
                how = "by " + kindOf(word(last_)) + " (" + shown(last_) + ")";
            } else if (beforeLast_ >= 0 && transfers(word(beforeLast_)) && last_ == beforeLast_ + 4) {
                how = "by " + kindOf(word(beforeLast_)) + " (" + shown(beforeLast_) + ") to " + std::to_string(address);
            } else {
                how = "by running on past its last instruction (" + shown(last_) + ") into " + std::to_string(address);
            }
            firstWrong_ = "the subroutine was left " + how + ", not by a jmpl return";
        }
    }
    advance(address, now);
}

void HarnessCalls::advance(std::int32_t address, const std::array<std::int32_t, 32>& now) {
    beforeLast_ = last_;
    last_ = address;
    after_ = now;
}

}  // namespace velatrix::cli
