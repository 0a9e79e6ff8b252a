/*
 * Reads input files into memory, compares paths so that an output does not land on an input, and
 * carries results to a file or to standard output. Both readers build the content in a local
 * string and hand it over as the last step, so a caller's text is unchanged after a failure. File
 * writing runs through an OutputFile in two steps, openOutput and then closeOutput, and nothing
 * counts as written until the second succeeds. Standard output is judged after a flush, with errno
 * supplying the reason, so code that writes there should clear errno beforehand.
 */
#include "cli/CliOutput.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/CliRun.h"

namespace velatrix::cli {

bool readRegularFile(const std::string& path, std::string& text, std::string& error) {
    // O_NONBLOCK makes opening a FIFO for reading return at once instead of waiting for a writer;
    // the type check below then refuses it. O_CLOEXEC keeps the descriptor out of programs started
    // by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = path + (errno == ENOENT ? std::string(": no such file")
                                        : ": cannot be read (" + std::string(std::strerror(errno)) + ")");
        return false;
    }
    struct stat info {};
    // The check uses the open descriptor rather than the path, so the file examined is the one
    // that is read, even if the path is replaced in between.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // When fstat itself failed, info is still zeroed, so this is false and the general message
        // is used.
        const bool directory = S_ISDIR(info.st_mode);
        ::close(fd);
        error = path + (directory ? ": is a directory, not a file"
                                  : ": is not a regular file (a FIFO, a socket or a device), and is not read");
        return false;
    }
    std::string content;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal that interrupts the read is no error; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": read error (" + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(n));
        // Checked after each block, so at most one buffer beyond the limit is held in memory. A
        // file of exactly kMaxSourceBytes passes.
        if (content.size() > kMaxSourceBytes) {
            ::close(fd);
            error = path + ": file too large (more than " + std::to_string(kMaxSourceBytes) + " bytes)";
            return false;
        }
    }
    ::close(fd);
    text = std::move(content);
    return true;
}

bool samePath(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // equivalent compares the files themselves, so two hard links or a symbolic link and its
    // target match. It needs existing files; otherwise the resolved absolute paths are compared
    // below.
    if (fs::equivalent(a, b, ec) && !ec) return true;
    const fs::path x = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path y = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && x == y;
}

bool insideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path inner = fs::weakly_canonical(fs::absolute(path, ec), ec);
    const fs::path outer = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    if (ec) return false;
    // Compared component by component, not as text: /a/bc is not inside /a/b, although the string
    // begins the same. The folder itself counts as inside, since the loop then runs out of outer
    // components without a mismatch.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the trailing "" of a path that ends in "/"
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

std::string outputOverInput(std::string_view option, const std::string& output,
                            std::initializer_list<std::string> inputs) {
    for (const std::string& input : inputs) {
        if (!output.empty() && !input.empty() && samePath(output, input)) {
            return std::string(option) + " " + output + ": is the input " + input +
                   ", which would be overwritten; name another file";
        }
    }
    return {};
}

bool readSourceFile(const std::string& path, std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing file may also set the error code; it is let through so that the next test gives it
    // the plainer message.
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
    // The last block usually ends early and sets the stream's fail state, so gcount bytes are
    // appended before the loop looks at the stream again.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        content.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxSourceBytes) {
            error = path + ": file too large (more than " + std::to_string(kMaxSourceBytes) + " bytes)";
            return false;
        }
    }
    // Reaching the end sets eof and fail but not bad, so bad alone tells a read error from a
    // normal end.
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    text = std::move(content);
    return true;
}

std::string emptyPathProblem(const std::string& path) { return path.empty() ? "the path is empty" : std::string(); }

bool openOutput(const std::string& path, OutputFile& file, std::ostream& err) {
    std::string error;
    if (file.open(path, error)) return true;
    err << kToolName << ": " << path << ": " << error << '\n';
    return false;
}

bool closeOutput(const std::string& path, OutputFile& file, std::ostream& err) {
    std::string error;
    if (file.commit(error)) return true;
    err << kToolName << ": " << path << ": " << error << '\n';
    return false;
}

std::string outputProblem(const std::string& path) {
    // The probe is never committed, so the file at path keeps its content.
    OutputFile probe;
    std::string error;
    return probe.open(path, error) ? std::string() : error;  // removed again as it goes
}

int writeTextFile(const std::string& path, std::string_view text, std::ostream& err) {
    OutputFile file;
    if (!openOutput(path, file, err)) return kExitUsage;
    file << text;
    return closeOutput(path, file, err) ? kExitOk : kExitUsage;
}

int writeResult(const std::string& path, std::string_view text, std::ostream& out, std::ostream& err) {
    if (!path.empty()) return writeTextFile(path, text, err);
    // Cleared so that a reason printed by finishOutput does not come from some earlier, unrelated
    // call.
    errno = 0;
    out << text;
    return finishOutput(out, err);
}

int reportOutputFailure(std::ostream& err, int error) {
    err << kToolName << ": cannot write to standard output";
    // Zero means that no reason is known, and the message then ends without one.
    if (error != 0) err << " (" << std::strerror(error) << ')';
    err << '\n';
    return kExitUsage;
}

int finishOutput(std::ostream& out, std::ostream& err) {
    // Buffered text may fail to go out only at this point, so the stream is tested after the
    // flush.
    out.flush();
    return out ? kExitOk : reportOutputFailure(err, errno);
}

int finishCommand(int status, std::ostream& out, std::ostream& err) {
    // Flushing again here would print a second message for the same failure.
    if (status == kExitUsage && !out) return status;  // the command reported it
    const int flushed = finishOutput(out, err);
    return flushed == kExitOk ? status : flushed;
}

}  // namespace velatrix::cli
