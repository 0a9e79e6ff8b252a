// What grading a course costs: velatrix-cli grade over 300 generated
// submissions of the sum exercise (examples/grading) against its five
// cases (sum.cases.json: two hidden, seeded and checked against the model
// answer), each submission in its own process, on 2 jobs. The mix: a
// quarter correct, a quarter storing the wrong register, a quarter slow and
// a quarter that never reaches `done` (each of its cases runs the whole
// budget of 1000 cycles). Wall time per course, in seconds.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "cli/CliGrade.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSubmissions = 300;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_GradeCourse(benchmark::State& state) {
    const fs::path grading = fs::path(VELATRIX_SOURCE_DIR) / "examples" / "grading";
    const fs::path folder = fs::temp_directory_path() / ("velatrix-grade-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string kinds[] = {
        readFile(grading / "sum.s"),
        readFile(grading / "submissions" / "ben.s"),
        readFile(grading / "submissions" / "cleo.s"),
        readFile(grading / "submissions" / "eve.s"),
    };
    for (int i = 0; i < kSubmissions; ++i) {
        std::ofstream(folder / ("student" + std::to_string(1000 + i) + ".s")) << "# student " << i << "\n"
                                                                              << kinds[i % 4];
    }
    velatrix::cli::GradeOptions options;
    options.submissions = folder.string();
    options.expect = (grading / "sum.cases.json").string();
    options.jobs = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = velatrix::cli::gradeCommand(options, out, err);
        if (status != 0) state.SkipWithError(err.str().c_str());
        benchmark::DoNotOptimize(out.str().size());
    }
    state.counters["submissions"] = kSubmissions;
    state.counters["submissions/s"] = benchmark::Counter(
        static_cast<double>(kSubmissions) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove_all(folder);
}
BENCHMARK(BM_GradeCourse)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
