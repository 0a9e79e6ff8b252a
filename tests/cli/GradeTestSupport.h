#pragma once
// Helpers shared by the grading tests: files in a scratch folder, and check
// and grade run in-process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "cli/CliCheck.h"
#include "cli/CliGrade.h"

namespace velatrix::cli {
namespace {

namespace fs = std::filesystem;

inline const fs::path kGrading = fs::path(VELATRIX_SOURCE_DIR) / "examples" / "grading";

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// check on texts; the expectation is named as if it sat in examples/grading,
// so that "reference": "sum.s" finds the model answer.
inline Outcome check(std::string_view program, std::string_view expect, CheckOptions options = {}) {
    std::ostringstream out;
    std::ostringstream err;
    const std::string expectName = (kGrading / "test.json").string();
    const int status = checkSource("prog.s", program, expectName, expect, options, out, err);
    return {status, out.str(), err.str()};
}

inline CheckOptions jsonOutput() {
    CheckOptions options;
    options.json = true;
    return options;
}

inline Outcome grade(GradeOptions options) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = gradeCommand(options, out, err);
    return {status, out.str(), err.str()};
}

// A scratch folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("velatrix-grade-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

}  // namespace
}  // namespace velatrix::cli
