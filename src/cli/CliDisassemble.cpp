/*
 * Turns an assembly source into one that assembles back to the same image, by assembling it and
 * printing the words that came out. disassembleCommand checks the paths and reads the file,
 * disassembleSource does the work on text in memory, and the result is written only when that
 * succeeded. Messages go to `err`, apart from the source, and the returned status tells the kinds
 * of failure apart.
 */
#include "cli/CliDisassemble.h"
#include "cli/CliOutput.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>

#include "assembler/Assembler.h"
#include "assembler/Disassembler.h"
#include "cli/CliRun.h"

namespace velatrix::cli {

namespace {


}  // namespace

CLI::App* addDisassembleCommand(CLI::App& app, DisassembleOptions& options) {
    CLI::App* command = app.add_subcommand(
        "disassemble", "Print a source, one instruction per line, that assembles to the same image.");
    command->add_option("FILE", options.file, "assembly source file")->required();
    command->add_option("-o,--output", options.output, "write the source to this file instead")
        ->check(emptyPathProblem);
    return command;
}

int disassembleSource(std::string_view name, std::string_view text, std::string& source, std::ostream& err) {
    auto assembler = std::make_unique<Assembler>();
    if (assembleInto(*assembler, name, text, err) != 0) {
        return kExitAssemblyError;
    }
    // Both spans are views into the arrays of `assembler`, cut to the parts in use, so it has to
    // outlive the comparison below.
    const std::span<const std::uint32_t> code(assembler->m_code.data(),
                                              static_cast<std::size_t>(assembler->m_instructionCount));
    const std::span<const std::uint8_t> data(assembler->m_data.data(),
                                             static_cast<std::size_t>(assembler->m_dataSize));
    source = disassembleProgram(code, data);
    // Only a program whose branches name more than 200 different places can
    // get here: say so rather than hand out a source that differs silently.
    const std::string difference = imageDifference(source, code, data);
    // A difference is only a warning: `source` stays filled and the status is still kExitOk, so
    // the caller writes it.
    if (!difference.empty()) {
        err << kToolName << ": warning: the disassembly of " << name
            << " does not assemble to the same image: " << difference << '\n';
    }
    return kExitOk;
}

int disassembleCommand(const DisassembleOptions& options, std::ostream& out, std::ostream& err) {
    // Tested before anything is read, since writing over FILE would destroy the program being
    // disassembled.
    if (const std::string refused = outputOverInput("-o", options.output, {options.file}); !refused.empty()) {
        err << kToolName << ": " << refused << '\n';
        return kExitUsage;
    }
    std::string text;
    std::string error;
    if (!readSourceFile(options.file, text, error)) {
        err << kToolName << ": " << error << '\n';
        return kExitUsage;
    }
    std::string source;
    const int status = disassembleSource(options.file, text, source, err);
    if (status != kExitOk) {
        return status;  // nothing is written
    }
    return writeResult(options.output, source, out, err);
}

}  // namespace velatrix::cli
