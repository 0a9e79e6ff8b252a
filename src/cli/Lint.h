#pragma once
// velatrix-cli lint FILE: what the language accepts without a word, said.
// The assembler's own warnings (a number such as 0x10 read as 0, %r32
// encoded as %r0, a label that is not defined, a program without
// instructions), and what only a linter says:
//   - "%r1+8": the "+8" is dropped;
//   - ldub, stb, ldd, swap, ... do not load or store on this machine (only
//     ld and st do); save and restore do nothing;
//   - a listing appended after the program;
//   - lines after ".end", which are not assembled.
// check and grade run it with --lint or an expectation file's "lint": true,
// its warnings in the feedback.
//
// Exit status of lint: 0 nothing to say, 1 warnings, 2 bad usage, 3 the
// file does not assemble.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace velatrix::cli {

struct LintWarning {
    std::int32_t line = 0;  // from 1; 0 for the whole program
    std::string text;
};

struct LintResult {
    bool assembled = true;
    std::string failure;  // when it does not: the assembler's reason, "FILE:LINE: ..."
    std::vector<LintWarning> warnings;  // by line
};

LintResult lintSource(std::string_view text);

// "FILE:LINE: warning: TEXT", one a line.
std::string lintLines(std::string_view name, const LintResult& result);
// The same, each line named by `place` ("NAME:LINE" for a line, "NAME" for
// 0): a harnessed program's lines as the student's file's or the driver's.
std::string lintLines(const std::function<std::string(std::int32_t)>& place, const LintResult& result);

struct LintOptions {
    std::string file;
};
CLI::App* addLintCommand(CLI::App& app, LintOptions& options);
int lintCommand(const LintOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
