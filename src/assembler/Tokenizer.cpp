// The line tokenizer and the number reader.
#include <string>
#include <utility>

#include "assembler/Assembler.h"
#include "assembler/TextHelpers.h"

namespace velatrix {

std::int32_t ReadNumber(std::string_view text) {
    text = text::TrimLeft(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Unsigned arithmetic wraps modulo 2^32, which is exactly the reading wanted.
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<std::int32_t>(value);
}

std::string Assembler::TokenizeLine(std::string line, TokenizedLine& result) {
    result = TokenizedLine{};
    const std::string_view text = text::TrimLeft(line);
    if (text.empty()) {
        return {};
    }
    if (text.front() == '.') {
        result.kind = Directive;
    } else if (text.front() != '#') {
        result.kind = Instruction;
    }

    auto append = [&result](std::string& token) {
        if (result.count < kMaxTokens) {
            result.tokens[static_cast<std::size_t>(result.count)] = std::move(token);
            ++result.count;
        }
        token.clear();
    };

    std::string current;
    bool separated = false;  // the first space, which ends the name, has been met
    bool quoted = false;     // inside double quotes, delimiters are ordinary characters
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!quoted) {
            if (c == ':') {
                // A label: everything before the colon is its name, and the
                // rest of the line is handed back to be read as a line of its own.
                TokenizedLine label;
                label.kind = Label;
                label.count = 1;
                label.tokens[0] = std::string(text::Trim(text.substr(0, i)));
                result = std::move(label);
                return std::string(text::Trim(text.substr(i + 1)));
            }
            if (c == '#') {
                if (!current.empty()) {
                    append(current);
                }
                return {};
            }
            if (c == ' ') {
                // Only the first space separates (the name from the operands);
                // later spaces are ignored.
                if (!separated) {
                    append(current);
                    separated = true;
                }
                continue;
            }
            if (c == ',') {
                append(current);
                continue;
            }
        }
        current.push_back(c);
        if (c == '"') {
            quoted = !quoted;
        }
    }
    if (!current.empty()) {
        append(current);
    }
    return {};
}

}  // namespace velatrix
