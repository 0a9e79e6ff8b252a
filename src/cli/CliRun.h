#pragma once
// velatrix-cli's logic, kept out of main() so that tests can call it without
// starting a process.
//
//   velatrix-cli assemble FILE [-o OUT]
//       writes what the Assemble command leaves in the editor: the source
//       exactly as read, then "\r\n\r\n" and "\r\n" + 32 binary digits per
//       instruction word.
//   velatrix-cli run FILE [--cycles N] [--ns-per-cycle K] [--nanoseconds] [--json]
//                    [--svg OUT [--at-ns T]]
//       assembles, loads, runs N cycles (default 5) at K ns per cycle
//       (default 5, 1..100) and prints the tool windows. With --svg it also
//       writes the datapath schematic with the values after the run, or
//       after the settle of nanosecond T (1..K) of the last cycle; what it
//       prints stays the same.
//   velatrix-cli disassemble FILE [-o OUT]
//       prints a source that assembles to the same image (CliDisassemble.h).
//
// Exit status: 0 success; 1 the program did not assemble ("Error !!" and the
// line number on standard error, nothing on standard output); 2 a bad
// argument or an unreadable, missing or over-size file; 3 an unexpected
// internal failure (reported by main).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velatrix {
class Assembler;
}

namespace velatrix::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitAssemblyError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInternal = 3;

// Source files larger than this are refused, as the editor refuses them.
inline constexpr std::uintmax_t kMaxSourceBytes = 1048575;

struct AssembleOptions {
    std::string file;
    std::string output;  // empty: standard output
};

struct RunOptions {
    std::string file;
    std::int32_t cycles = 5;
    std::int32_t nsPerCycle = 5;
    bool nanoseconds = false;
    bool json = false;
    std::string svg;       // empty: no schematic
    std::int32_t atNs = 0;  // 0: the values after the run
};

// Reads the whole file, bytes unchanged. On failure returns false and puts a
// one-line reason in `error` (missing, a directory, unreadable, too large).
bool readSourceFile(const std::string& path, std::string& text, std::string& error);

// Assembles `text` into `assembler` (Clear, then Assemble). Returns 0, or
// the failing line number after reporting it on `err`: "Error !!", then
// "NAME:LINE: this line could not be assembled".
std::int32_t assembleInto(Assembler& assembler, std::string_view name, std::string_view text, std::ostream& err);

// The two commands on source text already in memory; `name` names the
// source in messages.
int assembleSource(std::string_view name, std::string_view text, std::string& listing, std::ostream& err);
int runSource(std::string_view name, std::string_view text, const RunOptions& options, std::ostream& out,
              std::ostream& err);

// The two commands on files.
int assembleCommand(const AssembleOptions& options, std::ostream& out, std::ostream& err);
int runCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

// Parses the command line (CLI11) and runs the chosen command. Help goes to
// `out` with status 0; argument errors go to `err` with status 2.
int runCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// How the text output shows the Char Format edit: every byte from 0x20 to
// 0x7e as itself, every other byte as ".", and a CR LF pair as a line break.
// No bytes give no lines; a text ending in CR LF ends with an empty line.
std::vector<std::string> charFormatDisplayLines(std::string_view bytes);

}  // namespace velatrix::cli
