#pragma once
// grade --similarity: pairs of submissions whose programs are nearly the
// same once register names and labels no longer count, as a hint for the
// teacher (never a verdict: a short exercise has few ways to be right).
//
// A program is compared by its instructions as assembled, each
// disassembled with %r1..%r31 renamed in the order they first appear
// (%r0 stays), branch and call targets left out, and no-ops (instructions
// that write %r0 and touch no memory) dropped. Two programs are alike by
// 2 * (the longest common subsequence of their lines) / (their lengths
// added).

#include <string>
#include <string_view>
#include <vector>

namespace velatrix {
class Assembler;
}

namespace velatrix::cli {

inline constexpr double kDefaultSimilarity = 0.9;

// The normalised lines of an assembled program.
std::vector<std::string> normalisedProgram(const Assembler& image);

// From 0 (nothing alike) to 1 (the same).
double similarity(const std::vector<std::string>& a, const std::vector<std::string>& b);

struct SimilarPair {
    std::string first;
    std::string second;
    double alike = 0;
};

// Every pair at or above `threshold`, the most alike first (then by name).
// Programs of fewer than 4 normalised lines are left out.
std::vector<SimilarPair> similarPairs(const std::vector<std::pair<std::string, std::vector<std::string>>>& programs,
                                      double threshold = kDefaultSimilarity);

}  // namespace velatrix::cli
