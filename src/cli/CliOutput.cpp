/*
 * Reads source files and writes results for the commands, turning a failure into one line of text
 * and, where a status is returned, into kExitUsage. A file takes openOutput, the caller's writes,
 * then closeOutput, which looks at the stream state and at the errno that openOutput cleared.
 * Standard output ends in finishOutput instead, and finishCommand folds its outcome into the
 * command's status.
 */
#include "cli/CliOutput.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/CliRun.h"

namespace velatrix::cli {

bool readSourceFile(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        error = path + ": cannot be read (" + ec.message() + ")";
        return false;
    }
    if (!fs::exists(status)) {
        error = path + ": no such file";
        return false;
    }
    if (fs::is_directory(status)) {
        error = path + ": is a directory, not a source file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read (" + std::strerror(errno) + ")";
        return false;
    }
    // Read one byte past the limit, so an over-size file is seen even when
    // its size is not known in advance (a pipe, a device).
    std::string content;
    std::array<char, 65536> buffer{};
    // The last block is usually short: read() then sets eofbit and failbit, but gcount() still
    // counts its bytes, so they are appended before the loop tests the stream again.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxSourceBytes) {
            error = path + ": file too large (more than " + std::to_string(kMaxSourceBytes) + " bytes)";
            return false;
        }
    }
    // Reaching the end also sets failbit, so only bad() tells a read error from a normal end.
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    text = std::move(content);
    return true;
}

bool openOutput(const std::string& path, std::ofstream& file, std::ostream& err) {
    file.open(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        err << kToolName << ": " << path << ": cannot be written (" << std::strerror(errno) << ")\n";
        return false;
    }
    // A successful open can still leave errno set, and closeOutput would print that as the reason
    // of a later write error.
    errno = 0;
    return true;
}

bool closeOutput(const std::string& path, std::ofstream& file, std::ostream& err) {
    // errno keeps the reason of a failed write since the file was opened.
    file.close();
    // An earlier failed write leaves the stream failed, and close() marks it failed when the last
    // flush fails, so one test covers both.
    if (!file) {
        err << kToolName << ": " << path << ": write error";
        if (errno != 0) err << " (" << std::strerror(errno) << ')';
        err << '\n';
        return false;
    }
    return true;
}

int writeTextFile(const std::string& path, std::string_view text, std::ostream& err) {
    std::ofstream file;
    if (!openOutput(path, file, err)) return kExitUsage;
    errno = 0;
    file << text;
    return closeOutput(path, file, err) ? kExitOk : kExitUsage;
}

int writeResult(const std::string& path, std::string_view text, std::ostream& out, std::ostream& err) {
    if (!path.empty()) return writeTextFile(path, text, err);
    errno = 0;
    out << text;
    return finishOutput(out, err);
}

// The caller passes the errno it saw when the output failed, since later calls may change it; 0
// leaves the reason out.
int reportOutputFailure(std::ostream& err, int error) {
    err << kToolName << ": cannot write to standard output";
    if (error != 0) err << " (" << std::strerror(error) << ')';
    err << '\n';
    return kExitUsage;
}

int finishOutput(std::ostream& out, std::ostream& err) {
    out.flush();
    return out ? kExitOk : reportOutputFailure(err, errno);
}

int finishCommand(int status, std::ostream& out, std::ostream& err) {
    if (status == kExitUsage && !out) return status;  // the command reported it
    const int flushed = finishOutput(out, err);
    return flushed == kExitOk ? status : flushed;
}

}  // namespace velatrix::cli
