#!/usr/bin/env python3
"""Runs the recipes of docs/grading.md as they stand on the page, so that
they cannot drift from what works:

- the Gradescope autograder's setup.sh and run_autograder, in a scratch
  /autograder layout (the path moved into a scratch folder), for an upload
  that is graded, one under the wrong name, one with an old copy beside it,
  and a machine where velatrix-cli is missing;
- every lab of examples/labs: its model answer gets full marks, its
  handout does not;
- every step of each GitHub Actions workflow shown, in a scratch
  repository laid out as the page says (the checkout step), with apt-get
  and git stubbed: apt-get checks that the package it is given is there,
  git clone copies a local student repository.

    recipes.py VELATRIX_CLI SOURCE_DIR

Exit status 0 when every recipe does what the page says, 1 otherwise.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import yaml

FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL " + message)


def blocks(text, language):
    """The fenced code blocks of one language, as texts."""
    return re.findall(r"^```" + language + r"\n(.*?)^```", text, flags=re.S | re.M)


def block_named(text, language, name):
    for block in blocks(text, language):
        if re.search(r"^# " + re.escape(name) + r"\s*$", block, flags=re.M):
            return block
    raise SystemExit(f"recipes.py: docs/grading.md has no {language} block '# {name}'")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def stubs(folder, cli, fixtures):
    """apt-get and git as the recipes use them; velatrix-cli when `cli`."""
    os.makedirs(folder)
    write(os.path.join(folder, "apt-get"), """#!/usr/bin/env bash
# install: every package named by a path must be there.
[ "$1" = update ] && exit 0
for a in "$@"; do
  case "$a" in
    */*.deb) [ -f "$a" ] || { echo "apt-get: $a: no such package file" >&2; exit 100; } ;;
  esac
done
""")
    write(os.path.join(folder, "git"), f"""#!/usr/bin/env bash
# clone URL DIR: the repository's path in URL, copied from {fixtures}.
[ "$1" = clone ] || exit 2
url=${{@: -2:1}}; dir=${{@: -1}}
repo=${{url#https://*@github.com/}}; repo=${{repo%.git}}
[ -d "{fixtures}/$repo" ] || {{ echo "git: $repo: no such repository" >&2; exit 128; }}
cp -r "{fixtures}/$repo" "$dir"
""")
    for name in ("apt-get", "git"):
        os.chmod(os.path.join(folder, name), 0o755)
    if cli:
        os.symlink(cli, os.path.join(folder, "velatrix-cli"))


def run(script, cwd, path, env=None, errexit=True):
    """As GitHub Actions runs a step (bash -e), or as a script of its own."""
    environment = dict(os.environ)
    environment["PATH"] = path
    environment.update(env or {})
    return subprocess.run(["bash"] + (["-e"] if errexit else []) + ["-c", script], cwd=cwd, env=environment, capture_output=True, text=True,
                          timeout=300)


def gradescope(page, cli, source, work):
    setup = block_named(page, "bash", "setup.sh")
    autograder = block_named(page, "bash", "run_autograder")
    grading = os.path.join(source, "examples", "grading")
    model = open(os.path.join(grading, "sum.s")).read()
    scenarios = [
        # (name, uploaded files, velatrix-cli on PATH, score, part of the output)
        ("graded", {"sum.s": model}, True, 8, "8 of 8 points"),
        ("an old copy beside it", {"sum.s": model, "sum-old.s": "broken"}, True, 8, "8 of 8 points"),
        ("another name", {"mylab.s": model}, True, 0, "no file named sum.s was found (found mylab.s)"),
        ("nothing", {}, True, 0, "no file named sum.s was found; hand in the program as sum.s"),
        ("no velatrix-cli", {"sum.s": model}, False, 0, "did not run"),
    ]
    for name, files, with_cli, score, output in scenarios:
        root = os.path.join(work, "gradescope-" + name.replace(" ", "-"))
        scratch = os.path.join(root, "autograder")
        os.makedirs(os.path.join(scratch, "submission"))
        os.makedirs(os.path.join(scratch, "results"))
        os.makedirs(os.path.join(scratch, "source"))
        for f in ("sum.cases.json", "sum.s"):
            shutil.copy(os.path.join(grading, f), os.path.join(scratch, "source", f))
        write(os.path.join(scratch, "source", "velatrix-cli_1.0_amd64.deb"), "package")
        for f, text in files.items():
            write(os.path.join(scratch, "submission", f), text)
        write(os.path.join(scratch, "submission_metadata.json"),
              json.dumps({"id": 7, "users": [{"email": "ana@example.org", "id": 1001, "name": "Ana"}]}))
        bin_dir = os.path.join(root, "bin")
        stubs(bin_dir, cli if with_cli else None, root)
        path = bin_dir + os.pathsep + "/usr/bin:/bin"
        done = run(setup.replace("/autograder", scratch), root, path)
        if done.returncode != 0:
            fail(f"gradescope {name}: setup.sh exits {done.returncode}: {done.stderr.strip()}")
        run(autograder.replace("/autograder", scratch), root, path, errexit=False)
        try:
            with open(os.path.join(scratch, "results", "results.json")) as f:
                results = json.load(f)
        except (OSError, ValueError) as e:
            fail(f"gradescope {name}: no valid results.json ({e})")
            continue
        if results.get("score") != score:
            fail(f"gradescope {name}: score {results.get('score')}, expected {score}")
        shown = results.get("output", "") + "".join("\n" + t.get("output", "") for t in results.get("tests", []))
        if output not in shown:
            fail(f"gradescope {name}: '{output}' is not in the output: {shown}")


def workflow_steps(page, name):
    document = yaml.safe_load(block_named(page, "yaml", ".github/workflows/" + name))
    steps = []
    for job in document["jobs"].values():
        steps.extend(job["steps"])
    return steps


def run_workflow(page, name, repository, path, fixtures):
    """Runs the workflow's steps in `repository`; the failing step's name, or None."""
    for step in workflow_steps(page, name):
        uses = step.get("uses", "")
        if uses.startswith("actions/checkout"):
            continue  # the scratch repository is the checkout
        if uses.startswith("actions/upload-artifact"):
            pattern = step["with"]["path"]
            if not glob.glob(os.path.join(repository, pattern)):
                return f"upload-artifact: nothing matches {pattern}"
            continue
        env = {k: re.sub(r"\$\{\{.*?\}\}", "a-token", str(v)) for k, v in step.get("env", {}).items()}
        done = run(step["run"], repository, path, env)
        if done.returncode != 0:
            return f"{step.get('name', step['run'])} (exit {done.returncode}: {done.stdout.strip()} {done.stderr.strip()})"
    return None


def workflows(page, cli, source, work):
    grading = os.path.join(source, "examples", "grading")
    model = open(os.path.join(grading, "sum.s")).read()
    wrong = open(os.path.join(grading, "submissions", "ben.s")).read()
    bin_dir = os.path.join(work, "ci-bin")
    fixtures = os.path.join(work, "github")
    stubs(bin_dir, cli, fixtures)
    path = bin_dir + os.pathsep + "/usr/bin:/bin"

    # The student's repository: the program, the package and the visible checks only.
    for program, passes in ((model, True), (wrong, False)):
        repository = os.path.join(work, "student-" + ("pass" if passes else "fail"))
        write(os.path.join(repository, "sum.s"), program)
        write(os.path.join(repository, "grading", "velatrix-cli_1.0_amd64.deb"), "package")
        shutil.copy(os.path.join(grading, "sum.expect.json"), os.path.join(repository, "grading"))
        failed = run_workflow(page, "grade.yml", repository, path, fixtures)
        if passes and failed:
            fail(f"grade.yml fails on the model answer: {failed}")
        if not passes and (failed is None or not failed.startswith("Check sum.s")):
            fail(f"grade.yml: a wrong program should fail the check step, got: {failed}")
        with open(os.path.join(grading, "sum.expect.json")) as f:
            if "reference" in json.load(f):
                fail("grade.yml: the student's expectation file names the model answer")

    # The course staff's private repository fetches and grades every student.
    staff = os.path.join(work, "staff")
    for f in ("sum.cases.json", "sum.s"):
        write(os.path.join(staff, f), open(os.path.join(grading, f)).read())
    write(os.path.join(staff, "velatrix-cli_1.0_amd64.deb"), "package")
    write(os.path.join(staff, "students.txt"), "ana course/sum-ana\nben course/sum-ben\n")
    write(os.path.join(fixtures, "course", "sum-ana", "sum.s"), model)
    write(os.path.join(fixtures, "course", "sum-ben", "sum.s"), wrong)
    failed = run_workflow(page, "grade-all.yml", staff, path, fixtures)
    if failed:
        fail(f"grade-all.yml: {failed}")
        return
    with open(os.path.join(staff, "grades.csv")) as f:
        grades = f.read()
    expected = ("submission,handout data,within 40 cycles,registers not zero,other values,three values,total,state\n"
                "ana,2,1,1,2,2,8,graded\nben,0,0,0,0,0,0,graded\n")
    if grades != expected:
        fail(f"grade-all.yml: grades.csv is\n{grades}expected\n{expected}")
    with open(os.path.join(staff, "grades.xml")) as f:
        if "<testsuites" not in f.read():
            fail("grade-all.yml: grades.xml is not a JUnit report")


def failed_checks(report):
    return [c for case in report["cases"] for c in case.get("checks", []) if not c["ok"]]


def harnessed(cli, name, folder, handout):
    """A lab graded in a driver: the handout returns in %r3, not %r2, and
    fails the %r2 check; the model answer returning by a branch fails the
    call and return check."""
    if handout is not None and not any(c["item"] == "%r2" for c in failed_checks(handout)):
        fail(f"labs/{name}: the handout, which returns in %r3, passes every %r2 check")
    with open(os.path.join(folder, "answer.s")) as f:
        answer = f.read()
    if "jmpl %r15, %r0" not in answer:
        fail(f"labs/{name}: answer.s has no jmpl %r15, %r0 to replace")
        return
    with tempfile.TemporaryDirectory(prefix="velatrix-lab-") as work:
        branching = os.path.join(work, "branch.s")
        with open(branching, "w") as f:
            f.write(answer.replace("jmpl %r15, %r0", "ba end"))
        done = subprocess.run([cli, "check", branching, "--expect", os.path.join(folder, "cases.json"), "--json"],
                              capture_output=True, text=True)
    try:
        report = json.loads(done.stdout)
    except ValueError:
        fail(f"labs/{name}: a return by a branch: no report (exit {done.returncode}: {done.stderr.strip()})")
        return
    wrong = [c for c in failed_checks(report) if c["item"] == "call and return"]
    if report["score"] >= report["maxScore"] or not wrong or "by a branch" not in wrong[0].get("message", ""):
        fail(f"labs/{name}: a return by a branch is not refused: {json.dumps(report)}")


def labs(cli, source):
    """Every lab of examples/labs: the model answer gets full marks, the handout less."""
    root = os.path.join(source, "examples", "labs")
    names = sorted(n for n in os.listdir(root) if os.path.isdir(os.path.join(root, n)))
    if len(names) < 10:
        fail(f"examples/labs holds {len(names)} labs")
    for name in names:
        folder = os.path.join(root, name)
        for program in ("handout.md", "handout.s", "answer.s", "cases.json"):
            if not os.path.isfile(os.path.join(folder, program)):
                fail(f"labs/{name}: no {program}")
        with open(os.path.join(folder, "cases.json")) as f:
            expectations = json.load(f)
            cases = expectations["cases"]
        if not any(c.get("hidden") for c in cases):
            fail(f"labs/{name}: no hidden case")
        scores = {}
        reports = {}
        for program in ("answer.s", "handout.s"):
            done = subprocess.run([cli, "check", os.path.join(folder, program), "--expect",
                                   os.path.join(folder, "cases.json"), "--json"], capture_output=True, text=True)
            try:
                report = json.loads(done.stdout)
                scores[program] = (report["score"], report["maxScore"])
                reports[program] = report
            except (ValueError, KeyError):
                fail(f"labs/{name}/{program}: no report (exit {done.returncode}: {done.stderr.strip()})")
        if "harness" in expectations:
            harnessed(cli, name, folder, reports.get("handout.s"))
        if "answer.s" in scores and scores["answer.s"][0] != scores["answer.s"][1]:
            fail(f"labs/{name}: the model answer scores {scores['answer.s'][0]} of {scores['answer.s'][1]}")
        if "handout.s" in scores and scores["handout.s"][0] >= scores["handout.s"][1]:
            fail(f"labs/{name}: the handout gets full marks")


def main():
    cli, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with open(os.path.join(source, "docs", "grading.md"), encoding="utf-8") as f:
        page = f.read()
    with tempfile.TemporaryDirectory(prefix="velatrix-recipes-") as work:
        gradescope(page, cli, source, work)
        workflows(page, cli, source, work)
    labs(cli, source)
    print("recipes: " + ("all work as the page says" if not FAILURES else f"{len(FAILURES)} failed"))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
