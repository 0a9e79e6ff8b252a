#pragma once
// What every velatrix-cli command does with files and standard output: read a
// source, open and close an output file, and the one check of standard output
// that every command ends with (a full disk or a closed pipe is an error, never
// a silent success).

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/OutputFile.h"

namespace velatrix::cli {

// Reads the whole file, bytes unchanged. On failure returns false and puts a
// one-line reason in `error` (missing, a directory, unreadable, too large).
bool readSourceFile(const std::string& path, std::string& text, std::string& error);

// As readSourceFile, for the files a grader trusts (expectation files and
// model answers): opened without blocking, and refused unless it is a
// regular file, so that a FIFO or a device cannot hang the grader.
bool readRegularFile(const std::string& path, std::string& text, std::string& error);

// Whether two paths name the same file (or, for one that does not exist
// yet, the same place).
bool samePath(const std::string& a, const std::string& b);
// Whether `path` names a place inside the folder `folder` (at any depth).
bool insideFolder(const std::string& path, const std::string& folder);
// Empty text, or why the output `output` may not be written: it is one of
// `inputs` ("--vcd prog.s: is the input prog.s; ...").
std::string outputOverInput(std::string_view option, const std::string& output,
                            std::initializer_list<std::string> inputs);

// Every file output goes through an OutputFile: written whole or not at all.
// The check of every option that names an output file: "the path is empty"
// for an empty one (it would name no file), else nothing.
std::string emptyPathProblem(const std::string& path);

// Opens `path` for writing; says why not on `err`.
bool openOutput(const std::string& path, OutputFile& file, std::ostream& err);
// Puts it in place; a failed write is reported on `err` ("PATH: write
// error"), and the file at `path` is then left as it was.
bool closeOutput(const std::string& path, OutputFile& file, std::ostream& err);
// Empty, or why `path` could not be written ("cannot be written (...)"):
// tried by making the temporary file beside it, and removing it again.
std::string outputProblem(const std::string& path);

// Writes `text` to the file `path`, bytes unchanged, whole or not at all.
// Returns kExitOk, or kExitUsage after saying on `err` why it could not.
int writeTextFile(const std::string& path, std::string_view text, std::ostream& err);
// `text` to standard output (`out`) when `path` is empty, else to the file.
int writeResult(const std::string& path, std::string_view text, std::ostream& out, std::ostream& err);

// Flushes `out`; on a failed write reports it and returns kExitUsage, else
// kExitOk. Every command's status passes through it (finishCommand).
int finishOutput(std::ostream& out, std::ostream& err);
int reportOutputFailure(std::ostream& err, int error);
// A command's status after the output check: a failed standard output turns
// any status into kExitUsage.
int finishCommand(int status, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
