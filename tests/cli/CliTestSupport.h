#pragma once
// Helpers shared by the command-line tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velatrix::cli::testing {

// The forwarding program: dependent adds, a store, a load and a load-use.
inline constexpr std::string_view kForwardingProgram =
    "# forwarding\r\n"
    ".org\r\n"
    "    add %r0, 5, %r1\r\n"
    "    add %r0, 7, %r2\r\n"
    "    add %r1, %r2, %r3\r\n"
    "    st %r0, 8, %r3\r\n"
    "    ld %r0, 8, %r4\r\n"
    "    add %r4, 1, %r5\r\n"
    "end: ba end\r\n"
    "    add %r0, %r0, %r0\r\n";

// The loop of examples/countdown.s: `loop` at 8, `end` at 24. Its subcc/bne
// pair needs a 5 ns clock period.
inline constexpr std::string_view kCountdown =
    ".org\n"
    "        add %r0, 5, %r1\n"
    "        add %r0, 0, %r2\n"
    "loop:   add %r2, %r1, %r2\n"
    "        subcc %r1, 1, %r1\n"
    "        bne loop\n"
    "        add %r3, 1, %r3\n"
    "end:    ba end\n"
    "        add %r0, %r0, %r0\n";

// The window blocks of a text run from its last "=== Registers ===" on:
// lines of the block titled `title`, or nothing when there is no such block.
inline std::vector<std::string> finalBlock(const std::string& output, std::string_view title) {
    const std::string registersHeading = "=== Registers ===\n";
    std::size_t pos = output.rfind(registersHeading);
    if (pos == std::string::npos) {
        return {};
    }
    const std::string heading = "=== " + std::string(title) + " ===\n";
    pos = output.find(heading, pos);
    if (pos == std::string::npos) {
        return {};
    }
    pos += heading.size();
    std::vector<std::string> lines;
    while (pos < output.size() && output.compare(pos, 4, "=== ") != 0) {
        const std::size_t end = output.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(output.substr(pos));
            break;
        }
        lines.push_back(output.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

}  // namespace velatrix::cli::testing
