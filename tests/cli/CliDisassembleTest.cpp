// velatrix-cli disassemble, in process: the text it prints, the round trip
// of the example programs, the output file and the errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CliTestSupport.h"
#include "assembler/Assembler.h"
#include "assembler/LineSource.h"
#include "cli/CliDisassemble.h"
#include "cli/CliRun.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;

// Runs the disassemble command inside the test process and compares its exit status, standard
// output and standard error with expected text. Sources are written to a folder that the fixture
// makes before a test and deletes after it, their paths go through cli() to runCli, and the
// captured streams come back as a CliResult. The round trip test also assembles both an example
// and its disassembly and compares the resulting words and bytes. Several tests assert the status
// first, so that a failed run stops there and shows its error text.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

CliResult cli(const std::vector<std::string>& args) {
    // The first entry stands for the program name, as in main. The other pointers borrow from
    // args, which outlives the call.
    std::vector<const char*> argv{"velatrix-cli"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = runCli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

std::string readFile(const fs::path& path) {
    // A file that cannot be opened gives an empty string, so a missing output file shows up as a
    // text mismatch.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliDisassembleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and process id keep tests that run in parallel processes out of one
        // another's folders.
        dir_ = fs::temp_directory_path() /
               ("velatrix-cli-disassemble-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, std::string_view content) {
        // The temporary stream closes at the end of the statement, so the content is written
        // before the returned path is used.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(CliDisassembleTest, ForwardingProgramOneInstructionPerLine) {
    const CliResult r = cli({"disassemble", write("fw.s", testing::kForwardingProgram)});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    // Branch distances count in words from the instruction after the branch: ba L24 at 24 gives
    // (24 - 28) / 4 = -1, the 22 one bits that end 10BFFFFF. Labels are named after the byte
    // address in decimal, so 0x0018 becomes L24.
    EXPECT_EQ(r.out,
              ".data\n"
              ".org\n"
              "        add %r0, 5, %r1             # 0x0000: 82002005\n"
              "        add %r0, 7, %r2             # 0x0004: 84002007\n"
              "        add %r1, %r2, %r3           # 0x0008: 86004002\n"
              "        st %r0, 8, %r3              # 0x000C: C6202008\n"
              "        ld %r0, 8, %r4              # 0x0010: C8402008\n"
              "        add %r4, 1, %r5             # 0x0014: 8A012001\n"
              "L24:    ba L24                      # 0x0018: 10BFFFFF\n"
              "        add %r0, %r0, %r0           # 0x001C: 80000000\n");
}

// Each example, and its disassembly, assembled: the same words and bytes.
TEST_F(CliDisassembleTest, ExampleProgramsAssembleBackToTheSameImage) {
    const auto image = [](std::string_view text) {
        auto assembler = std::make_unique<Assembler>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return a pair.
        EXPECT_EQ(assembler->Assemble(TextLineSource(text)), 0);
        std::vector<std::uint32_t> code(assembler->m_code.begin(),
                                        assembler->m_code.begin() + assembler->m_instructionCount);
        std::vector<std::uint8_t> data(assembler->m_data.begin(), assembler->m_data.begin() + assembler->m_dataSize);
        // Zero bytes at the end are dropped, so data sections that differ only in the length of
        // their zero tail compare equal: 1, 0, 0 becomes 1.
        while (!data.empty() && data.back() == 0) {
            data.pop_back();
        }
        return std::make_pair(code, data);
    };
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(VELATRIX_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".s") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        ++examples;
        const CliResult r = cli({"disassemble", entry.path().string()});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(r.err, "");
        const auto original = image(readFile(entry.path()));
        // Two empty images would compare equal, so the example must have produced code.
        EXPECT_FALSE(original.first.empty());
        EXPECT_EQ(image(r.out), original);
    }
    // Without a lower bound, a folder with no .s files would skip the loop body and pass.
    EXPECT_GE(examples, 5);
}

TEST_F(CliDisassembleTest, WritesToTheOutputFile) {
    const std::string file = write("one.s", ".org\nloop: jmpl %r31, %r0\nba loop\n");
    const std::string output = (dir_ / "one.dis.s").string();
    const CliResult r = cli({"disassemble", file, "-o", output});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    // The source's own label name is not kept: loop stands at 0 and comes back as L0.
    EXPECT_EQ(readFile(output),
              ".data\n"
              ".org\n"
              "L0:     jmpl %r31, %r0              # 0x0000: 81C7C000\n"
              "        ba L0                       # 0x0004: 10BFFFFE\n");
}

TEST_F(CliDisassembleTest, ErrorsAsAssembleReportsThem) {
    const std::string bad = write("bad.s", ".org\n    add %r0, 1, %r1\n    nop\n");
    const std::string good = write("good.s", ".org\nadd %r0, 1, %r1\n");
    // A directory exists but cannot serve as a source or output file, which is a different failure
    // from the missing path.
    fs::create_directories(dir_ / "adir");
    const std::string output = (dir_ / "bad.dis.s").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        // Compared as a prefix, which leaves the wording after it open, such as the reason a path
        // could not be read.
        std::string errorStart;
    };
    const std::vector<Case> cases = {
        {{"disassemble", bad}, kExitAssemblyError, "Error !!\n" + bad + ":3: this line could not be assembled\n"},
        {{"disassemble", bad, "-o", output}, kExitAssemblyError, "Error !!\n" + bad + ":3: "},
        {{"disassemble", (dir_ / "missing.s").string()}, kExitUsage, "velatrix-cli: "},
        {{"disassemble", (dir_ / "adir").string()}, kExitUsage, "velatrix-cli: "},
        {{"disassemble", good, "-o", (dir_ / "adir").string()}, kExitUsage, "velatrix-cli: "},
        {{"disassemble"}, kExitUsage, "velatrix-cli: "},
        {{"disassemble", good, "--bogus"}, kExitUsage, "velatrix-cli: "},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.errorStart.size()), c.errorStart) << r.err;
    }
    // bad.s was also run with -o, and a failed assembly must leave no output file behind.
    EXPECT_FALSE(fs::exists(output));
}

// 102 data labels at 8k + 1, each reached by a branch from before it and
// one from after it: the two branches round the label to different words,
// so the disassembly needs 203 labels, more than an image holds. The
// source is still printed, with a warning.
TEST_F(CliDisassembleTest, WarnsWhenTheSourceCannotMatchTheImage) {
    // The single byte moves the labels off the word boundaries: d0 is at 1, d1 at 9 and d101 at
    // 809.
    std::string source = ".data\n.space 1\n";
    for (int k = 0; k < 102; ++k) {
        source += "d" + std::to_string(k) + ":\n.space 8\n";
    }
    source += ".org\n";
    // Branch k is at 4k in the first pass and at 408 + 4k in the second, so d101 lies between its
    // two branches: 404 < 809 < 812. Cut towards zero, the distances lead to the words 8k and 8k +
    // 4, except for d0, where both lead to 4: 2 * 102 - 1 = 203 labels.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 102; ++k) {
            source += "ba d" + std::to_string(k) + "\n";
        }
    }
    const std::string file = write("labels.s", source);
    const CliResult r = cli({"disassemble", file});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.out.find("ba L"), std::string::npos);
    // The text stops before the line number, so the test does not fix which line is named.
    const std::string warning =
        "velatrix-cli: warning: the disassembly of " + file + " does not assemble to the same image: line ";
    EXPECT_EQ(r.err.substr(0, warning.size()), warning);
}

TEST_F(CliDisassembleTest, HelpNamesTheCommand) {
    const CliResult all = cli({"--help"});
    EXPECT_NE(all.out.find("disassemble"), std::string::npos);
    // Help must succeed without the file argument, whose absence is otherwise a usage error.
    const CliResult one = cli({"disassemble", "--help"});
    EXPECT_EQ(one.status, kExitOk);
    EXPECT_NE(one.out.find("-o,--output"), std::string::npos) << one.out;
}

}  // namespace
}  // namespace velatrix::cli
