/*
 * Keeps one source line per loaded word, so that index k stands for address 4k in both directions.
 * Breakpoints are stored apart from the program and turned into addresses only on request, so they
 * outlast a new load().
 */
#include "session/LoadedProgram.h"

#include <algorithm>

#include "assembler/Assembler.h"

namespace velatrix {

// `wordsLoaded` must not exceed the number of lines the image lists.
void LoadedProgram::load(const Assembler& image, std::int32_t wordsLoaded) {
    words_ = image.m_instructionCount;
    lines_.assign(image.m_instructionLines.begin(), image.m_instructionLines.begin() + wordsLoaded);
    labels_ = CodeLabels::of(image);
}

int LoadedProgram::lineOfAddress(std::int32_t address) const {
    if (address < 0 || address % 4 != 0) return -1;
    const auto word = static_cast<std::size_t>(address / 4);
    return word < lines_.size() ? lines_[word] : -1;
}

std::vector<std::int32_t> LoadedProgram::addressesOfLine(int line) const {
    std::vector<std::int32_t> addresses;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (lines_[k] == line) addresses.push_back(static_cast<std::int32_t>(4 * k));
    }
    return addresses;
}

void LoadedProgram::setBreakpointLines(std::vector<int> lines) {
    // resolveBreakpoints() searches this list by halving, which needs it sorted.
    std::sort(lines.begin(), lines.end());
    breakpointLines_ = std::move(lines);
}

std::vector<std::int32_t> LoadedProgram::resolveBreakpoints() const {
    std::vector<std::int32_t> addresses = breakpointAddresses_;
    for (std::size_t k = 0; k < lines_.size(); ++k) {
        if (std::binary_search(breakpointLines_.begin(), breakpointLines_.end(), lines_[k]))
            addresses.push_back(static_cast<std::int32_t>(4 * k));
    }
    std::sort(addresses.begin(), addresses.end());
    // unique() drops only neighbours that are equal, hence the sort before it; a line and an
    // address breakpoint on one word become one entry.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}

}  // namespace velatrix
