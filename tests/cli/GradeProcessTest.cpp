// What grade does around the grading: which files it takes (links out of
// the folder refused, names made unique, a Gradescope upload's one file),
// whom per-submission seeds are drawn for, the limits (processor time, a
// wall clock against hangs, the model answer under the same limits), the
// signals that end it, files that are not regular, outputs over inputs, and
// a Gradescope results.json that is written whatever happens.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <map>
#include <numeric>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliRun.h"
#include "cli/Processors.h"
#include "cli/Similarity.h"
#include "GradeTestSupport.h"

namespace velatrix::cli {
namespace {

using Json = nlohmann::ordered_json;

// Indexes a JSON report's submissions by the name shown in it, so a test can look up one student
// without relying on row order. Two rows with one name would collapse into the later one, which is
// why a test that cares about the number of rows also compares the map's size. Tests read it with
// at(), so a submission absent from the report throws instead of yielding an empty entry.
std::map<std::string, Json> byName(const std::string& jsonReport) {
    std::map<std::string, Json> by;
    const Json report = Json::parse(jsonReport);
    for (const Json& s : report["submissions"]) by[s["name"].get<std::string>()] = s;
    return by;
}

// Callers change single fields on the returned copy, for instance expect when the scratch folder
// holds its own expectation file. The submissions path is the only setting that has no usable
// default here.
GradeOptions sumOptions(const fs::path& submissions, const char* report = "csv") {
    GradeOptions options;
    options.submissions = submissions.string();
    options.expect = (kGrading / "sum.expect.json").string();
    options.report = report;
    options.jobs = 2;
    return options;
}

// Each refused link ends in a working copy of the model answer, so a grader that followed it would
// give the point away. The expected scores therefore tell refused from followed: 0 with "link
// outside" against 1 with "graded".
TEST(GradeFiles, LinksOutOfTheSubmissionsFolderAreNotGraded) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(dir.path() / "grading" / "sum.s", model);
    writeFile(subs / "ana.s", model);
    // create_symlink makes no parent folders, so this relies on the ana.s written just before
    // having created subs.
    fs::create_symlink(dir.path() / "grading" / "sum.s", subs / "copy.s");  // the model answer
    fs::create_symlink(subs / "ana.s", subs / "twin.s");                    // inside: graded
    // Writing notes.txt is what creates the folder ben, which must exist before the link is put
    // into it.
    writeFile(subs / "ben" / "notes.txt", "");
    // A relative target is resolved from the folder that holds the link, so
    // subs/ben/../../grading/sum.s ends at grading/sum.s beside subs. This covers a target that
    // does not look like an absolute path elsewhere.
    fs::create_symlink("../../grading/sum.s", subs / "ben" / "sum.s");
    fs::create_symlink(dir.path() / "grading", subs / "cleo");  // a whole folder

    const Outcome r = grade(sumOptions(subs));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Rows come out sorted by name although the files were created in another order, and a refused
    // link keeps its row with 0 points instead of vanishing from the report.
    EXPECT_EQ(r.out,
              "submission,sum,total,state\n"
              "ana,1,1,graded\n"
              "ben,0,0,link outside\n"
              "cleo,0,0,link outside\n"
              "copy,0,0,link outside\n"
              "twin,1,1,graded\n");
    const auto by = byName(grade(sumOptions(subs, "json")).out);
    EXPECT_EQ(by.at("copy")["cases"][0]["feedback"],
              "copy.s is a link to a place outside the submissions folder, which is not graded");
    // With a file name given, ben's link is now exactly the file asked for, and it must be refused
    // on this path as well.
    GradeOptions named = sumOptions(subs);
    named.file = "sum.s";
    EXPECT_NE(grade(named).out.find("ben,0,0,link outside\n"), std::string::npos);
}

TEST(GradeFiles, NamesThatWouldShowAlikeAreMadeUnique) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    // The two contents act as markers: the model answer is graded and dan.s does not assemble, so
    // the state column shows which of two like-named submissions received the bare name and which
    // the "(2)".
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(subs / "bob" / "sum.s", model);
    const std::string broken = readFile(kGrading / "submissions" / "dan.s");
    writeFile(subs / "bob.s", broken);
    // The bytes FE and FF never occur in UTF-8, so both names are shown with the replacement
    // character EF BF BD. Two different files on disk would then read the same in the report, and
    // the second gets "(2)" just as bob.s does beside the folder bob.
    writeFile(subs / "x\xfe.s", model);
    writeFile(subs / "x\xff.s", broken);
    const Outcome r = grade(sumOptions(subs));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "submission,sum,total,state\n"
              "bob,1,1,graded\n"
              "bob (2),0,0,does not assemble\n"
              "x\xEF\xBF\xBD,1,1,graded\n"
              "x\xEF\xBF\xBD (2),0,0,does not assemble\n");
}

// Everyone on Gradescope uploads lab.s: the seeds come from the student in
// submission_metadata.json, not from the file's name.
TEST(GradeFiles, PerSubmissionSeedsComeFromTheStudent) {
    TempDir dir;
    // The model answer is named by its full path because case.json lies in the scratch folder, not
    // beside sum.s. "words" lists total without a value, so the value to expect comes from running
    // the model answer on the words drawn.
    writeFile(dir.path() / "case.json", R"({"until": "done", "maxCycles": 1000, "reference": ")" +
                                            (kGrading / "sum.s").string() + R"(",
        "setWords": {"values": {"random": {"seed": 7, "min": -1000, "max": 1000, "count": 5, "perSubmission": true}}},
        "words": ["total"]})");
    // Grades one upload for the given student and returns the total expected of it. File name,
    // program, email and display name are the same in each call while the id changes, so the
    // returned number serves as a fingerprint of the words drawn for that id.
    const auto expectedTotal = [&](const std::string& student) {
        const fs::path root = dir.path() / student;
        writeFile(root / "submission" / "lab.s", readFile(kGrading / "sum.s"));
        writeFile(root / "submission_metadata.json",
                  R"({"id": 1, "users": [{"email": "s@example.org", "id": )" + student + R"(, "name": "S"}]})");
        GradeOptions options;
        options.submissions = (root / "submission").string();
        options.expect = (dir.path() / "case.json").string();
        options.report = "json";
        options.metadata = (root / "submission_metadata.json").string();
        const Outcome r = grade(options);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        const Json report = Json::parse(r.out);
        // The upload is the model answer itself, so a full score shows that it ran on the same
        // drawn words as the reference. Without this the returned total could belong to other
        // inputs than those the submission saw.
        EXPECT_EQ(report["submissions"][0]["score"], 1) << r.out;
        return report["submissions"][0]["cases"][0]["checks"][0]["expected"].get<std::int64_t>();
    };
    const std::int64_t first = expectedTotal("1001");
    // The same id must draw the same words again, or a resubmission would be graded on other
    // inputs. The seed in case.json is fixed, so the inequalities for the other two ids do not
    // depend on chance from run to run.
    EXPECT_EQ(expectedTotal("1001"), first);
    EXPECT_NE(expectedTotal("1002"), first);
    EXPECT_NE(expectedTotal("1003"), first);
}

TEST(GradeFiles, AFileWithoutAProgramIsNoProgram) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    std::string utf16 = "\xFF\xFE";
    // Braces build a string of two characters, the letter and a zero byte, so "a" becomes 61 00.
    // Parentheses would select the constructor taking a count and a fill character. Together with
    // the mark FF FE in front, this is ASCII text in little-endian UTF-16.
    for (const char c : readFile(kGrading / "sum.s")) utf16 += std::string{c, '\0'};
    writeFile(subs / "empty.s", "");
    writeFile(subs / "utf16.s", utf16);
    writeFile(subs / "data.s", ".data\ntotal: .word 50\n");
    writeFile(subs / "words.s", "done\n");
    const Outcome r = grade(sumOptions(subs, "json"));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto by = byName(r.out);
    // The messages are fragments searched for in the feedback. The four files share the state "no
    // program", and only the feedback tells the student which kind of file was handed in.
    const std::pair<const char*, const char*> expected[] = {
        {"empty", "the file is empty"},
        {"utf16", "not plain text (UTF-16"},
        {"data", "holds no instructions"},
        {"words", "holds no instructions"},
    };
    for (const auto& [name, message] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(by.at(name)["state"], "no program");
        EXPECT_NE(by.at(name)["cases"][0]["feedback"].get<std::string>().find(message), std::string::npos)
            << by.at(name);
    }
    // A lone check answers the same empty file with an error status and one line on the error
    // stream, while grade above still ends with kExitOk and records the fault in that submission's
    // row.
    const Outcome checked = check("", R"({"words": {"0": 1}})");
    EXPECT_EQ(checked.status, kCheckAssemblyError);
    EXPECT_EQ(checked.err, "velatrix-cli: prog.s: no program: the file is empty: there is no program to grade\n");
}

// --- limits --------------------------------------------------------------------

TEST(GradeLimits, ProcessorsComeFromTheAffinityMaskAndTheCgroupQuota) {
    // The processor count is quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives
    // 2, and 50000 / 100000 is 0.5 and gives 1, so a small quota never yields zero workers. "max",
    // an empty text and a negative quota mean no limit, which is nullopt and not a number.
    EXPECT_EQ(quotaProcessors("200000 100000"), 2U);
    EXPECT_EQ(quotaProcessors("150000 100000\n"), 2U);
    EXPECT_EQ(quotaProcessors("50000 100000"), 1U);
    EXPECT_EQ(quotaProcessors("max 100000"), std::nullopt);
    EXPECT_EQ(quotaProcessors(""), std::nullopt);
    EXPECT_EQ(quotaProcessors(-1, 100000), std::nullopt);  // cgroup v1: no quota
    EXPECT_EQ(quotaProcessors(400000, 100000), 4U);
    const std::size_t usable = usableProcessors();
    EXPECT_GE(usable, 1U);
    // hardware_concurrency may return 0 when the count is unknown. Taking at least 1 keeps the
    // upper bound from contradicting the lower one just above.
    EXPECT_LE(usable, std::max(1U, std::thread::hardware_concurrency()));
}

// A submission that waits without using the processor is stopped by the
// wall clock; one that computes, by its processor time.
TEST(GradeLimits, TheWallClockStopsOnlyWhatHangs) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    writeFile(subs / "hang.s", readFile(kGrading / "sum.s"));
    writeFile(subs / "ok.s", readFile(kGrading / "sum.s"));
    GradeOptions options = sumOptions(subs, "json");
    options.wallLimitSeconds = 1;
    // Sleeping uses next to no processor time, so the processor time limit cannot be what ends
    // hang.s. Its program is the correct model answer, which leaves the delay as the sole reason
    // for it to fail.
    options.beforeGrading = [](const std::string& path) {
        if (path.ends_with("hang.s")) std::this_thread::sleep_for(std::chrono::seconds(30));
    };
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = grade(options);
    // The 20 seconds lie between the 1 second limit and the 30 second sleep: wide enough for a
    // slow machine, yet short enough to fail if the grader waits for the sleeper to finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto by = byName(r.out);
    EXPECT_EQ(by.at("hang")["state"], "timed out");
    EXPECT_EQ(by.at("hang")["message"], "no result within the wall-clock limit of 1 s");
    // The second submission keeps its point, so stopping one that hangs must not disturb the
    // grading of its neighbour.
    EXPECT_EQ(by.at("ok")["score"], 1);
}

TEST(GradeLimits, TheModelAnswerRunsUnderTheSubmissionsLimits) {
    TempDir dir;
    writeFile(dir.path() / "loop.s", readFile(kGrading / "submissions" / "eve.s"));  // never reaches done
    // The cycle limit is set very high so that the 1 second processor time limit is reached first.
    // A low one would stop the endless loop by its cycle count, and the message checked below
    // would not appear.
    writeFile(dir.path() / "case.json", R"({"until": "done", "maxCycles": 400000000, "reference": "loop.s"})");
    writeFile(dir.path() / "subs" / "ana.s", readFile(kGrading / "sum.s"));
    GradeOptions options = sumOptions(dir.path() / "subs");
    options.expect = (dir.path() / "case.json").string();
    options.timeLimitSeconds = 1;
    // Were a submission started after all, this hook would end its process with an odd code at
    // once. The model answer has to be run and refused before that point.
    options.beforeGrading = [](const std::string&) { std::_Exit(99); };  // no submission is run
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = grade(options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // A model answer that cannot finish is a fault of the grading setup, not of a student, so the
    // whole command fails and the report stream stays empty instead of giving zeros to the class.
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_NE(r.err.find("the model answer was stopped: no result within the processor time limit of 1 s"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
}

// The real program, in a process group of its own: on each signal it ends
// every grading process and then ends on the same signal.
TEST(GradeLimits, EndingSignalsEndEveryGradingProcess) {
    TempDir dir;
    // eve.s never reaches its end. With the large cycle and time limits passed below, the three
    // programs are still running when the signal arrives.
    for (const char* name : {"a", "b", "c"}) writeFile(dir.path() / "subs" / (std::string(name) + ".s"),
                                                        readFile(kGrading / "submissions" / "eve.s"));
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Child and parent both call setpgid, so the group exists whichever of them runs first.
        // Its id equals the grader's pid, which is what the counting below and the final kill of
        // -pid depend on.
        if (pid == 0) {
            ::setpgid(0, 0);
            // These strings are named locals because execl receives bare pointers into them. If
            // execl fails, the child leaves through _exit, which runs no destructors or exit
            // handlers of the copied test process, so the parent's scratch folder is not removed
            // by it.
            const std::string subs = (dir.path() / "subs").string();
            const std::string expect = (kGrading / "sum.expect.json").string();
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(VELATRIX_CLI_PATH, VELATRIX_CLI_PATH, "grade", subs.c_str(), "--expect", expect.c_str(),
                    "--max-cycles", "400000000", "--time-limit", "100", "--jobs", "3", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        // Until the grading processes run: the group holds more than the grader.
        const auto groupSize = [pid] {
            int n = 0;
            for (const auto& entry : fs::directory_iterator("/proc")) {
                // A process may end between the listing and this read, and /proc also has entries
                // without a stat file. Both give no line and are skipped, so the count needs no
                // locking.
                std::ifstream stat(entry.path() / "stat");
                std::string line;
                if (!std::getline(stat, line)) continue;
                // pid (comm) state ppid pgrp ...
                std::istringstream fields(line.substr(line.rfind(')') + 2));
                // The command name may contain blanks and parentheses, so parsing starts two
                // characters after the last ")". From "123 (a b) S 1 99" the fields left are S, 1
                // and 99: state, parent and group.
                std::string state;
                long ppid = 0;
                long pgrp = 0;
                fields >> state >> ppid >> pgrp;
                // An ended process that has not been waited for keeps its entry in state Z.
                // Leaving those out makes the count one of processes that still run.
                n += pgrp == pid && state != "Z" ? 1 : 0;
            }
            return n;
        };
        // Four is the grader plus one process for each of the three submissions under --jobs 3.
        // The loop waits at most 200 times 20 ms, about 4 seconds, and the check after it reports
        // a start that never came about.
        for (int i = 0; i < 200 && groupSize() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(groupSize(), 4);
        ASSERT_EQ(::kill(pid, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The grader must die of the signal itself, not exit with a code that stands for it, so
        // that whoever started it can see the interruption in the wait status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        // There is no waiting loop here on purpose of the check: once waitpid has returned, the
        // group must already be empty, so the grader has to end its workers before it ends itself.
        EXPECT_EQ(groupSize(), 0) << "grading processes left running";
        ::kill(-pid, SIGKILL);  // (whatever is left, so that the test ends)
    }
}

// --- files ---------------------------------------------------------------------

TEST(GradeFiles, FilesThatAreNotRegularAreRefusedWithoutWaiting) {
    TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A grader that opened the path before looking at its type would hang this test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(dir.path() / "case.json", R"({"until": "done", "reference": "fifo", "words": ["total"]})");
    writeFile(dir.path() / "subs" / "ana.s", readFile(kGrading / "sum.s"));
    ASSERT_EQ(::mkfifo((dir.path() / "subs" / "pipe.s").c_str(), 0600), 0);

    CheckOptions check;
    check.file = (kGrading / "sum.s").string();
    // The first round passes the FIFO as the expectation file itself. The second passes a regular
    // file whose "reference" leads to the FIFO, so the model answer's path gets the same check,
    // and both errors name fifo.
    for (const fs::path& expect : {fifo, dir.path() / "case.json"}) {
        check.expect = expect.string();
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(checkCommand(check, out, err), kCheckUsage);
        EXPECT_NE(err.str().find("fifo: is not a regular file"), std::string::npos) << err.str();
    }
    GradeOptions options = sumOptions(dir.path() / "subs", "json");
    options.expect = fifo.string();
    // The reach of the error depends on the role of the file. As the expectation it fails the
    // whole command, whereas pipe.s below costs only its own row and ana.s is still graded.
    EXPECT_EQ(grade(options).status, kExitUsage);
    options.expect = (kGrading / "sum.expect.json").string();
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const auto by = byName(r.out);
    EXPECT_EQ(by.at("pipe")["state"], "unreadable");
    EXPECT_EQ(by.at("ana")["score"], 1);
}

TEST(GradeFiles, AnOutputOverAnInputIsRefused) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    writeFile(subs / "ana.s", model);
    writeFile(dir.path() / "sum.cases.json", readFile(kGrading / "sum.cases.json"));
    writeFile(dir.path() / "sum.s", model);
    struct Case {
        std::string output;
        std::string error;
    };
    // The second path reaches the model answer through a "." component, so comparing the texts of
    // the paths would not recognise it. The last two do not exist yet, and for grades.csv not even
    // its folder does, so the folder check must work on paths that cannot be looked up on disk.
    const Case cases[] = {
        {(dir.path() / "sum.cases.json").string(), "is the input"},
        {(dir.path() / "." / "sum.s").string(), "is the input"},  // the model answer
        {(subs / "ana.s").string(), "is the input"},
        {(subs / "report.s").string(), "is inside the submissions folder"},
        {(subs / "new" / "grades.csv").string(), "is inside the submissions folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        GradeOptions options = sumOptions(subs);
        options.expect = (dir.path() / "sum.cases.json").string();
        options.output = c.output;
        const Outcome r = grade(options);
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
    // Comparing the contents shows that the refusal comes before the output is opened, since
    // opening a file for writing would already have emptied it.
    EXPECT_EQ(readFile(dir.path() / "sum.s"), model);
    EXPECT_EQ(readFile(subs / "ana.s"), model);
    EXPECT_FALSE(fs::exists(subs / "report.s"));

    // run, assemble and disassemble over their own source.
    const std::string prog = (dir.path() / "sum.s").string();
    for (const std::string& command : {"run " + prog + " --vcd " + prog, "run " + prog + " --svg " + prog,
                                       "assemble " + prog + " -o " + prog, "disassemble " + prog + " -o " + prog}) {
        SCOPED_TRACE(command);
        // system returns a wait status and not the exit code, hence the two macros. The shell
        // hides the error text, so the status and the unchanged source are what this loop checks.
        const int status = std::system((std::string(VELATRIX_CLI_PATH) + " " + command + " 2>/dev/null").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitUsage) << status;
        EXPECT_EQ(readFile(dir.path() / "sum.s"), model);
    }
}

// --- Gradescope ---------------------------------------------------------------

// One student's upload in a scratch /autograder: whatever happens, a
// results.json that Gradescope can show, with a message the student can
// act on.
TEST(GradeGradescope, AResultsFileIsWrittenWhateverHappens) {
    struct Case {
        std::vector<std::string> files;  // uploaded
        std::string file;                // --file
        std::string expect = "sum.cases.json";
        int status = kExitOk;
        std::int64_t score = 0;
        std::string output = {};  // part of the first test's output
    };
    // The first three rows find the program by exact name, as the only .s file, and by pattern.
    // The next three cannot settle on one file: lab.s must match the whole name, so mylab.s does
    // not count. They still end with kExitOk, while a faulty expectation file in the last two
    // gives kExitUsage. 8 is what a copy of the model answer earns.
    const Case cases[] = {
        {{"lab.s", "lab-old.s"}, "lab.s", "sum.cases.json", kExitOk, 8},
        {{"lab.s"}, "", "sum.cases.json", kExitOk, 8},
        {{"lab-v2.s", "notes.txt"}, "lab*.s", "sum.cases.json", kExitOk, 8},
        {{"mylab.s"}, "lab.s", "sum.cases.json", kExitOk, 0,
         "no file named lab.s was found (found mylab.s); hand in the program as lab.s"},
        {{"a.s", "b.s"}, "", "sum.cases.json", kExitOk, 0, "2 files could be the program (a.s, b.s)"},
        {{}, "", "sum.cases.json", kExitOk, 0, "no .s file was found"},
        {{"lab.s"}, "", "broken.json", kExitUsage, 0, "this is not a fault of your program"},
        {{"lab.s"}, "", "missing.json", kExitUsage, 0, "missing.json: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.empty() ? std::string("nothing") : c.files.front() + " " + c.expect);
        TempDir dir;
        const fs::path autograder = dir.path() / "autograder";
        fs::create_directories(autograder / "submission");
        fs::create_directories(autograder / "results");
        writeFile(autograder / "source" / "sum.cases.json", readFile(kGrading / "sum.cases.json"));
        writeFile(autograder / "source" / "sum.s", readFile(kGrading / "sum.s"));
        // The array is cut off, so this file exists but does not parse. The row with missing.json
        // uses a name that is never written, which separates the two ways an expectation can fail.
        writeFile(autograder / "source" / "broken.json", "{\"cases\": [");
        for (const std::string& f : c.files) {
            writeFile(autograder / "submission" / f, f.ends_with(".s") ? readFile(kGrading / "sum.s") : "notes");
        }
        GradeOptions options;
        options.submissions = (autograder / "submission").string();
        options.expect = (autograder / "source" / c.expect).string();
        options.report = "gradescope";
        options.file = c.file;
        options.output = (autograder / "results" / "results.json").string();
        const Outcome r = grade(options);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The file is read back in the failing rows too. A missing or half-written result makes
        // the parse throw, so a nonzero status does not excuse the grader from leaving valid JSON.
        const Json results = Json::parse(readFile(autograder / "results" / "results.json"));
        EXPECT_EQ(results["score"], c.score) << results.dump();
        ASSERT_TRUE(results["tests"].is_array());
        EXPECT_TRUE(results["output"].is_string());
        // A message may stand in the overall output or in that of a single test, depending on
        // whether there was a program to grade. Joining them lets one search cover both places.
        std::string shown = results["output"].get<std::string>();
        for (const Json& test : results["tests"]) shown += "\n" + test["output"].get<std::string>();
        EXPECT_NE(shown.find(c.output), std::string::npos) << shown;
    }
}

// The same program with other registers, other labels and no-ops added is
// listed as the same; an unrelated one is not.
TEST(GradeSimilarity, RenamingAndPaddingDoNotHideACopy) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    std::string copy = model;
    for (const auto& [from, to] : {std::pair{"%r4", "%r9"}, std::pair{"%r3", "%r12"}, std::pair{"loop", "again"},
                                   std::pair{"done", "stop"}}) {
        // Searches from the start again after each replacement. This ends because no new name
        // contains the one it replaces: "%r12" does not contain "%r3", for example.
        for (std::size_t at; (at = copy.find(from)) != std::string::npos;) copy.replace(at, std::string(from).size(), to);
    }
    // Both lines write to %r0, which stays zero on this machine, so the copy computes the same
    // result with two more instructions. They go inside the program, not at an end, so that the
    // comparison has to skip over them.
    copy.insert(copy.find("        subcc"), "        add %r0, %r0, %r0\n        or %r0, %r5, %r0\n");
    writeFile(subs / "ana.s", model);
    writeFile(subs / "bo.s", copy);
    writeFile(subs / "cy.s", readFile(fs::path(VELATRIX_SOURCE_DIR) / "examples" / "strcopy.s"));
    // The copy no longer has the label done after the renaming, so this expectation stops at a
    // number instead of that label.
    writeFile(dir.path() / "case.json", R"({"until": 0})");
    GradeOptions options = sumOptions(subs);
    options.expect = (dir.path() / "case.json").string();
    options.similarity = true;
    const Outcome r = grade(options);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The hint goes to the error stream, which keeps the report on the output stream readable by
    // machines. The pair is rated 100% despite the added lines, so no-ops do not count at all.
    EXPECT_EQ(r.err,
              "velatrix-cli: similarity (a hint, not a verdict): 1 pair of submissions at least 90% alike, with "
              "registers and labels renamed\n  100%  ana  bo\n");
    // Three of the four entries agree in order and one differs: 3 / 4 is 0.75, which a double
    // holds exactly, so plain equality is enough.
    EXPECT_EQ(similarity({"a", "b", "c", "d"}, {"a", "b", "x", "d"}), 0.75);
    options.similarity = false;
    EXPECT_EQ(grade(options).err, "");
}

// --- a generated class -----------------------------------------------------------

// Seven kinds of submission, graded in every report format: each report
// gives each student the score and state of the table.
TEST(GradeClass, EveryReportAgreesWithTheExpectedTable) {
    TempDir dir;
    const fs::path subs = dir.path() / "subs";
    const std::string model = readFile(kGrading / "sum.s");
    std::string padded = readFile(fs::path(VELATRIX_SOURCE_DIR) / "examples" / "sumstall.s");
    // Puts a no-op directly before the add that uses the loaded %r4. The result stays right while
    // the loop takes longer, which should cost this student only the case with bounds from the
    // model answer.
    padded.insert(padded.find("        add %r3, %r4, %r3"), "        add %r0, %r0, %r0\n");
    std::string constant = model;  // right on the handout's data only
    // The 15 characters replaced are the whole store instruction, so it now stores %r7 in place of
    // the computed %r3. The next line loads 50 into %r7 at the start: right for the handout's
    // data, one instruction over the model's count, and wrong as soon as the words change.
    constant.replace(constant.find("st %r0, 24, %r3"), 15, "st %r0, 24, %r7");
    constant.replace(constant.find(".org\n"), 5, ".org\n        add %r0, 50, %r7\n");
    writeFile(subs / "ana" / "sum.s", model);
    writeFile(subs / "carl" / "sum.s", constant);
    writeFile(subs / "pia" / "sum.s", padded);
    writeFile(subs / "eve" / "sum.s", readFile(kGrading / "submissions" / "eve.s"));
    writeFile(subs / "dan" / "sum.s", readFile(kGrading / "submissions" / "dan.s"));
    writeFile(subs / "emma" / "sum.s", "");
    writeFile(dir.path() / "answers" / "sum.s", model);
    fs::create_directories(subs / "sly");
    fs::create_symlink(dir.path() / "answers" / "sum.s", subs / "sly" / "sum.s");
    // Each case catches another kind of submission. The second catches correct but slower
    // programs, the third a fixed answer by drawn words, and the fourth also changes the number of
    // words, where 7 + 8 + 9 makes 24 and not 50. The points add up to 7.
    writeFile(dir.path() / "sum.cases.json", R"({"until": "done", "maxCycles": 1000, "reference": "answers/sum.s",
      "cases": [
        {"name": "handout data", "points": 2, "words": {"total": 50}},
        {"name": "as fast as the model", "points": 1, "words": {"total": 50},
         "maxCyclesToFinish": "reference", "maxInstructions": "reference"},
        {"name": "other values", "points": 2, "hidden": true, "labelsFrom": "reference",
         "setWords": {"values": {"random": {"seed": 5, "min": 1, "max": 99, "count": 5, "perSubmission": true}}},
         "words": ["total"]},
        {"name": "three values", "points": 2, "hidden": true,
         "setWords": {"count": 3, "values": [7, 8, 9]}, "words": ["total"]}]})");

    struct Row {
        std::vector<int> cases;
        const char* state;
    };
    // The map is ordered by name, and the expected texts below are built by walking it, so they
    // rely on the reports listing students in that same order. eve is "graded" with zeros because
    // her program assembles and runs but is stopped by the cycle limit.
    const std::map<std::string, Row> expected = {
        {"ana", {{2, 1, 2, 2}, "graded"}},
        {"carl", {{2, 0, 0, 0}, "graded"}},  // right on the handout only, one instruction more
        {"dan", {{0, 0, 0, 0}, "does not assemble"}},
        {"emma", {{0, 0, 0, 0}, "no program"}},
        {"eve", {{0, 0, 0, 0}, "graded"}},  // never reaches done
        {"pia", {{2, 0, 2, 2}, "graded"}},  // padded: right, and slower
        {"sly", {{0, 0, 0, 0}, "link outside"}},
    };
    const auto total = [](const Row& row) { return std::accumulate(row.cases.begin(), row.cases.end(), 0); };

    GradeOptions options = sumOptions(subs);
    options.expect = (dir.path() / "sum.cases.json").string();
    options.file = "sum.s";
    std::string csv = "submission,handout data,as fast as the model,other values,three values,total,state\n";
    for (const auto& [name, row] : expected) {
        csv += name;
        for (const int points : row.cases) csv += "," + std::to_string(points);
        csv += "," + std::to_string(total(row)) + "," + row.state + "\n";
    }
    EXPECT_EQ(grade(options).out, csv);

    options.report = "json";
    const auto by = byName(grade(options).out);
    // Checked before the lookups because byName merges equal names: a lost, doubled or extra row
    // would show up here as a different size.
    ASSERT_EQ(by.size(), expected.size());
    for (const auto& [name, row] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(by.at(name)["score"], total(row));
        EXPECT_EQ(by.at(name)["state"], row.state);
        for (std::size_t i = 0; i < row.cases.size(); ++i) EXPECT_EQ(by.at(name)["cases"][i]["score"], row.cases[i]);
    }

    options.report = "junit";
    const std::string junit = grade(options).out;
    for (const auto& [name, row] : expected) {
        const std::string suite = "<testsuite name=\"" + name + "\"";
        const auto at = junit.find(suite);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_NE(junit.find("<property name=\"score\" value=\"" + std::to_string(total(row)) + "\"/>", at),
                  std::string::npos)
            << name;
        // The search above starts at the student's suite but could run on into a later one with
        // the same score, as several students have 0. Requiring the first score property after the
        // suite to be the one with the right value ties it to this student.
        EXPECT_EQ(junit.find("<property name=\"score\"", at),
                  junit.find("<property name=\"score\" value=\"" + std::to_string(total(row)) + "\"/>", at))
            << name;
    }

    options.report = "canvas";
    // The 7 in the second row is 2 + 1 + 2 + 2, the most a student can get. The name fills both
    // the Student and the SIS Login ID columns and the other id columns stay empty, so ana's row
    // reads "ana,,,ana,,7".
    std::string canvas = "Student,ID,SIS User ID,SIS Login ID,Section,sum\nPoints Possible,,,,,7\n";
    for (const auto& [name, row] : expected) canvas += name + ",,," + name + ",," + std::to_string(total(row)) + "\n";
    EXPECT_EQ(grade(options).out, canvas);
    options.report = "moodle";
    const std::string moodle = grade(options).out;
    for (const auto& [name, row] : expected) {
        // The leading newline ties the match to the start of a row, so a name inside someone's
        // feedback does not count. The match stops after the state because free feedback text
        // follows.
        EXPECT_NE(moodle.find("\n" + name + "," + std::to_string(total(row)) + "," + row.state + ": "),
                  std::string::npos)
            << moodle;
    }

    // Gradescope: each student's folder as an upload of its own, with the
    // student in the metadata.
    for (const auto& [name, row] : expected) {
        SCOPED_TRACE(name);
        // The id is a text here and a number in the earlier seed test, so both forms are accepted.
        // It feeds the seeds of the case drawn per submission, and the scores must still match the
        // table.
        writeFile(dir.path() / ("meta-" + name + ".json"), R"({"users": [{"id": ")" + name + R"("}]})");
        // The copy keeps the expectation and file name set above and replaces only what an upload
        // changes. The folder passed is now one student's own, not the folder of the whole class.
        GradeOptions upload = options;
        upload.submissions = (subs / name).string();
        upload.report = "gradescope";
        upload.metadata = (dir.path() / ("meta-" + name + ".json")).string();
        const Outcome r = grade(upload);
        EXPECT_EQ(r.status, kExitOk) << r.err;
        const Json results = Json::parse(r.out);
        EXPECT_EQ(results["score"], total(row));
        for (std::size_t i = 0; i < row.cases.size(); ++i) EXPECT_EQ(results["tests"][i]["score"], row.cases[i]);
    }
}

}  // namespace
}  // namespace velatrix::cli
