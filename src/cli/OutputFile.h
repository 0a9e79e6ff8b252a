#pragma once
// OutputFile: a file velatrix-cli writes, whole or not at all. The bytes go
// to a temporary file beside the target (".NAME.XXXXXX" in the same folder);
// commit() flushes them, syncs them to the disk, closes the file and renames
// it over the target in one step. A write that fails part-way (a full disk, a
// quota), or an OutputFile destroyed without commit(), removes the temporary
// file and leaves the target as it was: an old report, a source, a dump is
// never replaced by a cut-off one.
//
// A target that exists and is not a regular file (a device such as
// /dev/null or /dev/full, a FIFO) cannot be replaced: it is written in place.
// A symbolic link is followed, so that the file it names is replaced and the
// link stays. The new file keeps the old one's permission bits; a file that
// did not exist gets those the umask leaves of 0666, as any new file would.

#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace velatrix::cli {

class OutputFile : public std::ostream {
public:
    OutputFile();
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the file for `path`. false, with the reason in `error` ("cannot
    // be written (Permission denied)"), when it cannot be made.
    bool open(const std::string& path, std::string& error);
    bool is_open() const;
    // Puts the file in place. false, with the reason in `error` ("write
    // error (No space left on device)"), when any write, the sync, the close
    // or the rename failed; then nothing was replaced.
    bool commit(std::string& error);
    // Removes the temporary file (a failed command): the target stays as it was.
    void discard();

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::string target_;     // the file replaced at commit
    std::string temporary_;  // empty: written in place
};

}  // namespace velatrix::cli
