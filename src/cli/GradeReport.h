#pragma once
// What `velatrix-cli grade` writes: the feedback a student reads for each
// case, and the reports course tools read.
//
//   csv         one line per submission: its name, the points of each case,
//               the total and the state ("graded", "does not assemble", ...)
//   json        the cases, then per submission its state, score and, per
//               case, the score, the feedback and (visible cases only) the
//               checks with their expected and actual values
//   junit       JUnit XML: a test suite per submission, a test case per case
//   gradescope  the autograder's results.json for one submission: "score",
//               "tests" [{name, score, max_score, output, visibility}]
//   moodle      a gradebook import: "ID number", the assignment's column
//               (the total) and "Feedback"; map ID number to the users' ID
//               number (or username) when importing
//   canvas      a gradebook import: Student, ID, SIS User ID, SIS Login ID,
//               Section and the assignment's column, a "Points Possible"
//               row with the maximum score, and each submission's name as
//               its SIS Login ID
//
// A hidden case never shows its expected or actual values, nor the
// program's cycles: its feedback is "passed" or "failed".

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/GradeRun.h"

namespace velatrix::cli {

enum class ReportFormat { Csv, Json, Junit, Gradescope, Moodle, Canvas };

// "csv", "json", "junit", "gradescope", "moodle", "canvas".
std::optional<ReportFormat> reportFormatNamed(std::string_view name);

// The student-facing text of one case, lines joined by '\n', no final line
// end. Visible: what was expected and what was got, then the summary line
// that `check` prints. Hidden: "passed" or "failed".
//
// Detailed (Grading::detailed): a submission that does not assemble gives
// its reasons once (submissionFeedback), and each case only says it was
// not run; a visible case that did not reach until adds caseHint.
std::string caseFeedback(const SubmissionResult& submission, const CaseResult& result, bool detailed = false);

// What a detailed report says once for the whole submission: the
// assembler's warnings and reason for one that does not assemble, else the
// message of one that was not graded; empty for a graded one.
std::string submissionFeedback(const SubmissionResult& submission);

// More for a student than the feedback, where there is more to say: for a
// visible case that did not reach until, the instructions it completed
// most often. check and the Gradescope report show it after the feedback;
// empty when there is nothing to add.
std::string caseHint(const SubmissionResult& submission, const CaseResult& result);

// "graded", "does not assemble", "unreadable", "no program", "crashed",
// "timed out", "link outside".
std::string_view stateText(SubmissionState state);

// `text` with every byte that does not belong to a well-formed UTF-8
// character replaced by U+FFFD.
std::string validUtf8(std::string_view text);

void writeCsvReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results);
// `assignment` names the gradebook's column.
void writeGradebookReport(std::ostream& out, ReportFormat format, std::string_view assignment, const Grading& grading,
                          const std::vector<SubmissionResult>& results);
void writeJsonReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results);
void writeJunitReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results);
// For one submission; `results` holds it, or nothing when none was found
// (score 0, and `missing` says why).
void writeGradescopeReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results,
                           std::string_view missing);

}  // namespace velatrix::cli
