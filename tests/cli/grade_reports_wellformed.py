#!/usr/bin/env python3
"""velatrix-cli grade's reports, read back by real parsers: the JUnit report
of submissions with names full of markup, quotes, control characters and
bytes that are not UTF-8 must be well-formed XML with one test suite per
submission; the JSON and Gradescope reports must parse, with the keys and
types the platforms read.

    grade_reports_wellformed.py VELATRIX_CLI SOURCE_DIR
"""
import json
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

cli, source = sys.argv[1], sys.argv[2]
grading = os.path.join(source, "examples", "grading")
failures = []


def grade(folder, report, expect="sum.cases.json"):
    result = subprocess.run([cli, "grade", folder, "--expect", os.path.join(grading, expect), "--report", report],
                            capture_output=True, timeout=300)
    if result.returncode != 0:
        failures.append(f"grade --report {report} exited {result.returncode}: {result.stderr!r}")
    return result.stdout


with tempfile.TemporaryDirectory() as work:
    folder = os.path.join(work, "subs").encode()
    os.makedirs(folder)
    model = open(os.path.join(grading, "sum.s"), "rb").read()
    names = [b"a&b<c>", b"quote\"'", b"tab\tand\x01ctl", b"latin1-\xe9", b"]]>cdata", b"dan"]
    for name in names:
        body = model if name != b"dan" else open(os.path.join(grading, "submissions", "dan.s"), "rb").read()
        open(os.path.join(folder, name + b".s"), "wb").write(body)
    folder = folder.decode(errors="surrogateescape")

    xml = grade(folder, "junit")
    try:
        root = ET.fromstring(xml)
        suites = root.findall("testsuite")
        if len(suites) != len(names):
            failures.append(f"junit: {len(suites)} test suites for {len(names)} submissions")
        if root.get("tests") != str(5 * len(names)):
            failures.append(f"junit: tests={root.get('tests')}")
        if "a&b<c>" not in [s.get("name") for s in suites]:
            failures.append("junit: the name a&b<c> did not come back")
        errors = [s for s in suites if s.get("errors") != "0"]
        if len(errors) != 1 or errors[0].find("testcase/error") is None:
            failures.append("junit: dan's suite should hold errors")
    except ET.ParseError as e:
        failures.append(f"junit: not well-formed XML: {e}")

    report = json.loads(grade(folder, "json"))
    if len(report["submissions"]) != len(names) or report["maxScore"] != 8:
        failures.append("json: submissions or maxScore")

    one = os.path.join(grading, "submissions", "cleo.s")
    results = json.loads(grade(one, "gradescope"))
    if not isinstance(results.get("score"), (int, float)) or not isinstance(results.get("tests"), list):
        failures.append("gradescope: score and tests")
    for test in results.get("tests", []):
        types = {"name": str, "score": (int, float), "max_score": (int, float), "output": str, "visibility": str}
        for key, kind in types.items():
            if not isinstance(test.get(key), kind):
                failures.append(f"gradescope: test {test.get('name')!r}: {key} is {test.get(key)!r}")
        if test.get("visibility") not in ("visible", "hidden", "after_due_date", "after_published"):
            failures.append(f"gradescope: visibility {test.get('visibility')!r}")
    if sum(t["score"] for t in results["tests"]) != results["score"]:
        failures.append("gradescope: the score is not the sum of the tests")

for failure in failures:
    print("FAIL: " + failure)
print("ok" if not failures else f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
