#pragma once
// How a harnessed program went in and out of the graded subroutine: the
// student's code must be entered only by the driver's `call student` and
// left only by a `jmpl` back to the instruction after that call's delay
// slot. A listener of the session's completion trace (trace/
// CompletionTrace.h) follows the instructions in the order they complete:
//
//   in    an instruction of the student's code completes after one of the
//         driver's: it must be `student` itself, two instructions after a
//         `call` (the call, its delay slot, the target)
//   out   one of the driver's completes after one of the student's: two
//         instructions after the student's `jmpl` (the jmpl, its delay
//         slot, the target), or right after it when the jmpl is the
//         student's last instruction and its delay slot the driver's; the
//         target must be the call's address + 8
//
// Anything else (a fall into or out of the code, a `ba` in, a branch or a
// call out, a return elsewhere) is a wrong way, described in one sentence.
//
// For `preserved`, each register's value is taken when the code is entered
// (the machine after the call's delay slot) and when it returns (after the
// jmpl's delay slot), for every call; the first call that changes one is
// the one kept for it. Nothing is allocated while the machine runs but the
// first wrong way's sentence.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trace/CompletionTrace.h"

namespace velatrix {
class Assembler;
}

namespace velatrix::cli {

// Where the graded file sits in the combined program.
struct HarnessPlacement {
    std::int32_t entry = -1;       // the address of the driver's label "student"
    std::int32_t markerLine = 0;   // the driver's marker line, from 1
    std::int32_t studentLines = 0; // the graded file's lines
    std::vector<bool> student;     // by instruction word: assembled from the graded file's lines
    std::vector<std::int32_t> lines;  // by instruction word: its line of the combined program, from 1
    std::vector<std::string> driverText, studentText;  // the two files' lines, for messages
    std::string driverName, studentName;  // the two files' names, for messages ("driver.s")
    bool holds(std::int32_t address) const {
        const auto k = static_cast<std::size_t>(address / 4);
        return address >= 0 && k < student.size() && student[k];
    }
    // Instruction words of the graded file.
    std::int32_t studentWords() const;
    // Where line `line` (from 1) of the combined program came from: the
    // graded file's own line, or the driver's.
    struct Place {
        bool student = false;
        std::int32_t line = 0;
    };
    Place place(std::int32_t line) const;
    // "line 3: ba done" (the graded file's line, without its comment) or
    // "the driver's line 2: call student", for the instruction at `address`.
    std::string shown(std::int32_t address) const;
    // "triple.s:3" (the graded file's name and line) or "driver.s:2" for
    // the instruction at `address`, as the assembler's messages place a line.
    std::string where(std::int32_t address) const;
};

// The line of a driver after which the graded file goes.
inline constexpr std::string_view kHarnessMarker = "student:";

// The driver's text with `student` after its marker line; empty when the
// driver has no marker line.
std::optional<std::string> combineHarness(std::string_view driver, std::string_view student);

// Where the lines of combineHarness(driver, studentText) come from (the
// words not yet known).
HarnessPlacement harnessLines(std::string_view driver, std::string_view studentText);
// The words too, from `image` assembled from the combined text.
void placeWords(HarnessPlacement& placement, const Assembler& image);
// Both.
HarnessPlacement placeHarness(const Assembler& image, std::string_view driver, std::string_view studentText);

class HarnessCalls final : public trace::CompletionTrace::Listener {
public:
    HarnessCalls(const HarnessPlacement& placement, const std::vector<int>& preserved);

    void onStart(const Processor& p) override;
    void onCompleted(const Processor& p, std::uint16_t address) override;

    std::int32_t calls() const { return calls_; }      // times the code was entered
    std::int32_t returns() const { return returns_; }  // times it was left
    std::int32_t wrongWays() const { return wrong_; }
    // The first wrong way in or out; empty when none.
    const std::string& firstWrongWay() const { return firstWrong_; }

    // One "preserved" register, in the order given: its values at a call
    // and at the return from it (the first call that changed it, else the
    // last); returned false while that call has not returned.
    struct Kept {
        bool returned = false;
        std::int32_t call = 0;  // from 1; 0: never called
        std::int32_t atCall = 0;
        std::int32_t atReturn = 0;
    };
    const std::vector<Kept>& kept() const { return kept_; }

private:
    // Counts a wrong way; true for the first, whose sentence the caller makes.
    bool countWrongWay();
    // A jmpl at `jmpl` that took the code out to `target`.
    void checkReturn(std::int32_t jmpl, std::int32_t target);
    void advance(std::int32_t address, const std::array<std::int32_t, 32>& now);
    void snapshot(const Processor& p, std::array<std::int32_t, 32>& into) const;
    void entered(const std::array<std::int32_t, 32>& now);
    void returned(const std::array<std::int32_t, 32>& now);

    const HarnessPlacement& placement_;
    std::vector<int> preserved_;
    std::vector<Kept> kept_;
    // The two instructions completed last (-1: none yet) and the registers
    // after the last one.
    std::int32_t last_ = -1, beforeLast_ = -1;
    std::array<std::int32_t, 32> after_{};
    bool inside_ = false;
    std::int32_t returnTo_ = -1;       // the call's address + 8; -1 when not entered by a call
    std::int32_t slotOutside_ = -1;    // the student's last jmpl whose delay slot was the driver's
    std::int32_t calls_ = 0, returns_ = 0, wrong_ = 0;
    std::string firstWrong_;
};

}  // namespace velatrix::cli
