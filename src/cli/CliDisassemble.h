#pragma once
// velatrix-cli disassemble FILE [-o OUT]
//     assembles FILE and writes a source that assembles to the same image:
//     the data as .word lines, one instruction per line, branch and call
//     targets as labels L<address>, the address and the word in hexadecimal
//     as a comment on every line (see disassembleProgram in
//     assembler/Disassembler.h). Exit status as for assemble.

#include <iosfwd>
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace velatrix::cli {

struct DisassembleOptions {
    std::string file;
    std::string output;  // empty: standard output (the command line refuses -o '')
};

// Adds the subcommand to `app`; its arguments land in `options`.
CLI::App* addDisassembleCommand(CLI::App& app, DisassembleOptions& options);

// The command on source text already in memory; `name` names the source in
// messages. Fills `source` and returns kExitOk, or reports the failing line
// and returns kExitAssemblyError. Should the text not assemble back to the
// same image, a warning on `err` says where.
int disassembleSource(std::string_view name, std::string_view text, std::string& source, std::ostream& err);

// The command on a file.
int disassembleCommand(const DisassembleOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
