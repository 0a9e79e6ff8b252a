#include "assembler/Listing.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace velatrix {
namespace {

// The length of the line break that ends just before `end` (2 for CR LF, 1
// for LF or CR), or 0 when there is none there.
std::size_t BreakBefore(std::string_view text, std::size_t end) {
    if (end == 0) return 0;
    if (text[end - 1] == '\n') return end >= 2 && text[end - 2] == '\r' ? 2 : 1;
    return text[end - 1] == '\r' ? 1 : 0;
}

}  // namespace

bool IsListingLine(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (c != '0' && c != '1') return false;
    }
    return true;
}

std::optional<AppendedListing> FindAppendedListing(std::string_view text) {
    // From the end: one or more words, each after a line break ...
    std::size_t end = text.size();
    int words = 0;
    while (end >= 32 && IsListingLine(text.substr(end - 32, 32))) {
        const std::size_t lineBreak = BreakBefore(text, end - 32);
        if (lineBreak == 0) break;
        end -= 32 + lineBreak;
        ++words;
    }
    if (words == 0) return std::nullopt;
    // ... and before them the two line breaks that open the listing.
    for (int k = 0; k < 2; ++k) {
        const std::size_t lineBreak = BreakBefore(text, end);
        if (lineBreak == 0) return std::nullopt;
        end -= lineBreak;
    }
    AppendedListing found;
    found.offset = end;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= end || text[i + 1] != '\n'))) ++found.line;
    }
    return found;
}

}  // namespace velatrix
