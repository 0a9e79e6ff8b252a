/*
 * Writes output through a stream buffer on a raw descriptor and puts the finished file in place
 * with a rename. open() picks one of two ways: a temporary file beside the target, or the target
 * itself when it is not a regular file; an empty temporary_ records the second for commit() and
 * discard(). Bytes collect in the Buffer, which keeps the first errno, so a failure during
 * ordinary output comes to light at commit() at the latest. Every way out detaches the buffer from
 * the stream before destroying it.
 */
#include "cli/OutputFile.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velatrix::cli {

namespace {

std::string reasonOf(int error) { return std::strerror(error); }

// The folder part of `path` ("." when it has none) and its last part.
std::string folderOf(const std::string& path) {
    // "out/a.json" gives "out", "a.json" gives ".", and "/a.json" gives "/" rather than an empty
    // string.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode() {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // result is 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// Writes to a file descriptor through a buffer of its own, and remembers the
// first error (errno) of any write.
class OutputFile::Buffer final : public std::streambuf {
public:
    explicit Buffer(int fd) : fd_(fd) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
    // Closes without flushing: bytes still in the buffer are dropped, so only finish() completes a
    // file.
    ~Buffer() override { close(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    int fd() const { return fd_; }
    int error() const { return error_; }
    // Flushes, syncs (unless `sync` is false) and closes; false on any failure.
    bool finish(bool syncToDisk) {
        flush();
        // EINVAL and EROFS mean that the descriptor does not support syncing, which is not a lost
        // write.
        if (error_ == 0 && syncToDisk && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) error_ = errno;
        // The close runs even after an earlier error, so the descriptor is released, but its errno
        // does not replace the first one.
        if (!close() && error_ == 0) error_ = errno;
        return error_ == 0;
    }
    bool close() {
        if (fd_ < 0) return true;
        const int fd = fd_;
        // Cleared before closing, so that the destructor after finish() does not close a number
        // the system may have given to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }

protected:
    int_type overflow(int_type ch) override {
        // A successful flush empties the buffer, which makes room for `ch`. A call with eof asks
        // for the flush only and must return something other than eof.
        if (!flush()) return traits_type::eof();
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
        return ch;
    }
    int sync() override { return flush() ? 0 : -1; }

private:
    bool flush() {
        const char* from = pbase();
        const char* const end = pptr();
        // write() may take only part of the bytes, so the loop goes on from where it stopped. Once
        // error_ is set nothing more is written, which keeps later bytes from landing after a gap.
        while (error_ == 0 && from < end) {
            const ssize_t n = ::write(fd_, from, static_cast<std::size_t>(end - from));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = errno;
                break;
            }
            from += n;
        }
        setp(bytes_.data(), bytes_.data() + bytes_.size());
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    std::array<char, 65536> bytes_{};
};

// A stream without a buffer has badbit set, so output before open() is refused.
OutputFile::OutputFile() : std::ostream(nullptr) {}

OutputFile::~OutputFile() { discard(); }

bool OutputFile::is_open() const { return buffer_ != nullptr; }

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    clear();
    std::string target = path;
    struct stat info {};
    // stat() follows links, so `info` describes the file that a link names.
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        error = "cannot be written (" + reasonOf(EISDIR) + ")";
        return false;
    }
    int fd = -1;
    if (exists && !S_ISREG(info.st_mode)) {
        // A device or a FIFO: written in place.
        fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot be written (" + reasonOf(errno) + ")";
            return false;
        }
        temporary_.clear();
    } else {
        if (exists) {
            // Through a symbolic link to the file it names.
            if (char* resolved = ::realpath(path.c_str(), nullptr)) {
                target = resolved;
                std::free(resolved);
            }
        } else if (::access(path.c_str(), F_OK) != 0 && errno != ENOENT) {
            error = "cannot be written (" + reasonOf(errno) + ")";
            return false;
        }
        // In the target's own folder, because rename() works only within one file system. mkostemp
        // replaces the X's in `pattern`, which then holds the real name.
        std::string pattern = folderOf(target) + "/." + nameOf(target) + ".XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            error = "cannot be written (" + reasonOf(errno) + ")";
            return false;
        }
        // mkostemp makes the file with mode 0600, and fchmod does not apply the umask, so
        // newFileMode() has to.
        const mode_t mode = exists ? (info.st_mode & 07777) : newFileMode();
        if (::fchmod(fd, mode) != 0) {
            // Kept because close and unlink may change errno.
            const int saved = errno;
            ::close(fd);
            ::unlink(pattern.c_str());
            error = "cannot be written (" + reasonOf(saved) + ")";
            return false;
        }
        temporary_ = pattern;
    }
    target_ = target;
    buffer_ = std::make_unique<Buffer>(fd);
    // Setting the buffer also clears the stream's error state.
    rdbuf(buffer_.get());
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (buffer_ == nullptr) {
        error = "write error";
        return false;
    }
    const bool inPlace = temporary_.empty();
    // A file written in place is not synced. bad() adds failures that the stream noticed itself;
    // `saved` is then 0 and the message has no reason in brackets.
    bool ok = buffer_->finish(!inPlace) && !bad();
    int saved = buffer_->error();
    if (ok && !inPlace && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "write error";
        if (saved != 0) error += " (" + reasonOf(saved) + ")";
        discard();
        setstate(std::ios::badbit);
        return false;
    }
    if (!inPlace) {
        // The rename itself reaches the disk with its folder.
        const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    temporary_.clear();
    rdbuf(nullptr);
    buffer_.reset();
    clear();
    return true;
}

void OutputFile::discard() {
    rdbuf(nullptr);
    buffer_.reset();
    // Empty for a target written in place and after a commit, so neither is ever unlinked here.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace velatrix::cli
