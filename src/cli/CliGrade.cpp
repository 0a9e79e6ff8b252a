/*
 * Grades programs against an expectation file, each in a child process, so that one that crashes,
 * hangs or eats memory spoils only its own result. gradeCommand catches the ending signals and
 * calls gradeInto, which checks the options, finds the submissions, tries the model answers and
 * then grades. The last two steps go through runChildren, which forks, limits the child, collects
 * its text from a pipe and reaps it. Results cross the pipe as JSON into slots prepared
 * beforehand, so the report keeps the order of the submissions whatever order the children end in.
 */
#include "cli/CliGrade.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <fnmatch.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/CliCheck.h"
#include "cli/CliOutput.h"
#include "cli/CliRun.h"
#include "cli/DecimalRange.h"
#include "cli/GradeReport.h"
#include "cli/GradeRun.h"
#include "cli/Processors.h"
#include "cli/Similarity.h"
#include "assembler/Assembler.h"
#include "kernel/Processor.h"

#if defined(__SANITIZE_ADDRESS__)
// The nested #if is needed because a compiler without __has_feature cannot parse the call beside
// the defined test. GCC announces AddressSanitizer with the first macro, Clang through the feature
// test; either way runLimited leaves out the address space limit.
#define VELATRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELATRIX_ADDRESS_SANITIZER 1
#endif
#endif

namespace velatrix::cli {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Exit statuses of a grading child apart from 0 (its result is on the pipe).
constexpr int kChildOutOfMemory = 3;
constexpr int kChildFailed = 4;
constexpr std::int32_t kMaxJobs = 256;
// The wall-clock limit, against hangs only: this many times the processor
// time limit, and at least kMinWallSeconds.
constexpr std::int32_t kWallPerCpu = 10;
constexpr std::int32_t kMinWallSeconds = 60;

int usage(std::ostream& err, std::string_view message) {
    err << kToolName << ": " << message << '\n';
    return kExitUsage;
}

// An explicit limit wins; otherwise it is derived from the processor time limit. With 5 seconds of
// processor time, 10 x 5 = 50 is raised to 60; with 30 it is 300. The product is taken in 64 bits
// and cut to the int32 maximum, so a huge time limit cannot overflow.
std::int32_t wallLimitSeconds(const GradeOptions& options) {
    if (options.wallLimitSeconds > 0) return options.wallLimitSeconds;
    const std::int64_t wall = std::max<std::int64_t>(kMinWallSeconds, std::int64_t{kWallPerCpu} * options.timeLimitSeconds);
    return static_cast<std::int32_t>(std::min<std::int64_t>(wall, std::numeric_limits<std::int32_t>::max()));
}

// One program to grade, or the reason it will not be. `identity` stays empty without Gradescope
// metadata, and gradeAll then takes the name for the seed.
struct Submission {
    std::string name;      // as every report shows it: unique
    std::string identity;  // what per-submission seeds are drawn for
    std::string path;
    SubmissionState state = SubmissionState::Graded;  // anything else: not run, and `message` says why
    std::string message;
};

bool hasSourceExtension(const fs::path& path) { return path.extension() == ".s"; }

// Whether `name` is the file --file asks for: the name, or a pattern such
// as "lab*.s" (shell wildcards).
bool matchesFile(const std::string& pattern, const std::string& name) {
    // An empty pattern matches nothing here, as pickFile handles that case by extension.
    // FNM_PERIOD keeps a wildcard from matching a leading dot: *.s does not match .old.s.
    return pattern.empty() ? false : ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}

// A path that is, or passes through, a link leading out of `root` (the
// submissions folder, resolved). A dangling link leads nowhere: reading
// it fails later, as for any unreadable file.
bool leadsOutside(const fs::path& path, const fs::path& root) {
    // canonical follows every link and fails when the target does not exist; `ec` is then set and
    // the answer is false. Callers hand in `root` already resolved, so that both sides are
    // compared as real paths.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return !ec && !insideFolder(real.string(), root.string());
}

std::string outsideMessage(const fs::path& path) {
    return path.filename().string() + " is a link to a place outside the submissions folder, which is not graded";
}

// Names that would show alike in a report (a folder bob/ and a file bob.s,
// or names that differ only in bytes that are not UTF-8) are told apart:
// the first keeps the name, the next ones gain " (2)", " (3)", ... in the
// order of their paths.
void makeNamesUnique(std::vector<Submission>& found) {
    // Names are compared in their validUtf8 form. The folders bob and bob (2) and the file bob.s
    // give bob, bob (2) and bob (3), since (2) is already taken when the file's turn comes. The
    // numbering depends on the order of `found`, so it must be sorted beforehand.
    std::set<std::string> taken;
    for (Submission& s : found) {
        const std::string shown = validUtf8(s.name);
        std::string unique = shown;
        for (int n = 2; taken.contains(unique); ++n) unique = shown + " (" + std::to_string(n) + ")";
        taken.insert(unique);
        if (unique != shown || shown != s.name) s.name = unique;
    }
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < 10; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > 10) text += ", ...";
    return text;
}

// A student's folder, or a Gradescope upload: the one file to grade, or why
// there is none. `pattern` is --file; `depth` how far down folders are
// searched (an upload may unpack into folders).
Submission pickFile(const fs::path& folder, const std::string& pattern, const fs::path& root, int depth) {
    Submission s;
    s.path = folder.string();
    // Candidates go to `sources`, and what is neither a candidate nor a folder goes to `others`,
    // which serves the messages only. Exactly one candidate is graded; none or several give the
    // state Missing and a message with the names found.
    std::vector<fs::path> sources;
    std::vector<std::string> others;
    std::error_code ec;
    std::function<void(const fs::path&, int)> walk = [&](const fs::path& at, int level) {
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            const std::string name = entry.filename().string();
            if (name.starts_with('.')) continue;
            std::error_code kind;
            // symlink_status looks at the link itself, so a link to a folder is not entered and
            // cannot lead the walk elsewhere or round in a circle; it is treated like a file.
            if (fs::is_directory(fs::symlink_status(entry, kind))) {
                // Level 0 is `folder` itself. With depth 1 no subfolder is entered; with depth 4 a
                // program at a/b/c/lab.s is still found, one at a/b/c/d/lab.s is not.
                if (level + 1 < depth) walk(entry, level + 1);
                continue;
            }
            const bool wanted = pattern.empty() ? hasSourceExtension(entry) : matchesFile(pattern, name);
            if (wanted) {
                sources.push_back(entry);
            } else {
                others.push_back(fs::relative(entry, folder, kind).string());
            }
        }
    };
    walk(folder, 0);
    if (ec) {
        s.state = SubmissionState::Missing;
        s.message = "the folder cannot be listed (" + ec.message() + ")";
        return s;
    }
    std::vector<std::string> names;
    for (const fs::path& p : sources) names.push_back(fs::relative(p, folder, ec).string());
    if (sources.size() == 1) {
        s.path = sources.front().string();
        if (leadsOutside(sources.front(), root)) {
            s.state = SubmissionState::Outside;
            s.message = outsideMessage(sources.front());
        }
        return s;
    }
    s.state = SubmissionState::Missing;
    if (sources.empty() && pattern.empty()) {
        s.message = "no .s file was found" + (others.empty() ? std::string() : " (found " + listed(others) + ")") +
                    "; hand in the program as a .s file";
    } else if (sources.empty()) {
        s.message = "no file named " + pattern + " was found" +
                    (others.empty() ? std::string() : " (found " + listed(others) + ")") + "; hand in the program as " +
                    pattern;
    } else {
        s.message = std::to_string(sources.size()) + " files could be the program (" + listed(names) + "); " +
                    (pattern.empty() ? "hand in one .s file, or the grader names one with --file"
                                     : "hand in only one file that matches " + pattern);
    }
    return s;
}

// The submissions, sorted by path; or empty with `error` set. With
// `upload`, SUBMISSIONS is one student's upload (Gradescope).
std::vector<Submission> findSubmissions(const GradeOptions& options, bool upload, std::string& error) {
    // Three shapes of SUBMISSIONS are told apart below: a single file is one submission whatever
    // its extension, an upload is one submission picked from the whole folder, and otherwise the
    // folders and .s files directly inside are one each, leaving out names that begin with a dot.
    std::vector<Submission> found;
    std::error_code ec;
    const fs::path root(options.submissions);
    const fs::file_status status = fs::status(root, ec);
    if (!fs::exists(status)) {
        error = options.submissions + ": no such file or folder";
        return found;
    }
    const fs::path realRoot = fs::canonical(root, ec);
    if (!fs::is_directory(status)) {
        Submission s;
        s.name = root.stem().string();
        s.path = options.submissions;
        found.push_back(std::move(s));
        return found;
    }
    if (upload) {
        constexpr int kUploadDepth = 4;
        Submission s = pickFile(root, options.file, realRoot, kUploadDepth);
        s.name = s.state == SubmissionState::Graded ? fs::path(s.path).stem().string() : "submission";
        found.push_back(std::move(s));
        return found;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        error = options.submissions + ": cannot be listed (" + ec.message() + ")";
        return {};
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const std::string fileName = entry.filename().string();
        if (fileName.starts_with('.')) continue;
        if (fs::is_directory(fs::status(entry, ec))) {
            Submission s;
            if (leadsOutside(entry, realRoot)) {
                s.path = entry.string();
                s.state = SubmissionState::Outside;
                s.message = outsideMessage(entry);
            } else if (!options.file.empty() && options.file.find_first_of("*?[") == std::string::npos) {
                // A plain file name is looked up directly rather than searched for. Only a name
                // with *, ? or [ in it, or no --file at all, goes through pickFile.
                s.path = (entry / options.file).string();
                std::error_code missing;
                // Asks for the link itself, so a dangling link counts as present: it is not
                // reported as missing but goes on and fails when it is read.
                if (!fs::exists(fs::symlink_status(s.path, missing))) {
                    s.state = SubmissionState::Missing;
                    s.message = "no file named " + options.file + " was found; hand in the program as " + options.file;
                } else if (leadsOutside(s.path, realRoot)) {
                    s.state = SubmissionState::Outside;
                    s.message = outsideMessage(s.path);
                }
            } else {
                s = pickFile(entry, options.file, realRoot, 1);
            }
            s.name = fileName;
            ec.clear();
            found.push_back(std::move(s));
        } else if (hasSourceExtension(entry)) {
            Submission s;
            s.name = entry.stem().string();
            s.path = entry.string();
            if (leadsOutside(entry, realRoot)) {
                s.state = SubmissionState::Outside;
                s.message = outsideMessage(entry);
            }
            found.push_back(std::move(s));
        }
        ec.clear();
    }
    makeNamesUnique(found);
    return found;
}

// --- signals -------------------------------------------------------------------

// SIGTERM, SIGINT and SIGHUP (timeout, a CI cancel, systemd, a closed
// terminal) while grading: the handler only writes the signal's number to a
// pipe that the grading loop polls; the loop ends every child, then the
// grader ends on the same signal.
int gSignalPipe[2] = {-1, -1};
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onEndingSignal(int signal) {
    // The handler may interrupt code that is about to look at errno, and write can change it,
    // hence the copy put back at the end. Only async-signal-safe calls are allowed here; write is
    // one.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // The pipe is non-blocking, so a full one makes write fail rather than hang the handler; the
    // result is dropped because earlier signals are then still waiting to be read.
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

// Holds the handlers and the pipe for as long as the object lives. The pipe is global, since a
// signal handler gets no object, so only one may exist at a time; gradeCommand keeps it for the
// whole run.
class EndingSignals {
public:
    EndingSignals() {
        // Without a pipe no handler is installed: the signals keep their former action, installed_
        // stays false, and poll passes over the -1 that is left as the descriptor.
        if (::pipe(gSignalPipe) != 0) return;
        for (const int fd : gSignalPipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], &action, &saved_[i]);
        }
        installed_ = true;
    }
    ~EndingSignals() {
        if (!installed_) return;
        // The handlers go first. With the pipe closed first, a signal in between would write to a
        // descriptor that is closed or already belongs to something else.
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
        for (int& fd : gSignalPipe) {
            ::close(fd);
            fd = -1;
        }
    }
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;

    // The signal received, or 0.
    static int received() {
        unsigned char byte = 0;
        return gSignalPipe[0] >= 0 && ::read(gSignalPipe[0], &byte, 1) == 1 ? byte : 0;
    }
    // In a child: the default actions, and not the parent's pipe.
    static void resetInChild() {
        // fork copies the parent's handlers. Kept, they would send a signal meant for the child
        // into the pipe it shares with the parent, and the grader would end itself.
        for (const int signal : kEndingSignals) ::signal(signal, SIG_DFL);
        for (const int fd : gSignalPipe) {
            if (fd >= 0) ::close(fd);
        }
    }
    // Ends the grader on `signal`, as if it had not been caught.
    [[noreturn]] static void endOn(int signal) {
        ::signal(signal, SIG_DFL);
        // A blocked signal would stay pending after raise, so it is unblocked first. The default
        // action of these signals ends the process; the exit status after raise, such as 143 for
        // SIGTERM (128 + 15), is a fallback only.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(signal);
        ::_exit(128 + signal);
    }

private:
    struct sigaction saved_[std::size(kEndingSignals)] {};
    bool installed_ = false;
};

// The result as it crosses the pipe from the child.
Json toJson(const SubmissionResult& s) {
    // Each check is an array without keys: `item` is at 0, `message` at 9, and fromJson reads by
    // the same positions. A new field has to be added on both sides in the same place.
    Json cases = Json::array();
    for (const CaseResult& c : s.cases) {
        Json checks = Json::array();
        for (const CheckResult& check : c.checks) {
            checks.push_back({check.item, check.expected, check.actual, check.ok, check.atMost, check.decimal,
                              check.expectedDecimal,
                              check.actualDecimal ? Json(*check.actualDecimal) : Json(nullptr), check.note,
                              check.message});
        }
        cases.push_back({{"score", c.score},
                         {"status", static_cast<int>(c.status)},
                         {"cycles", c.outcome.cycles},
                         {"untilReached", c.outcome.untilReached},
                         {"warnings", c.outcome.warnings},
                         {"maxCycles", c.maxCycles},
                         {"until", c.until},
                         {"problem", c.problem},
                         {"stallReasons", c.outcome.stallReasons},
                         {"busiest", c.outcome.busiest},
                         {"inputs", c.outcome.inputs},
                         {"checks", std::move(checks)}});
    }
    return {{"state", static_cast<int>(s.state)},
            {"message", s.message},
            {"reasons", s.reasons},
            {"score", s.score},
            {"lint", s.lint},
            {"cases", std::move(cases)}};
}

// Fills `s` (already holding every case's name, points and hidden flag) from
// the child's report. Throws on a malformed one.
void fromJson(const Json& json, SubmissionResult& s) {
    s.state = static_cast<SubmissionState>(json.at("state").get<int>());
    s.message = json.at("message").get<std::string>();
    s.reasons = json.at("reasons").get<std::string>();
    s.score = json.at("score").get<std::int32_t>();
    s.lint = json.at("lint").get<std::string>();
    const Json& cases = json.at("cases");
    // The cases are matched by index alone, so a different count would pair results with the wrong
    // case or run past the end. gradeAll catches the exception and reports that the process gave
    // no result.
    if (cases.size() != s.cases.size()) throw std::runtime_error("case count");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Json& j = cases[i];
        CaseResult& c = s.cases[i];
        c.score = j.at("score").get<std::int32_t>();
        c.status = static_cast<CaseStatus>(j.at("status").get<int>());
        c.outcome.cycles = j.at("cycles").get<std::int32_t>();
        c.outcome.untilReached = j.at("untilReached").get<bool>();
        c.outcome.warnings = j.at("warnings").get<std::int32_t>();
        c.maxCycles = j.at("maxCycles").get<std::int32_t>();
        c.until = j.at("until").get<std::string>();
        c.problem = j.at("problem").get<std::string>();
        c.outcome.stallReasons = j.at("stallReasons").get<std::vector<std::string>>();
        c.outcome.busiest = j.at("busiest").get<std::vector<std::string>>();
        c.outcome.inputs = j.at("inputs").get<std::vector<std::string>>();
        for (const Json& check : j.at("checks")) {
            CheckResult& r = c.checks.emplace_back();
            r.item = check.at(0).get<std::string>();
            r.expected = check.at(1).get<std::int64_t>();
            r.actual = check.at(2).get<std::int64_t>();
            r.ok = check.at(3).get<bool>();
            r.atMost = check.at(4).get<bool>();
            r.decimal = check.at(5).get<bool>();
            r.expectedDecimal = check.at(6).get<double>();
            if (!check.at(7).is_null()) r.actualDecimal = check.at(7).get<double>();
            r.note = check.at(8).get<std::string>();
            r.message = check.at(9).get<std::string>();
        }
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}


// In a child: the limits of a submission (processor time, address space,
// no core file), then `work`, whose text goes to `fd`. Never returns.
[[noreturn]] void runLimited(const GradeOptions& options, int fd, const std::function<std::string()>& work) {
    // Failures become a status here because an exception let out would unwind into the parent's
    // loop, running in the child. _exit is used for the same separation: it skips the atexit
    // handlers and static destructors copied from the parent and does not flush its stdio buffers
    // a second time.
    int status = 0;
    try {
        EndingSignals::resetInChild();
        const rlim_t seconds = static_cast<rlim_t>(options.timeLimitSeconds);
        // With a limit of 10, SIGXCPU comes at 10 seconds and is what childFailure recognises as a
        // timeout; the hard limit at 11 ends a process that is still running after it.
        const rlimit cpu{seconds, seconds + 1};
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_CORE, &noCore);
#ifndef VELATRIX_ADDRESS_SANITIZER
        // (AddressSanitizer reserves terabytes of address space for itself.)
        const rlim_t bytes = static_cast<rlim_t>(options.memoryLimitMb) * 1024 * 1024;
        // An allocation past this limit fails and normally surfaces as std::bad_alloc, which is
        // turned into kChildOutOfMemory below. The limit covers the whole address space, including
        // what was already mapped at the fork.
        const rlimit memory{bytes, bytes};
        setrlimit(RLIMIT_AS, &memory);
#endif
        status = writeAll(fd, work()) ? 0 : kChildFailed;
    } catch (const std::bad_alloc&) {
        status = kChildOutOfMemory;
    } catch (...) {
        status = kChildFailed;
    }
    ::close(fd);
    ::_exit(status);
}

// The child's wait status, once it has ended.
int waitForChild(pid_t pid) {
    // Blocks until the child is gone, so it is called only after the child's pipe has ended or
    // after SIGKILL. It also removes the zombie, and must be called once for each child.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        // interrupted by a signal: wait again
    }
    return status;
}

// How a child ended.
struct ChildEnd {
    int waitStatus = 0;
    std::string received;  // what it wrote
    bool overWallLimit = false;
};

// A live child as the parent sees it. `index` ties it to its slot in the results, `received` grows
// as the pipe is read, and `killed` records that the wall-clock limit struck, so that SIGKILL is
// sent once and childFailure can tell this from another death by signal.
struct Running {
    pid_t pid = -1;
    int fd = -1;
    std::size_t index = 0;
    std::string received;
    Clock::time_point deadline;
    bool killed = false;
};

std::string signalName(int signal) {
    const char* description = strsignal(signal);
    return "signal " + std::to_string(signal) + (description ? std::string(" (") + description + ")" : "");
}

// Runs work(i) for each i < count in a child process of its own under the
// limits, at most `jobs` at a time, and gives each end to done(i, end).
// Returns empty text, or why the grader itself cannot go on. On SIGTERM,
// SIGINT or SIGHUP every child is ended and the grader ends on the signal.
std::string runChildren(const GradeOptions& options, std::size_t count, std::size_t jobs,
                        const std::function<bool(std::size_t)>& skip,
                        const std::function<std::string(std::size_t)>& work,
                        const std::function<void(std::size_t, const ChildEnd&)>& done) {
    std::vector<Running> running;
    const auto endAll = [&running]() {
        for (Running& r : running) {
            ::kill(r.pid, SIGKILL);
            ::close(r.fd);
            waitForChild(r.pid);
        }
        running.clear();
    };
    std::size_t next = 0;
    // Starts work(index) in a new process, or returns why it could not. After the fork both sides
    // hold both pipe ends, and each closes the one it does not use. The parent must drop its write
    // end before the next fork, otherwise later children would inherit it and the end of this
    // child's output would not be seen until they ended too.
    const auto start = [&](std::size_t index) -> std::string {
        int fds[2];
        if (::pipe(fds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return std::string("cannot start a grading process: ") + std::strerror(errno);
        }
        if (pid == 0) {
            ::close(fds[0]);
            for (const Running& other : running) ::close(other.fd);
            runLimited(options, fds[1], [&] { return work(index); });
        }
        ::close(fds[1]);
        Running child;
        child.pid = pid;
        child.fd = fds[0];
        child.index = index;
        child.deadline = Clock::now() + std::chrono::seconds(wallLimitSeconds(options));
        running.push_back(std::move(child));
        return {};
    };

    // Each round fills the free places, waits for output, a deadline or a signal, and then deals
    // with the children. Both conditions are needed: the last children are still running when
    // `next` has reached `count`.
    while (next < count || !running.empty()) {
        while (running.size() < jobs && next < count) {
            const std::size_t index = next++;
            // A skipped index takes no place and gets no call of `done`; what the caller stored
            // for it beforehand stands.
            if (skip(index)) continue;
            if (std::string error = start(index); !error.empty()) {
                endAll();
                return error;
            }
        }
        if (running.empty()) continue;

        std::vector<pollfd> fds;
        auto soonest = running.front().deadline;
        for (const Running& r : running) {
            // revents starts at 0, so when poll is interrupted no child is taken as ready. Entry i
            // belongs to running[i]; the signal pipe comes after them all.
            fds.push_back({r.fd, POLLIN, 0});
            soonest = std::min(soonest, r.deadline);
        }
        fds.push_back({gSignalPipe[0], POLLIN, 0});
        // Sleeps until the nearest deadline, within 0 to 1000 ms: 2500 ms left gives 1000, a
        // deadline already past gives 0. A negative value would make poll wait without end.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            endAll();
            return std::string("poll: ") + std::strerror(errno);
        }
        // Looked at before the children, as endOn does not return: results still in the pipes are
        // given up and no report is written.
        if (const int signal = EndingSignals::received(); signal != 0) {
            endAll();
            EndingSignals::endOn(signal);
        }
        const auto now = Clock::now();
        // Counts down because a finished child is erased on the way. Erasing at i moves only later
        // elements, so the entries of `fds` still to come keep matching `running`.
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            bool ended = false;
            // Any event is answered by a read, also a bare hang-up. Output longer than the buffer
            // arrives over several rounds, and a read of 0 bytes, once the child has closed its
            // end, means that it has finished.
            if (fds[i].revents != 0) {
                char buffer[65536];
                const ssize_t n = ::read(r.fd, buffer, sizeof buffer);
                if (n > 0) {
                    r.received.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ended = true;
                }
            }
            // Killing does not remove the child here. Its pipe closes as it dies and a later round
            // sees the end, so a killed child takes the same path as the others.
            if (!ended && !r.killed && now >= r.deadline) {
                ::kill(r.pid, SIGKILL);
                r.killed = true;
            }
            if (!ended) continue;
            ::close(r.fd);
            ChildEnd end;
            end.waitStatus = waitForChild(r.pid);
            end.received = std::move(r.received);
            end.overWallLimit = r.killed;
            // Copied out because `r` refers into the vector and is not valid once its element has
            // been erased.
            const std::size_t index = r.index;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            done(index, end);
        }
    }
    return {};
}

// Why a child gave no result ("" when it did): the limit it went past, its
// signal, or its exit status.
std::string childFailure(const GradeOptions& options, const ChildEnd& end, SubmissionState& state) {
    // The wall-clock test comes first: such a child died of the grader's own SIGKILL and would
    // otherwise be reported as crashed. `state` is set to Crashed even for a child that ended
    // well, so it has a meaning only when the returned text is not empty.
    state = SubmissionState::Crashed;
    if (end.overWallLimit) {
        state = SubmissionState::TimedOut;
        return "no result within the wall-clock limit of " + std::to_string(wallLimitSeconds(options)) + " s";
    }
    if (WIFSIGNALED(end.waitStatus)) {
        const int signal = WTERMSIG(end.waitStatus);
        if (signal == SIGXCPU) {
            state = SubmissionState::TimedOut;
            return "no result within the processor time limit of " + std::to_string(options.timeLimitSeconds) + " s";
        }
        return signalName(signal);
    }
    const int code = WIFEXITED(end.waitStatus) ? WEXITSTATUS(end.waitStatus) : -1;
    if (code == 0) return {};
    return code == kChildOutOfMemory ? "went past the memory limit of " + std::to_string(options.memoryLimitMb) + " MB"
                                     : "the grading process failed (exit status " + std::to_string(code) + ")";
}

// Grades every submission. Returns empty text, or why the grader itself
// cannot go on.
std::string gradeAll(const GradeOptions& options, const Grading& grading, const std::vector<Submission>& submissions,
                     std::vector<SubmissionResult>& results) {
    results.clear();
    // Every submission gets its slot first, holding the cases and, when it will not run, its final
    // state and message. `results` and `submissions` therefore share their indexes, and no result
    // is added later.
    for (const Submission& s : submissions) {
        results.push_back(ungraded(grading, s.name, s.path, s.state, s.message));
    }
    const std::size_t jobs = options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : usableProcessors();
    return runChildren(
        options, submissions.size(), jobs, [&](std::size_t i) { return submissions[i].state != SubmissionState::Graded; },
        [&](std::size_t i) {
            const Submission& submission = submissions[i];
            if (options.beforeGrading) options.beforeGrading(submission.path);
            std::string text;
            std::string error;
            SubmissionResult result;
            // With an identity the seed does not depend on the file's name, so a student who hands
            // in again under another name keeps the same one.
            const std::string& seed = submission.identity.empty() ? submission.name : submission.identity;
            if (!readRegularFile(submission.path, text, error)) {
                result = ungraded(grading, submission.name, submission.path, SubmissionState::Unreadable, error);
            } else {
                result = gradeSource(grading, seed, submission.path, text);
            }
            // Without the replace handler dump throws on bytes that are not UTF-8; the submission
            // would then fail rather than show a replacement character.
            return toJson(result).dump(-1, ' ', false, Json::error_handler_t::replace);
        },
        [&](std::size_t i, const ChildEnd& end) {
            SubmissionResult& result = results[i];
            SubmissionState state = SubmissionState::Crashed;
            // An exit status of 0 alone is not enough: the text must also parse and fit. On
            // success fromJson has set the state, and the early return keeps the lines below from
            // overwriting it.
            std::string failure = childFailure(options, end, state);
            if (failure.empty()) {
                try {
                    fromJson(Json::parse(end.received), result);
                    return;
                } catch (const std::exception&) {
                    failure = "the grading process gave no result";
                }
            }
            result.state = state;
            result.message = std::move(failure);
        });
}

// Runs every case's model answer once, in a child under a submission's
// limits, so that a model answer that never stops costs no more than a
// submission would. Empty text, or the problem.
std::string checkReferencesLimited(const GradeOptions& options, const Grading& grading) {
    // The two strings have different origins. `problem` is what the child found or how it died,
    // and is empty when the model answers passed; `failure` says that runChildren itself could not
    // go on, and is the one returned when set.
    std::string problem;
    std::string failure = runChildren(
        options, 1, 1, [](std::size_t) { return false; }, [&](std::size_t) { return checkReferences(grading); },
        [&](std::size_t, const ChildEnd& end) {
            SubmissionState state = SubmissionState::Crashed;
            const std::string failed = childFailure(options, end, state);
            problem = failed.empty() ? end.received : "reference: the model answer was stopped: " + failed;
        });
    return failure.empty() ? problem : failure;
}

// The student named by Gradescope's submission_metadata.json: the ids of its
// users, joined by "+" (a group submission has several), or empty.
std::string metadataIdentity(const std::string& path, std::string& error) {
    std::string text;
    if (!readRegularFile(path, text, error)) return {};
    try {
        const Json doc = Json::parse(text);
        std::string identity;
        // Users 12 and 34 give "12+34". An id may be a string or a number in the file; a string is
        // taken without its quotes, a number as its digits.
        for (const Json& user : doc.at("users")) {
            const Json& id = user.at("id");
            identity += (identity.empty() ? "" : "+") + (id.is_string() ? id.get<std::string>() : id.dump());
        }
        if (identity.empty()) error = path + ": no users";
        return identity;
    } catch (const Json::exception&) {
        error = path + ": not Gradescope's submission metadata (a users list with ids)";
        return {};
    }
}

}  // namespace

// CLI11 keeps references to the fields of `options` and fills them when the command line is
// parsed, so the object has to live until then. capture_default_str shows the values the fields
// hold now.
CLI::App* addGradeCommand(CLI::App& app, GradeOptions& options) {
    CLI::App* command =
        app.add_subcommand("grade", "Grade a folder of submissions against an expectation file and write one report.");
    command
        ->add_option("SUBMISSIONS", options.submissions,
                     "a folder of .s files, of one folder per student, or one .s file")
        ->required();
    command->add_option("--expect", options.expect, "the expectation file (JSON)")->required();
    command->add_option("--jobs", options.jobs, "submissions graded at once (default: the processors this process may use)")
        ->transform(DecimalRange(1, kMaxJobs));
    command->add_option("--report", options.report, "csv (the default), json, junit, gradescope, moodle or canvas")
        ->check(CLI::IsMember({"csv", "json", "junit", "gradescope", "moodle", "canvas"}));
    command->add_option("--assignment", options.assignment,
                        "the gradebook column of --report moodle or canvas (default: the expectation file's name, "
                        "less .cases or .expect)");
    command->add_option("-o,--output", options.output, "write the report to this file instead")
        ->check(emptyPathProblem);
    command->add_option("--file", options.file,
                        "the file to grade in each student's folder (or a Gradescope upload): a name, or a pattern "
                        "such as lab*.s (default: its one .s file)");
    command
        ->add_option("--time-limit", options.timeLimitSeconds, "seconds of processor time for one submission")
        ->capture_default_str()
        ->transform(DecimalRange(1, 86400));
    command
        ->add_option("--wall-limit", options.wallLimitSeconds,
                     "seconds of wall-clock time for one submission, against hangs (default: 10 times --time-limit, "
                     "at least 60)")
        ->transform(DecimalRange(1, 864000));
    command->add_option("--memory-limit", options.memoryLimitMb, "megabytes of address space for one submission")
        ->capture_default_str()
        ->transform(DecimalRange(64, 1048576));
    command->add_flag("--lint", options.lint, "lint every program (velatrix-cli lint), its warnings in the feedback");
    command
        ->add_option("--feedback", options.feedback,
                     "plain (the default) or detailed: the assembler's reasons once per submission in place of "
                     "each case's, and where the cycles of a case that does not reach until went")
        ->check(CLI::IsMember({"plain", "detailed"}));
    command->add_flag("--similarity", options.similarity,
                      "list on standard error the pairs of submissions that are nearly the same under register and "
                      "label renaming (a hint, not a verdict)");
    command->add_option("--metadata", options.metadata,
                        "Gradescope's submission_metadata.json: the student, for per-submission seeds (default with "
                        "--report gradescope: the one beside SUBMISSIONS)");
    command->add_option("--ns-per-cycle", options.nsPerCycle, "nanoseconds per clock cycle for every case")
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    command->add_option("--max-cycles", options.maxCycles, "the cycle budget of every case")
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    command->add_option("--init-registers", options.initRegisters,
                        "random:SEED fills %r1..%r31 with seeded random values in every case");
    command->add_option("--icache", options.icache, "give every case's machine an instruction cache (docs/caches.md)");
    command->add_option("--dcache", options.dcache, "give every case's machine a data cache (docs/caches.md)");
    addMachineOptions(*command, options.machine);
    return command;
}

namespace {

// The grading itself; `grading` is filled as far as it got, so that a
// Gradescope report can name the cases even after a failure. `failure`
// gets the message of a failed status.
int gradeInto(const GradeOptions& options, ReportFormat format, Grading& grading, std::vector<SubmissionResult>& results,
              std::string& failure) {
    // Puts the message into `failure` rather than printing it: gradeCommand does that, as it may
    // also have to show the same text in a Gradescope report.
    const auto refuse = [&failure](std::string message) {
        failure = std::move(message);
        return kExitUsage;
    };
    if (options.jobs < 0 || options.jobs > kMaxJobs) {
        return refuse("--jobs must be from 1 to " + std::to_string(kMaxJobs));
    }
    if (options.timeLimitSeconds < 1) return refuse("--time-limit must be 1 or more");
    GradingOverrides overrides;
    overrides.nsPerCycle = options.nsPerCycle;
    overrides.maxCycles = options.maxCycles;
    overrides.lint = options.lint;
    overrides.detailed = options.feedback == "detailed";
    if (std::ostringstream why; !parseCacheOptions(options.icache, options.dcache, overrides.caches, why)) {
        std::string message = why.str();  // "velatrix-cli: --icache ...\n"
        // Cuts off the tool's name with its colon and blank in front and the newline at the end,
        // since gradeCommand puts the name on again. For "velatrix-cli: --icache bad" and a
        // newline, 27 characters, that skips 12 + 2 and keeps 27 - 12 - 3 = 12, "--icache bad". It
        // relies on the text having exactly this form.
        message = message.substr(kToolName.size() + 2, message.size() - kToolName.size() - 3);
        return refuse(message);
    }
    if (std::ostringstream why; !machineOverrides(options.machine, overrides, why)) {
        std::string message = why.str();  // "velatrix-cli: --machine ...\n"
        message = message.substr(kToolName.size() + 2, message.size() - kToolName.size() - 3);
        return refuse(message);
    }
    if (!options.initRegisters.empty()) {
        overrides.initRegistersSeed = randomRegistersSeed(options.initRegisters);
        if (!overrides.initRegistersSeed) {
            return refuse("--init-registers: expected random:SEED with SEED a decimal number from 0 to " +
                          std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got \"" +
                          options.initRegisters + "\"");
        }
    }

    std::string expectText;
    std::string error;
    if (!readRegularFile(options.expect, expectText, error)) return refuse(error);
    if (std::string problem = prepareGrading(options.expect, expectText, overrides, grading, false); !problem.empty()) {
        return refuse(options.expect + ": " + problem);
    }
    if (!grading.hasCases && grading.cases.front().expectation.name.empty()) {
        // One case without a name: the expectation file's, less ".expect".
        std::string stem = fs::path(options.expect).stem().string();
        // lab1.expect.json has the stem lab1.expect and gives lab1; lab1.json gives lab1 as well.
        // A file called .expect.json leaves nothing, and the case is then named check.
        if (stem.ends_with(".expect")) stem.resize(stem.size() - std::string_view(".expect").size());
        grading.cases.front().expectation.name = stem.empty() ? "check" : stem;
    }

    const bool gradescope = format == ReportFormat::Gradescope;
    std::string identity;
    std::string metadata = options.metadata;
    // A file named with --metadata must be usable, or grading is refused. The default place is
    // only tried: when no file is there `metadata` stays empty and the seeds come from the names.
    if (metadata.empty() && gradescope) {
        const fs::path beside = fs::path(options.submissions).lexically_normal().parent_path() / "submission_metadata.json";
        std::error_code ec;
        if (fs::is_regular_file(beside, ec)) metadata = beside.string();
    }
    if (!metadata.empty()) {
        identity = metadataIdentity(metadata, error);
        if (identity.empty()) return refuse(error);
    }

    std::vector<Submission> submissions = findSubmissions(options, gradescope, error);
    if (!error.empty()) return refuse(error);
    if (!identity.empty()) {
        for (Submission& s : submissions) s.identity = identity;
    }

    if (!options.output.empty()) {
        // An output over an input, or where it would be graded next time.
        std::vector<std::string> inputs{options.expect};
        // This needs the cases and the submissions, hence the place of the check after both are
        // known and before anything is graded. A case without a referencePath gives an empty
        // string, which the loop passes over.
        for (const GradingCase& c : grading.cases) inputs.push_back(c.referencePath);
        for (const Submission& s : submissions) inputs.push_back(s.path);
        for (const std::string& input : inputs) {
            if (!input.empty() && samePath(options.output, input)) {
                return refuse("-o " + options.output + ": is the input " + input +
                              ", which would be overwritten; name another file");
            }
        }
        std::error_code ec;
        if (fs::is_directory(options.submissions, ec) && insideFolder(options.output, options.submissions)) {
            return refuse("-o " + options.output + ": is inside the submissions folder " + options.submissions +
                          "; write the report elsewhere");
        }
        // Found out now rather than after the whole course has been graded.
        if (std::string problem = outputProblem(options.output); !problem.empty()) {
            return refuse(options.output + ": " + problem);
        }
    }
    if (gradescope && submissions.size() > 1) {
        return refuse("--report gradescope is for one submission; " + options.submissions + " holds " +
                      std::to_string(submissions.size()));
    }

    if (std::string problem = checkReferencesLimited(options, grading); !problem.empty()) {
        failure = options.expect + ": " + problem;
        // The status is chosen by the wording: runChildren's own failures begin with "cannot " or
        // "poll" and are internal errors, while a model answer that was stopped begins with
        // "reference:" and is a usage error. Changing those messages changes the exit status.
        return problem.starts_with("cannot ") || problem.starts_with("poll") ? kExitInternal : kExitUsage;
    }
    if (std::string problem = gradeAll(options, grading, submissions, results); !problem.empty()) {
        failure = problem;
        return kExitInternal;
    }
    return kExitOk;
}

// The pairs of graded submissions whose programs are nearly the same, one
// line each: a hint for the teacher.
void writeSimilarity(std::ostream& err, const std::vector<SubmissionResult>& results) {
    // Works from the files again, as the children sent back results and not the programs. A file
    // that can no longer be read or does not assemble is left out of the comparison, and its
    // assembler messages are dropped.
    std::vector<std::pair<std::string, std::vector<std::string>>> programs;
    for (const SubmissionResult& s : results) {
        if (s.state != SubmissionState::Graded) continue;
        std::string text;
        std::string error;
        if (!readRegularFile(s.file, text, error)) continue;
        auto image = std::make_unique<Assembler>();
        std::ostringstream messages;
        if (assembleInto(*image, s.file, text, messages) != 0) continue;
        programs.emplace_back(s.name, normalisedProgram(*image));
    }
    const std::vector<SimilarPair> pairs = similarPairs(programs);
    err << kToolName << ": similarity (a hint, not a verdict): " << pairs.size()
        << (pairs.size() == 1 ? " pair" : " pairs") << " of submissions at least "
        << static_cast<int>(kDefaultSimilarity * 100) << "% alike, with registers and labels renamed\n";
    for (const SimilarPair& p : pairs) {
        // The small addition makes up for rounding in the product: 0.29 * 100 is
        // 28.999999999999996 as a double, which the cast would cut to 28.
        err << "  " << static_cast<int>(p.alike * 100 + 1e-9) << "%  " << validUtf8(p.first) << "  " << validUtf8(p.second)
            << '\n';
    }
}

// The results.json of a grading that could not be done: score 0, and a
// message for the student.
void writeGradescopeFailure(std::ostream& out, const Grading& grading, std::string_view failure) {
    const std::string message = "The autograder could not grade this submission; this is not a fault of your "
                                "program, so please tell the course staff. The reason: " +
                                std::string(failure);
    writeGradescopeReport(out, grading, {}, message);
}

}  // namespace

int gradeCommand(const GradeOptions& options, std::ostream& out, std::ostream& err) {
    const std::optional<ReportFormat> format = reportFormatNamed(options.report);
    if (!format) return usage(err, "--report: " + options.report + " is not csv, json, junit, gradescope, moodle or canvas");
    // Lives until the function returns, so a signal that comes before the first child is started
    // waits in the pipe and is noticed at the first poll.
    const EndingSignals signals;
    Grading grading;
    std::vector<SubmissionResult> results;
    std::string failure;
    int status = kExitOk;
    try {
        status = gradeInto(options, *format, grading, results, failure);
    } catch (const std::exception& e) {
        status = kExitInternal;
        failure = std::string("internal error: ") + e.what();
    }
    if (status == kExitOk && options.similarity) writeSimilarity(err, results);
    std::ostringstream report;
    if (status != kExitOk) {
        err << kToolName << ": " << failure << '\n';
        // Gradescope always gets a results.json it can show.
        if (*format != ReportFormat::Gradescope) return status;
        writeGradescopeFailure(report, grading, failure);
    } else {
        switch (*format) {
            case ReportFormat::Csv: writeCsvReport(report, grading, results); break;
            case ReportFormat::Json: writeJsonReport(report, grading, results); break;
            case ReportFormat::Junit: writeJunitReport(report, grading, results); break;
            case ReportFormat::Gradescope: writeGradescopeReport(report, grading, results, {}); break;
            case ReportFormat::Moodle:
            case ReportFormat::Canvas: {
                std::string assignment = options.assignment;
                if (assignment.empty()) {
                    assignment = fs::path(options.expect).stem().string();
                    // The suffixes are tried once each in this order: the stem lab1.cases gives
                    // lab1, a.expect.cases loses both, while a.cases.expect keeps .cases.
                    for (const std::string_view suffix : {".cases", ".expect"}) {
                        if (assignment.ends_with(suffix)) assignment.resize(assignment.size() - suffix.size());
                    }
                }
                writeGradebookReport(report, *format, assignment, grading, results);
                break;
            }
        }
    }
    int written = kExitOk;
    if (!options.output.empty()) {
        written = writeTextFile(options.output, report.str(), err);
    } else {
        out << report.str();
        // Flushed before the test, because a full disk or a closed pipe may show only when the
        // buffer is written out.
        out.flush();
        if (!out) written = usage(err, "the report could not be written to standard output");
    }
    // A failed grading keeps its own status even when its Gradescope report was written; a failed
    // write counts only after a good grading.
    return status != kExitOk ? status : written;
}

}  // namespace velatrix::cli
