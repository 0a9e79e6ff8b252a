#pragma once
// The listing that the Assemble command appends to a program's text: two
// line breaks, then a line break and the 32 binary digits of each
// instruction word. The assembler skips such lines after the program's last
// statement, and an Assemble replaces the listing an earlier one appended.

#include <cstddef>
#include <optional>
#include <string_view>

namespace velatrix {

// Whether a line is one of a listing's: exactly 32 binary digits, nothing
// else.
bool IsListingLine(std::string_view text);

// Where a text ends with an appended listing (at least one word; line breaks
// CR LF, LF or a lone CR, as TextLineSource splits lines): the byte offset
// at which the listing begins, and the 0-based line it was appended to (the
// line that ends at that offset). Replacing the text from that offset on by
// a new listing gives the text the program had plus the new listing.
struct AppendedListing {
    std::size_t offset = 0;
    int line = 0;
};
std::optional<AppendedListing> FindAppendedListing(std::string_view text);

}  // namespace velatrix
