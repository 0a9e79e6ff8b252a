/*
 * Turns finished grading results into the text a student reads and into CSV, JSON, JUnit XML and
 * gradebook files. The writers take a Grading and its SubmissionResults as they are and stream to
 * the caller's ostream. The wording comes from caseFeedback, submissionFeedback and caseHint,
 * which look at the submission's state before the case's. Each writer then makes that text fit its
 * format through csvField, xmlText or the JSON dump. For a graded submission, caseFeedback cuts a
 * hidden case to passed or failed, but a writer that prints more than the feedback has to test
 * c.hidden itself.
 */
#include "cli/GradeReport.h"
#include "cli/RunReport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <ostream>

namespace velatrix::cli {

namespace {

using Json = nlohmann::ordered_json;

// With no default label, a compiler can warn when a new status is left out. A value outside the
// enum reads as a failure, not as a pass.
std::string_view caseStatusText(CaseStatus status) {
    switch (status) {
        case CaseStatus::Passed: return "passed";
        case CaseStatus::Failed: return "failed";
        case CaseStatus::Unfinished: return "unfinished";
        case CaseStatus::Invalid: return "invalid";
    }
    return "failed";
}

// The replace handler turns bytes that are not UTF-8 into U+FFFD. The library's default handler
// would throw on them, and one odd file name would cost the whole report.
std::string dumped(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

// A CSV field: quoted when it holds a comma, a quote or a line end; a
// leading = + - @ (a formula to a spreadsheet) is defused with a quote mark.
std::string csvField(std::string_view raw) {
    std::string text = validUtf8(raw);
    // Only text goes through here; scores are written directly, so a negative number is not
    // touched. "=1+2" becomes "'=1+2". This comes before the quoting, so that the mark ends up
    // inside the quotes: =a,b gives "'=a,b".
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
        // Appended, not inserted: GCC 12 at -O3 warns (wrongly) of an
        // overlapping copy in insert(0, "'").
        std::string defused(1, '\'');
        defused += text;
        text = std::move(defused);
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Text for XML 1.0 content and attribute values: well-formed UTF-8, the
// five special characters escaped, control characters other than tab and
// line ends (which XML cannot carry) replaced by U+FFFD.
std::string xmlText(std::string_view raw) {
    // Repairing the text first lets the loop treat a byte 0xEF as the start of a whole three-byte
    // character.
    const std::string text = validUtf8(raw);
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            // A parser turns a raw tab or line end in an attribute value into a space; a character
            // reference survives, so one escape serves attributes and content alike.
            case '\t': escaped += "&#9;"; break;
            case '\n': escaped += "&#10;"; break;
            case '\r': escaped += "&#13;"; break;
            default:
                // Tab, line feed and carriage return have their own cases above, so only the
                // control characters that XML 1.0 forbids get here.
                if (c < 0x20) {
                    escaped += "\xEF\xBF\xBD";
                } else if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                            static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
                    escaped += "\xEF\xBF\xBD";  // U+FFFE and U+FFFF are not XML characters
                    // Skips the other two bytes of the character; the loop's own ++i passes the
                    // first.
                    i += 2;
                } else {
                    escaped += static_cast<char>(c);
                }
        }
    }
    return escaped;
}

}  // namespace

// The match is exact and case-sensitive: "CSV" gives nullopt, which the caller has to handle.
std::optional<ReportFormat> reportFormatNamed(std::string_view name) {
    if (name == "csv") return ReportFormat::Csv;
    if (name == "json") return ReportFormat::Json;
    if (name == "junit") return ReportFormat::Junit;
    if (name == "gradescope") return ReportFormat::Gradescope;
    if (name == "moodle") return ReportFormat::Moodle;
    if (name == "canvas") return ReportFormat::Canvas;
    return std::nullopt;
}

// These texts are written as they are into the CSV and JSON reports, so a change of wording
// changes what a reader of those reports has to match.
std::string_view stateText(SubmissionState state) {
    switch (state) {
        case SubmissionState::Graded: return "graded";
        case SubmissionState::NotAssembled: return "does not assemble";
        case SubmissionState::Unreadable: return "unreadable";
        case SubmissionState::Missing: return "no program";
        case SubmissionState::Crashed: return "crashed";
        case SubmissionState::TimedOut: return "timed out";
        case SubmissionState::Outside: return "link outside";
    }
    return "crashed";
}

// Decodes one character at a time and copies it only when it is well formed. After a bad byte it
// moves on by one byte, not by the length the lead byte promised, so a good character right behind
// is kept: C3 41 gives U+FFFD and then "A". The result can be longer than the input, as one bad
// byte becomes three.
std::string validUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Stays 0 for a byte that cannot start a character (a continuation byte, or 0xF8 and
        // above), which makes ok false below.
        std::size_t length = 0;
        std::uint32_t lowest = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            // The smallest code that needs this many bytes. It catches overlong forms: C0 AF
            // decodes to 0x2F, which is below 0x80, and is refused.
            lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            lowest = 0x10000;
        }
        // A character cut off by the end of the text is refused here, before the loop could read
        // past the end.
        bool ok = length > 0 && i + length <= text.size();
        // The shift leaves the lead byte's payload bits: for three bytes 0x7F >> 3 is 0x0F. E2 82
        // AC then gives 2, 0x82 and at last 0x20AC.
        std::uint32_t code = ok ? (c & (0x7F >> length)) : 0;
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Besides overlong forms this refuses codes above 0x10FFFF and the surrogate halves D800
        // to DFFF, which UTF-8 may not encode.
        ok = ok && code >= lowest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string submissionFeedback(const SubmissionResult& s) {
    if (s.state == SubmissionState::Graded) return {};
    // An empty CaseResult is enough: for a state other than Graded, caseFeedback returns from its
    // switch without looking at the case. The assembler's reasons win over the message when there
    // are some.
    std::string text = s.state == SubmissionState::NotAssembled && !s.reasons.empty() ? s.reasons : caseFeedback(s, {});
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The detailed form calls the plain one and adds the hint. The inner call leaves detailed at
// false, so it goes no deeper.
std::string caseFeedback(const SubmissionResult& s, const CaseResult& c, bool detailed) {
    if (detailed) {
        if (s.state == SubmissionState::NotAssembled) return "not run: the program does not assemble";
        std::string text = caseFeedback(s, c);
        if (const std::string hint = caseHint(s, c); !hint.empty()) text += "\n" + hint;
        return text;
    }
    // The state comes first because the cases of an ungraded submission hold no run to describe.
    // Hidden cases get the submission's text here too, as it says nothing of their set-up.
    switch (s.state) {
        case SubmissionState::Graded: break;
        case SubmissionState::NotAssembled: return s.message;
        case SubmissionState::Unreadable: return "the program could not be read: " + s.message;
        case SubmissionState::Missing: return s.message;
        case SubmissionState::Crashed: return "the grader stopped on this program: " + s.message;
        case SubmissionState::TimedOut: return s.message;
        case SubmissionState::Outside: return s.message;
    }
    // A hidden case names nothing of its set-up, not even what it lacked.
    if (c.hidden) return c.status == CaseStatus::Passed ? "passed" : "failed";
    // An invalid case never had its checks evaluated, so there is nothing to count. A hidden one
    // has already returned "failed" above.
    if (c.status == CaseStatus::Invalid) return c.problem;
    std::string text;
    std::size_t holding = 0;
    bool stallsFailed = false;
    // The checks of an unfinished case are still listed below, and they may all hold: the summary
    // then reads "failed: until not reached; 3 of 3 checks hold, 500 cycles".
    if (c.status == CaseStatus::Unfinished) {
        text += "until: " + c.until + " did not reach write-back within " + std::to_string(c.maxCycles) + " cycles\n";
    }
    for (const CheckResult& check : c.checks) {
        holding += check.ok ? 1 : 0;
        if (!check.ok) text += describeFailure(check) + "\n";
        // Compares with the item names given to the checks where they are evaluated; renaming one
        // there without changing it here would silently drop the stall lines.
        stallsFailed = stallsFailed || (!check.ok && (check.item == "stall cycles" || check.item == "cpi"));
    }
    // A visible case's seeded inputs, so that the run can be reproduced.
    for (const std::string& input : c.outcome.inputs) text += "input: " + input + "\n";
    // A stall or CPI check that fails names the stalls behind it.
    if (stallsFailed) {
        for (const std::string& why : c.outcome.stallReasons) text += "stall: " + why + "\n";
    }
    text += std::string(c.status == CaseStatus::Passed ? "passed: " : "failed: ") +
            (c.status == CaseStatus::Unfinished ? "until not reached; " : "") + std::to_string(holding) + " of " +
            std::to_string(c.checks.size()) + " checks hold, " + std::to_string(c.outcome.cycles) + " cycles";
    return text;
}

std::string caseHint(const SubmissionResult& s, const CaseResult& c) {
    // Testing c.hidden here keeps a hidden case's instructions out of the reports, since callers
    // add the hint without a test of their own.
    if (s.state != SubmissionState::Graded || c.hidden || c.status != CaseStatus::Unfinished || c.outcome.busiest.empty())
        return {};
    std::string text = "where its cycles went (the instructions completed most often):";
    for (const std::string& line : c.outcome.busiest) text += "\n  " + line;
    return text;
}

// The columns line up only because each submission holds one CaseResult for each case of the
// grading, in the same order; gradeSource and ungraded both see to that.
void writeCsvReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results) {
    out << "submission";
    for (const GradingCase& c : grading.cases) out << ',' << csvField(c.expectation.name);
    out << ",total,state\n";
    for (const SubmissionResult& s : results) {
        out << csvField(s.name);
        for (const CaseResult& c : s.cases) out << ',' << c.score;
        // None of the state texts holds a comma or a quote, so they need no csvField.
        out << ',' << s.score << ',' << stateText(s.state) << '\n';
    }
}

// Only Moodle is tested for; any other format gets the Canvas layout.
void writeGradebookReport(std::ostream& out, ReportFormat format, std::string_view assignment, const Grading& grading,
                          const std::vector<SubmissionResult>& results) {
    const std::string column = csvField(assignment);
    const auto feedback = [&grading](const SubmissionResult& s) {
        // Gives, for example, "graded: 7 of 10 points".
        std::string text = std::string(stateText(s.state)) + ": " + std::to_string(s.score) + " of " +
                           std::to_string(grading.maxPoints) + " points";
        if (grading.detailed && s.state != SubmissionState::Graded) {
            std::string why = submissionFeedback(s);
            for (char& c : why) c = c == '\n' ? ' ' : c;  // one line of a gradebook's feedback
            text += ": " + why;
        }
        // Escaped once the whole text is built, since the reasons added above can hold commas and
        // quotes.
        return csvField(text);
    };
    if (format == ReportFormat::Moodle) {
        out << "ID number," << column << ",Feedback\n";
        for (const SubmissionResult& s : results) out << csvField(s.name) << ',' << s.score << ',' << feedback(s) << '\n';
        return;
    }
    out << "Student,ID,SIS User ID,SIS Login ID,Section," << column << '\n';
    // The commas must match the six columns of the header: the first cell holds the label, four
    // stay empty and the maximum stands under the assignment.
    out << "Points Possible,,,,," << grading.maxPoints << '\n';
    for (const SubmissionResult& s : results) {
        out << csvField(s.name) << ",,," << csvField(s.name) << ",," << s.score << '\n';
    }
}

// Builds the whole report in memory before writing it. The JSON type keeps insertion order, so the
// order of the assignments is the order of the keys in the output.
void writeJsonReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results) {
    Json report;
    Json cases = Json::array();
    for (const GradingCase& c : grading.cases) {
        cases.push_back(
            {{"name", c.expectation.name}, {"points", c.expectation.points}, {"hidden", c.expectation.hidden}});
    }
    report["cases"] = std::move(cases);
    report["maxScore"] = grading.maxPoints;
    Json submissions = Json::array();
    for (const SubmissionResult& s : results) {
        Json entry;
        entry["name"] = s.name;
        entry["file"] = s.file;
        entry["state"] = stateText(s.state);
        if (!s.message.empty()) entry["message"] = grading.detailed ? submissionFeedback(s) : s.message;
        if (!s.lint.empty()) entry["lint"] = s.lint;
        entry["score"] = s.score;
        Json caseResults = Json::array();
        for (const CaseResult& c : s.cases) {
            Json r;
            r["name"] = c.name;
            r["score"] = c.score;
            r["points"] = c.points;
            r["passed"] = c.status == CaseStatus::Passed;
            // A hidden case, or one of an ungraded submission, shows only its name, score, points,
            // passed and feedback. Any new detail of the run belongs inside this test.
            if (s.state == SubmissionState::Graded && !c.hidden) {
                r["status"] = caseStatusText(c.status);
                if (c.status != CaseStatus::Invalid) {
                    r["cycles"] = c.outcome.cycles;
                    r["warnings"] = c.outcome.warnings;
                    r["checks"] = checksJson(c.checks);
                }
            }
            r["feedback"] = caseFeedback(s, c, grading.detailed);
            caseResults.push_back(std::move(r));
        }
        entry["cases"] = std::move(caseResults);
        submissions.push_back(std::move(entry));
    }
    report["submissions"] = std::move(submissions);
    out << dumped(report) << '\n';
}

void writeJunitReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results) {
    // The totals stand in the root element's start tag, so they are counted in a pass of their own
    // before anything is written.
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t errors = 0;
    for (const SubmissionResult& s : results) {
        for (const CaseResult& c : s.cases) {
            ++tests;
            // A case counts as an error when its submission was not graded and as a failure when
            // it ran and did not pass, never as both.
            if (s.state != SubmissionState::Graded) {
                ++errors;
            } else if (c.status != CaseStatus::Passed) {
                ++failures;
            }
        }
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"velatrix-cli grade\" tests=\"" << tests << "\" failures=\"" << failures << "\" errors=\""
        << errors << "\">\n";
    for (const SubmissionResult& s : results) {
        std::size_t suiteFailures = 0;
        for (const CaseResult& c : s.cases) suiteFailures += c.status != CaseStatus::Passed ? 1 : 0;
        const bool graded = s.state == SubmissionState::Graded;
        // Cases of an ungraded submission carry the status Failed, so suiteFailures counts them
        // too; here they move to the errors. With four cases such a suite shows 0 failures and 4
        // errors, in step with the totals above.
        out << "  <testsuite name=\"" << xmlText(s.name) << "\" tests=\"" << s.cases.size() << "\" failures=\""
            << (graded ? suiteFailures : 0) << "\" errors=\"" << (graded ? 0 : s.cases.size()) << "\">\n";
        // JUnit knows no points, so the score and the maximum travel as properties.
        out << "    <properties>\n"
            << "      <property name=\"file\" value=\"" << xmlText(s.file) << "\"/>\n"
            << "      <property name=\"score\" value=\"" << s.score << "\"/>\n"
            << "      <property name=\"maxScore\" value=\"" << grading.maxPoints << "\"/>\n"
            << "    </properties>\n";
        for (const CaseResult& c : s.cases) {
            out << "    <testcase classname=\"" << xmlText(s.name) << "\" name=\"" << xmlText(c.name) << "\"";
            const std::string feedback = xmlText(caseFeedback(s, c, grading.detailed));
            if (!graded) {
                out << ">\n      <error message=\"" << xmlText(stateText(s.state)) << "\">" << feedback
                    << "</error>\n    </testcase>\n";
            } else if (c.status != CaseStatus::Passed) {
                // A hidden case's message is always "failed": "unfinished" or "invalid" would tell
                // something of its set-up.
                out << ">\n      <failure message=\"" << (c.hidden ? "failed" : caseStatusText(c.status)) << "\">"
                    << feedback << "</failure>\n    </testcase>\n";
            } else {
                out << "/>\n";
            }
        }
        // In a detailed report each case of a program that does not assemble only says it was not
        // run, so the reasons have to appear here, once for the suite.
        if (grading.detailed && !graded) out << "    <system-out>" << xmlText(submissionFeedback(s)) << "</system-out>\n";
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

void writeGradescopeReport(std::ostream& out, const Grading& grading, const std::vector<SubmissionResult>& results,
                           std::string_view missing) {
    Json report;
    Json tests = Json::array();
    // With no submission the cases are still listed, each with score 0 and the text of missing, so
    // that the student sees what would have been graded.
    if (results.empty()) {
        report["score"] = 0;
        report["output"] = std::string(missing);
        for (const GradingCase& c : grading.cases) {
            tests.push_back({{"name", c.expectation.name},
                             {"score", 0},
                             {"max_score", c.expectation.points},
                             {"output", std::string(missing)},
                             {"visibility", "visible"}});
        }
    } else {
        // Only the first result is reported.
        const SubmissionResult& s = results.front();
        report["score"] = s.score;
        std::string output =
            s.file + ": " + std::to_string(s.score) + " of " + std::to_string(grading.maxPoints) + " points";
        if (s.state != SubmissionState::Graded) {
            output += " (" + std::string(stateText(s.state)) + "): " +
                      (grading.detailed ? submissionFeedback(s) : caseFeedback(s, {}));
        }
        if (!s.lint.empty()) output += "\n" + s.lint;
        report["output"] = output;
        for (const CaseResult& c : s.cases) {
            // The two forms of output differ only for a program that does not assemble; otherwise
            // both are the feedback followed by the hint. Hidden cases are marked visible too,
            // because their text is already cut to passed or failed.
            tests.push_back({{"name", c.name},
                             {"score", c.score},
                             {"max_score", c.points},
                             {"output", grading.detailed ? caseFeedback(s, c, true)
                                                         : caseFeedback(s, c) +
                                                               (caseHint(s, c).empty() ? "" : "\n" + caseHint(s, c))},
                             {"visibility", "visible"}});
        }
    }
    report["tests"] = std::move(tests);
    out << dumped(report) << '\n';
}

}  // namespace velatrix::cli
