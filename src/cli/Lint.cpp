/*
 * Assembles a source text and adds the assembler's own warnings to those found by scanning the
 * lines for forms that are accepted but do not do what they seem to. The scan works on text with
 * comments cut off and stops at the end of the program, before any appended listing. Results are
 * sorted by line, then printed by lintLines, while lintCommand turns them into an exit code.
 */
#include "cli/Lint.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <ostream>
#include <regex>
#include <sstream>

#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "assembler/Listing.h"
#include "cli/CliOutput.h"
#include "cli/CliRun.h"

namespace velatrix::cli {

namespace {

constexpr int kLintWarnings = 1;

// The line without its comment.
std::string code(const std::string& line) { return line.substr(0, line.find('#')); }

std::string firstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    // For "loop: ld" this gives "ld". With nothing after the label the second read fails and the
    // label itself is returned, which matches none of the words looked for.
    if (word.ends_with(':')) in >> word;  // a label first
    return word;
}

bool blank(const std::string& text) { return text.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

LintResult lintSource(std::string_view text) {
    LintResult result;
    auto image = std::make_unique<Assembler>();
    const TextLineSource source(text);
    // A failed assembly does not end the check: the warnings gathered so far and the line scan
    // below still reach the caller.
    if (image->Assemble(source) != 0) {
        result.assembled = false;
        result.failure = "line " + std::to_string(image->report().line) + ": " + image->report().reason;
    }
    for (const AssemblyReport::Warning& w : image->report().warnings) result.warnings.push_back({w.line, w.text});

    // In "%r1+8" the first group is "%r1" and the second "+8"; spaces around the sign are allowed.
    // With a comma, as in "%r1, 8", nothing matches.
    static const std::regex kOffset(R"((%r[0-9]+)\s*([+-]\s*[A-Za-z0-9_]+))");
    constexpr std::string_view kNoMemory[] = {"ldsb", "ldsh", "ldub", "lduh", "ldd", "stb", "sth", "std", "swap"};
    const std::int32_t lines = source.lineCount();
    // Walks back over listing lines and over lines that are blank once their comment is gone, so
    // end is one past the last line of program text.
    std::int32_t end = lines;  // past the program: the appended listing
    while (end > 0 && (IsListingLine(source.line(end - 1)) || blank(code(source.line(end - 1))))) --end;
    std::int32_t listing = 0;  // its first line
    // Counted from 1, so 0 can stand for no listing.
    for (std::int32_t i = end; i < lines && listing == 0; ++i) listing = IsListingLine(source.line(i)) ? i + 1 : 0;
    bool ended = false;
    for (std::int32_t i = 0; i < end; ++i) {
        const std::string line = code(source.line(i));
        if (blank(line)) continue;
        const std::string word = firstWord(line);
        // Only the first line with code after ".end" is reported, since one warning covers the
        // rest.
        if (ended) {
            result.warnings.push_back({i + 1, "this line comes after \".end\" and is not assembled"});
            break;
        }
        if (word == ".end") {
            ended = true;
            continue;
        }
        std::smatch m;
        if (std::regex_search(line, m, kOffset)) {
            result.warnings.push_back({i + 1, "\"" + m.str(0) + "\" reads as " + m.str(1) + ": the \"" + m.str(2) +
                                                  "\" is dropped; an offset is an operand of its own (ld " + m.str(1) +
                                                  ", 8, %r2)"});
        }
        // Independent of the offset test above: "ldub %r1+4, %r2" gets both warnings.
        if (std::find(std::begin(kNoMemory), std::end(kNoMemory), word) != std::end(kNoMemory)) {
            result.warnings.push_back({i + 1, "\"" + word +
                                                  "\" neither loads nor stores on this machine: only ld and st move "
                                                  "words to and from memory"});
        } else if (word == "save" || word == "restore") {
            result.warnings.push_back({i + 1, "\"" + word + "\" does nothing on this machine"});
        }
    }
    if (listing > 0) {
        result.warnings.push_back({listing, "an assembler listing is appended from here; it is not part of the program"});
    }
    // The sort must be stable: warnings on the same line keep the order they were added in, the
    // assembler's first.
    std::stable_sort(result.warnings.begin(), result.warnings.end(),
                     [](const LintWarning& a, const LintWarning& b) { return a.line < b.line; });
    return result;
}

std::string lintLines(std::string_view name, const LintResult& result) {
    return lintLines(linesOf(name), result);
}

// The caller's place function supplies the text in front of each warning, so line numbers can be
// shown in terms of another file. No warnings give an empty string.
std::string lintLines(const std::function<std::string(std::int32_t)>& place, const LintResult& result) {
    std::string lines;
    for (const LintWarning& w : result.warnings) lines += place(w.line) + ": warning: " + w.text + "\n";
    return lines;
}

CLI::App* addLintCommand(CLI::App& app, LintOptions& options) {
    CLI::App* command =
        app.add_subcommand("lint", "Warn about what the language accepts silently (0x10, %r1+8, ldub, ...).");
    command->add_option("FILE", options.file, "assembly source file")->required();
    return command;
}

int lintCommand(const LintOptions& options, std::ostream& out, std::ostream& err) {
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    const LintResult result = lintSource(text);
    out << lintLines(options.file, result);
    // Warnings are already on the output stream at this point, and a failed assembly decides the
    // exit code even when there are some.
    if (!result.assembled) {
        err << options.file << ": " << result.failure << '\n';
        return kExitAssemblyError;
    }
    return result.warnings.empty() ? kExitOk : kLintWarnings;
}

}  // namespace velatrix::cli
