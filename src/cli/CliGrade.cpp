#include "cli/CliGrade.h"

#include <CLI/CLI.hpp>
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
#include <limits>
#include <new>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "cli/CliCheck.h"
#include "cli/CliOutput.h"
#include "cli/CliRun.h"
#include "cli/DecimalRange.h"
#include "cli/GradeReport.h"
#include "cli/GradeRun.h"
#include "kernel/Processor.h"

#if defined(__SANITIZE_ADDRESS__)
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

int usage(std::ostream& err, std::string_view message) {
    err << kToolName << ": " << message << '\n';
    return kExitUsage;
}

struct Submission {
    std::string name;
    std::string path;
    std::string missing;  // non-empty: nothing to grade, and why
};

bool hasSourceExtension(const fs::path& path) { return path.extension() == ".s"; }

// The submissions, sorted by name; or empty with `error` set.
std::vector<Submission> findSubmissions(const GradeOptions& options, std::string& error) {
    std::vector<Submission> found;
    std::error_code ec;
    const fs::path root(options.submissions);
    const fs::file_status status = fs::status(root, ec);
    if (!fs::exists(status)) {
        error = options.submissions + ": no such file or folder";
        return found;
    }
    if (!fs::is_directory(status)) {
        found.push_back({root.stem().string(), options.submissions, {}});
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
            Submission s{fileName, {}, {}};
            if (!options.file.empty()) {
                s.path = (entry / options.file).string();
                found.push_back(std::move(s));
                continue;
            }
            std::vector<std::string> sources;
            for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string inner = it->path().filename().string();
                if (!inner.starts_with('.') && hasSourceExtension(it->path())) sources.push_back(inner);
            }
            std::sort(sources.begin(), sources.end());
            if (ec) {
                s.path = entry.string();
                s.missing = "the folder cannot be listed (" + ec.message() + ")";
            } else if (sources.size() == 1) {
                s.path = (entry / sources.front()).string();
            } else {
                s.path = entry.string();
                if (sources.empty()) {
                    s.missing = "the folder holds no .s file";
                } else {
                    s.missing = "the folder holds " + std::to_string(sources.size()) + " .s files (";
                    for (std::size_t i = 0; i < sources.size(); ++i) s.missing += (i ? ", " : "") + sources[i];
                    s.missing += "); name the one to grade with --file";
                }
            }
            ec.clear();
            found.push_back(std::move(s));
        } else if (hasSourceExtension(entry)) {
            found.push_back({entry.stem().string(), entry.string(), {}});
        }
    }
    return found;
}

// The result as it crosses the pipe from the child.
Json toJson(const SubmissionResult& s) {
    Json cases = Json::array();
    for (const CaseResult& c : s.cases) {
        Json checks = Json::array();
        for (const CheckResult& check : c.checks) {
            checks.push_back({check.item, check.expected, check.actual, check.ok, check.atMost, check.decimal,
                              check.expectedDecimal,
                              check.actualDecimal ? Json(*check.actualDecimal) : Json(nullptr), check.note});
        }
        cases.push_back({{"score", c.score},
                         {"status", static_cast<int>(c.status)},
                         {"cycles", c.outcome.cycles},
                         {"untilReached", c.outcome.untilReached},
                         {"warnings", c.outcome.warnings},
                         {"maxCycles", c.maxCycles},
                         {"until", c.until},
                         {"problem", c.problem},
                         {"checks", std::move(checks)}});
    }
    return {
        {"state", static_cast<int>(s.state)}, {"message", s.message}, {"score", s.score}, {"cases", std::move(cases)}};
}

// Fills `s` (already holding every case's name, points and hidden flag) from
// the child's report. Throws on a malformed one.
void fromJson(const Json& json, SubmissionResult& s) {
    s.state = static_cast<SubmissionState>(json.at("state").get<int>());
    s.message = json.at("message").get<std::string>();
    s.score = json.at("score").get<std::int32_t>();
    const Json& cases = json.at("cases");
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

// In the child: limits, then the grading, the result on `fd`. Never returns.
[[noreturn]] void gradeInChild(const GradeOptions& options, const Grading& grading, const Submission& submission,
                               int fd) {
    int status = 0;
    try {
        const rlim_t seconds = static_cast<rlim_t>(options.timeLimitSeconds);
        const rlimit cpu{seconds, seconds + 1};
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_CORE, &noCore);
#ifndef VELATRIX_ADDRESS_SANITIZER
        // (AddressSanitizer reserves terabytes of address space for itself.)
        const rlim_t bytes = static_cast<rlim_t>(options.memoryLimitMb) * 1024 * 1024;
        const rlimit memory{bytes, bytes};
        setrlimit(RLIMIT_AS, &memory);
#endif
        if (options.beforeGrading) options.beforeGrading(submission.path);
        std::string text;
        std::string error;
        SubmissionResult result;
        if (!readSourceFile(submission.path, text, error)) {
            result = ungraded(grading, submission.name, submission.path, SubmissionState::Unreadable, error);
        } else {
            result = gradeSource(grading, submission.name, submission.path, text);
        }
        status = writeAll(fd, toJson(result).dump(-1, ' ', false, Json::error_handler_t::replace)) ? 0 : kChildFailed;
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        // interrupted by a signal: wait again
    }
    return status;
}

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

// What the parent makes of a finished child.
void finish(const GradeOptions& options, Running& child, int waitStatus, SubmissionResult& result) {
    if (child.killed) {
        result.state = SubmissionState::TimedOut;
        result.message = "no result within the time limit of " + std::to_string(options.timeLimitSeconds) + " s";
        return;
    }
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        result.state = signal == SIGXCPU ? SubmissionState::TimedOut : SubmissionState::Crashed;
        result.message = signal == SIGXCPU ? "no result within the processor time limit of " +
                                                 std::to_string(options.timeLimitSeconds) + " s"
                                           : signalName(signal);
        return;
    }
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (code == 0) {
        try {
            fromJson(Json::parse(child.received), result);
            return;
        } catch (const std::exception&) {
            // reported below
        }
    }
    result.state = SubmissionState::Crashed;
    result.message = code == kChildOutOfMemory
                         ? "went past the memory limit of " + std::to_string(options.memoryLimitMb) + " MB"
                         : "the grading process failed (exit status " + std::to_string(code) + ")";
}

// Grades every submission, at most `jobs` at a time. Returns empty text, or
// why the grader itself cannot go on.
std::string gradeAll(const GradeOptions& options, const Grading& grading, const std::vector<Submission>& submissions,
                     std::vector<SubmissionResult>& results) {
    results.clear();
    for (const Submission& s : submissions) {
        results.push_back(ungraded(grading, s.name, s.path,
                                   s.missing.empty() ? SubmissionState::Graded : SubmissionState::Missing, s.missing));
    }
    std::size_t jobs = static_cast<std::size_t>(options.jobs);
    if (jobs == 0) jobs = std::max(1U, std::thread::hardware_concurrency());

    std::vector<Running> running;
    std::size_t next = 0;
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
            gradeInChild(options, grading, submissions[index], fds[1]);
        }
        ::close(fds[1]);
        Running child;
        child.pid = pid;
        child.fd = fds[0];
        child.index = index;
        child.deadline = Clock::now() + std::chrono::seconds(options.timeLimitSeconds);
        running.push_back(std::move(child));
        return {};
    };

    while (next < submissions.size() || !running.empty()) {
        while (running.size() < jobs && next < submissions.size()) {
            const std::size_t index = next++;
            if (!submissions[index].missing.empty()) continue;
            if (std::string error = start(index); !error.empty()) {
                for (Running& r : running) {
                    ::kill(r.pid, SIGKILL);
                    ::close(r.fd);
                    waitForChild(r.pid);
                }
                return error;
            }
        }
        if (running.empty()) continue;

        std::vector<pollfd> fds;
        auto soonest = running.front().deadline;
        for (const Running& r : running) {
            fds.push_back({r.fd, POLLIN, 0});
            soonest = std::min(soonest, r.deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            return std::string("poll: ") + std::strerror(errno);
        }
        const auto now = Clock::now();
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& r = running[i];
            bool ended = false;
            if (fds[i].revents != 0) {
                char buffer[65536];
                const ssize_t n = ::read(r.fd, buffer, sizeof buffer);
                if (n > 0) {
                    r.received.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    ended = true;
                }
            }
            if (!ended && !r.killed && now >= r.deadline) {
                ::kill(r.pid, SIGKILL);
                r.killed = true;
            }
            if (!ended) continue;
            ::close(r.fd);
            finish(options, r, waitForChild(r.pid), results[r.index]);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return {};
}

}  // namespace

CLI::App* addGradeCommand(CLI::App& app, GradeOptions& options) {
    CLI::App* command =
        app.add_subcommand("grade", "Grade a folder of submissions against an expectation file and write one report.");
    command
        ->add_option("SUBMISSIONS", options.submissions,
                     "a folder of .s files, of one folder per student, or one .s file")
        ->required();
    command->add_option("--expect", options.expect, "the expectation file (JSON)")->required();
    command->add_option("--jobs", options.jobs, "submissions graded at once (default: the number of processors)")
        ->transform(DecimalRange(1, kMaxJobs));
    command->add_option("--report", options.report, "csv (the default), json, junit or gradescope")
        ->check(CLI::IsMember({"csv", "json", "junit", "gradescope"}));
    command->add_option("-o,--output", options.output, "write the report to this file instead")
        ->check(
            [](const std::string& path) { return path.empty() ? std::string("the path is empty") : std::string(); });
    command->add_option("--file", options.file,
                        "in each student's folder, the file to grade (default: its one .s file)");
    command
        ->add_option("--time-limit", options.timeLimitSeconds,
                     "seconds of processor and of wall-clock time for one submission")
        ->capture_default_str()
        ->transform(DecimalRange(1, 86400));
    command->add_option("--memory-limit", options.memoryLimitMb, "megabytes of address space for one submission")
        ->capture_default_str()
        ->transform(DecimalRange(64, 1048576));
    command->add_option("--ns-per-cycle", options.nsPerCycle, "nanoseconds per clock cycle for every case")
        ->transform(DecimalRange(Processor::kMinNsPerCycle, Processor::kMaxNsPerCycle));
    command->add_option("--max-cycles", options.maxCycles, "the cycle budget of every case")
        ->transform(DecimalRange(0, std::numeric_limits<std::int32_t>::max()));
    command->add_option("--init-registers", options.initRegisters,
                        "random:SEED fills %r1..%r31 with seeded random values in every case");
    command->add_option("--icache", options.icache, "give every case's machine an instruction cache (docs/caches.md)");
    command->add_option("--dcache", options.dcache, "give every case's machine a data cache (docs/caches.md)");
    return command;
}

int gradeCommand(const GradeOptions& options, std::ostream& out, std::ostream& err) {
    const std::optional<ReportFormat> format = reportFormatNamed(options.report);
    if (!format) return usage(err, "--report: " + options.report + " is not csv, json, junit or gradescope");
    if (options.jobs < 0 || options.jobs > kMaxJobs) {
        return usage(err, "--jobs must be from 1 to " + std::to_string(kMaxJobs));
    }
    if (options.timeLimitSeconds < 1) return usage(err, "--time-limit must be 1 or more");
    GradingOverrides overrides;
    overrides.nsPerCycle = options.nsPerCycle;
    overrides.maxCycles = options.maxCycles;
    if (std::ostringstream why; !parseCacheOptions(options.icache, options.dcache, overrides.caches, why)) {
        err << why.str();
        return kExitUsage;
    }
    if (!options.initRegisters.empty()) {
        overrides.initRegistersSeed = randomRegistersSeed(options.initRegisters);
        if (!overrides.initRegistersSeed) {
            return usage(err, "--init-registers: expected random:SEED with SEED a decimal number from 0 to " +
                                  std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got \"" +
                                  options.initRegisters + "\"");
        }
    }

    std::string expectText;
    std::string error;
    if (!readSourceFile(options.expect, expectText, error)) return usage(err, error);
    Grading grading;
    if (std::string problem = prepareGrading(options.expect, expectText, overrides, grading); !problem.empty()) {
        return usage(err, options.expect + ": " + problem);
    }
    if (!grading.hasCases && grading.cases.front().expectation.name.empty()) {
        // One case without a name: the expectation file's, less ".expect".
        std::string stem = fs::path(options.expect).stem().string();
        if (stem.ends_with(".expect")) stem.resize(stem.size() - std::string_view(".expect").size());
        grading.cases.front().expectation.name = stem.empty() ? "check" : stem;
    }

    if (!options.output.empty()) {
        // Found out now rather than after the whole course has been graded.
        std::ofstream probe(options.output, std::ios::binary | std::ios::app);
        if (!probe) {
            return usage(err, options.output + ": cannot be written (" + std::strerror(errno) + ")");
        }
    }
    const std::vector<Submission> submissions = findSubmissions(options, error);
    if (!error.empty()) return usage(err, error);
    if (*format == ReportFormat::Gradescope && submissions.size() > 1) {
        return usage(err, "--report gradescope is for one submission; " + options.submissions + " holds " +
                              std::to_string(submissions.size()) + " (name the file, or use --file)");
    }

    std::vector<SubmissionResult> results;
    if (std::string failure = gradeAll(options, grading, submissions, results); !failure.empty()) {
        err << kToolName << ": " << failure << '\n';
        return kExitInternal;
    }

    std::ostringstream report;
    switch (*format) {
        case ReportFormat::Csv: writeCsvReport(report, grading, results); break;
        case ReportFormat::Json: writeJsonReport(report, grading, results); break;
        case ReportFormat::Junit: writeJunitReport(report, grading, results); break;
        case ReportFormat::Gradescope:
            writeGradescopeReport(report, grading, results, "no .s file was found in " + options.submissions);
            break;
    }
    if (!options.output.empty()) return writeTextFile(options.output, report.str(), err);
    out << report.str();
    out.flush();
    if (!out) return usage(err, "the report could not be written to standard output");
    return kExitOk;
}

}  // namespace velatrix::cli
