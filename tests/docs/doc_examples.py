#!/usr/bin/env python3
"""Runs the terminal sessions shown in README.md and docs/*.md and compares
what each command prints with the text the page shows under it.

A session line is an indented line starting with "$ " (a line ending in a
backslash continues on the next). The lines after it, up to the next "$ "
line or the end of the block, are its expected output (standard output and
standard error together), compared line by line without trailing spaces,
which pages do not keep. A blank line inside a block belongs to the output
when more output follows it.

Each page runs as one bash session, in a scratch folder that holds a copy of
examples/ and build/release/src/cli/velatrix-cli (the program under test,
which is also first on the PATH), so that commands may write files, change
folder and read $? of the command before.

    doc_examples.py VELATRIX_CLI SOURCE_DIR [PAGE.md ...]

Exit status 0 when every example matches, 1 otherwise (with a diff).
"""
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Commands that open a window: shown in the docs, never run here.
INTERACTIVE = ("gtkwave ", "velatrix ")
MARK = "@@velatrix-doc-example@@"
PROMPT = re.compile(r"^( {4,})\$ (.*)$")


def examples(text):
    """(line number, command, expected output lines) for each session line."""
    lines = text.split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = PROMPT.match(lines[i])
        if not m:
            i += 1
            continue
        indent = len(m.group(1))
        start = i + 1
        command = m.group(2)
        while command.endswith("\\") and i + 1 < len(lines):
            i += 1
            command = command + "\n" + lines[i][indent:]
        i += 1
        output = []
        while i < len(lines):
            line = lines[i]
            if PROMPT.match(line):
                break
            if line.strip() == "":
                # Blank: output only when an indented output line follows.
                j = i
                while j < len(lines) and lines[j].strip() == "":
                    j += 1
                if j < len(lines) and lines[j].startswith(" " * indent) and not PROMPT.match(lines[j]):
                    output.extend([""] * (j - i))
                    i = j
                    continue
                break
            if not line.startswith(" " * indent):
                break
            output.append(line[indent:])
            i += 1
        found.append((start, command, output))
    return found


def run_page(page, cli, source, work):
    with open(page, encoding="utf-8") as f:
        found = examples(f.read())
    runnable = [e for e in found if not e[1].startswith(INTERACTIVE)]
    if not runnable:
        return 0, 0
    script = ["cd " + shlex_quote(work), "__status=0"]
    for n, (_, command, _) in enumerate(runnable):
        script.append("echo " + MARK + str(n))
        # After the marker, so that $? is the status of the command before.
        script.append("(exit $__status)")
        script.append("{ " + command + "\n} 2>&1; __status=$?")
    script.append("echo " + MARK + "end")
    env = dict(os.environ)
    env["PATH"] = os.path.join(work, "bin") + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C.UTF-8"
    result = subprocess.run(["bash", "--norc", "--noprofile"], input="\n".join(script) + "\n", env=env,
                            capture_output=True, text=True, errors="replace", timeout=600, cwd=work)
    pieces = result.stdout.split(MARK)
    outputs = {}
    for piece in pieces[1:]:
        key, _, rest = piece.partition("\n")
        outputs[key] = rest
    failures = 0
    for n, (line, command, expected) in enumerate(runnable):
        actual = outputs.get(str(n), "<not run: the session ended early>\n" + result.stderr)
        actual_lines = actual.split("\n")
        if actual_lines and actual_lines[-1] == "":
            actual_lines.pop()
        # Pages keep no trailing spaces, so lines compare without them.
        if [l.rstrip() for l in actual_lines] != [l.rstrip() for l in expected]:
            failures += 1
            print(f"FAIL {os.path.relpath(page, source)}:{line}: $ {command}")
            for d in difflib.unified_diff(expected, actual_lines, "shown", "printed", lineterm="", n=2):
                print("    " + d)
    return len(runnable), failures


def shlex_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    cli, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pages = sys.argv[3:] or [os.path.join(source, "README.md")] + sorted(
        os.path.join(source, "docs", name) for name in os.listdir(os.path.join(source, "docs")) if name.endswith(".md"))
    total = failed = 0
    for page in pages:
        with tempfile.TemporaryDirectory(prefix="velatrix-docs-") as work:
            shutil.copytree(os.path.join(source, "examples"), os.path.join(work, "examples"), symlinks=True)
            os.makedirs(os.path.join(work, "build", "release", "src", "cli"))
            os.makedirs(os.path.join(work, "bin"))
            os.symlink(cli, os.path.join(work, "build", "release", "src", "cli", "velatrix-cli"))
            os.symlink(cli, os.path.join(work, "bin", "velatrix-cli"))
            count, failures = run_page(page, cli, source, work)
        print(f"{os.path.relpath(page, source)}: {count - failures} of {count} examples match")
        total += count
        failed += failures
    print(f"{total - failed} of {total} examples match")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
