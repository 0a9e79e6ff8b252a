#pragma once

#include <string_view>

namespace velatrix::text {

// White space where the assembler trims text: space, tab, line feed,
// vertical tab, form feed and carriage return.
constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsWhiteSpace(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

constexpr std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
    while (!s.empty() && IsWhiteSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace velatrix::text
