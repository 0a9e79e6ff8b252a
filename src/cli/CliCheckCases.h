#pragma once
// `velatrix-cli check` on any expectation file: every case in turn, graded
// as `grade` grades it (GradeRun.h), in this process, with the feedback
// `grade` gives (caseFeedback in GradeReport.h).
//
// Text: a file without "cases" prints what `check` prints for one case;
// with "cases", each case's name and points, its lines indented, then
// "score: P of Q points, C of N cases passed". A hidden case shows only
// "passed" or "failed". --json: {"passed", "score", "maxScore", "cases":
// [{"name", "points", "score", "passed", and for a visible case "cycles",
// "stopReason", "checks", "warnings", "statistics"}]}; a file of one case
// without a reference or hidden: {"passed", "cycles", "stopReason",
// "checks", "warnings", "statistics"}.
//
// Exit status as for one case: 0 when every case passes, else that of the
// first case that does not (1 a check failed, 4 until not reached); 2 for
// a bad file or a label the program lacks; 3 when it does not assemble.

#include <iosfwd>
#include <string_view>

#include "cli/CliCheck.h"

namespace velatrix::cli {

int checkCases(std::string_view name, std::string_view text, std::string_view expectName, std::string_view expectText,
               const CheckOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velatrix::cli
