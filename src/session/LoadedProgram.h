#pragma once
// LoadedProgram: what the session knows of the program loaded, beyond the
// machine itself: the source line of every instruction word (the line <->
// address map), the code labels, and the breakpoints, kept as lines and as
// addresses and resolved to addresses against the program loaded.

#include <cstdint>
#include <vector>

#include "assembler/Disassembler.h"

namespace velatrix {

class Assembler;

class LoadedProgram {
public:
    // `image` was loaded with `wordsLoaded` of its instruction words.
    void load(const Assembler& image, std::int32_t wordsLoaded);

    // Instruction words the image listed; -1 before any load.
    std::int32_t words() const { return words_; }
    // Instruction words loaded (those with a line).
    std::size_t wordsLoaded() const { return lines_.size(); }
    // The 0-based source line of the instruction word at `address`; -1 when none.
    int lineOfAddress(std::int32_t address) const;
    // The addresses of the instruction words on 0-based source line `line`.
    std::vector<std::int32_t> addressesOfLine(int line) const;
    const CodeLabels& labels() const { return labels_; }

    // Breakpoints on source lines (any order) and by address.
    void setBreakpointLines(std::vector<int> lines);
    void addBreakpointAddress(std::int32_t address) { breakpointAddresses_.push_back(address); }
    // Every breakpoint as an address of the program loaded, sorted, each once;
    // a line with no instruction word gives none.
    std::vector<std::int32_t> resolveBreakpoints() const;

private:
    std::int32_t words_ = -1;
    std::vector<std::int32_t> lines_;  // entry k: the line of the word at 4k
    CodeLabels labels_;
    std::vector<int> breakpointLines_;                // sorted
    std::vector<std::int32_t> breakpointAddresses_;  // by address or label
};

}  // namespace velatrix
