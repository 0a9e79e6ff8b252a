/*
 * Scores how alike assembled programs are by their instructions, not their source text.
 * normalisedProgram turns an image into a list of lines, similarity compares two such lists, and
 * similarPairs runs that comparison over a batch and sorts the pairs that reach the threshold. The
 * functions share no state, and similarPairs does no normalising itself, so it needs lists that
 * already are.
 */
#include "cli/Similarity.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "assembler/Assembler.h"
#include "assembler/Disassembler.h"

namespace velatrix::cli {

namespace {

constexpr std::size_t kShortest = 4;

bool isNoOp(const std::string& line) {
    // Writes %r0 (the last operand) and is no store, branch or jump.
    const bool writesR0 = line.size() >= 5 && line.ends_with(", %r0");
    // The test reads the disassembled text, so it depends on the disassembler's spelling. The "cc
    // " search keeps instructions that discard their result but still set condition codes, which a
    // later branch may read.
    const bool sideEffect = line.starts_with("st") || line.starts_with("b") || line.starts_with("call") ||
                            line.starts_with("jmpl") || line.find("cc ") != std::string::npos;
    return writesR0 && !sideEffect;
}

}  // namespace

std::vector<std::string> normalisedProgram(const Assembler& image) {
    std::vector<std::string> lines;
    std::map<std::string, std::string> names;
    for (std::int32_t i = 0; i < image.m_instructionCount; ++i) {
        std::string line = disassemble(image.m_code[static_cast<std::size_t>(i)], 4 * i);
        // Dropped before the renaming, so a register that appears only in a no-op takes no number.
        if (isNoOp(line)) continue;
        const bool transfer = line.starts_with("b") || line.starts_with("call");
        if (transfer) line = line.substr(0, line.find(' '));  // the target is the program's own
        // Each register name %rN in order of first use becomes %1, %2, ...; %r0 stays.
        std::string renamed;
        for (std::size_t i = 0; i < line.size();) {
            std::size_t end = i + 2;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            // Anything but %r followed by a digit is copied one character at a time.
            if (line.compare(i, 2, "%r") != 0 || end == i + 2) {
                renamed += line[i++];
                continue;
            }
            const std::string reg = line.substr(i, end - i);
            if (reg == "%r0") {
                renamed += reg;
            } else {
                auto [entry, added] = names.try_emplace(reg, "");
                // The size already counts the entry just added, so the first register becomes %1.
                if (added) entry->second = "%" + std::to_string(names.size());
                renamed += entry->second;
            }
            i = end;
        }
        lines.push_back(std::move(renamed));
    }
    return lines;
}

// Keeps a single row of the longest-common-subsequence table; diagonal saves the value from the
// row above, one column left, before it is overwritten. Lines x, y, z against x, z share 2, which
// gives 2 * 2 / 5 = 0.8. Two empty lists return early, as the division would be 0 / 0.
double similarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() && b.empty()) return 1;
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return 2.0 * static_cast<double>(row[b.size()]) / static_cast<double>(a.size() + b.size());
}

std::vector<SimilarPair> similarPairs(const std::vector<std::pair<std::string, std::vector<std::string>>>& programs,
                                      double threshold) {
    std::vector<SimilarPair> pairs;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (programs[i].second.size() < kShortest) continue;
        for (std::size_t j = i + 1; j < programs.size(); ++j) {
            if (programs[j].second.size() < kShortest) continue;
            const double alike = similarity(programs[i].second, programs[j].second);
            if (alike >= threshold) pairs.push_back({programs[i].first, programs[j].first, alike});
        }
    }
    // Stable, so equal scores keep the order of programs; they come out by name only if the caller
    // passes them by name.
    std::stable_sort(pairs.begin(), pairs.end(), [](const SimilarPair& x, const SimilarPair& y) { return x.alike > y.alike; });
    return pairs;
}

}  // namespace velatrix::cli
