#!/usr/bin/env bash
# scripts/setup.sh against a stand-in package manager (dpkg-query, apt-get and
# id on PATH): it prints one line per step and keeps the installer's output in
# build/setup.log beside the scripts folder, shows that log when a step
# fails, and prints nothing when every package is there.
#
#   setup_test.sh SOURCE_DIR
set -euo pipefail

source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts" "$work/bin"
cp "$source/scripts/setup.sh" "$work/repo/scripts/"
log=$work/repo/build/setup.log

# dpkg-query: every package missing unless FAKE_INSTALLED is set.
cat >"$work/bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
[ -n "${FAKE_INSTALLED:-}" ] && printf 'install ok installed'
exit 0
SH
# apt-get: 300 lines of progress per call; FAKE_FAIL=install fails the install.
cat >"$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_CALLS"
for i in $(seq 1 300); do echo "Get:$i http://deb.example/debian $1 [$i kB]"; done
if [ "${FAKE_FAIL:-}" = "$1" ]; then echo "E: Unable to locate package g++"; exit 100; fi
exit 0
SH
printf '#!/usr/bin/env bash\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" FAKE_CALLS="$work/calls"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A first run: a few lines, the progress in the log.
: >"$FAKE_CALLS"
if ! bash "$work/repo/scripts/setup.sh" >"$work/out" 2>"$work/err"; then
  fail "a first run failed: $(cat "$work/err")"
fi
lines=$(wc -l <"$work/out")
[ "$lines" -le 5 ] || fail "a first run printed $lines lines, beginning: $(head -n 3 "$work/out")"
grep -q 'Get:' "$work/out" "$work/err" && fail "the installer's progress reached the terminal"
grep -q "setup.log" "$work/out" || fail "the output does not say where the log is: $(head -n 3 "$work/out")"
[ -f "$log" ] || fail "no log at build/setup.log"
[ -f "$log" ] && [ "$(grep -c 'Get:' "$log")" -eq 600 ] || fail "the log does not hold both steps' output"
grep -q '^update' "$FAKE_CALLS" || fail "the package lists were not updated"
grep -q '^install -y --no-install-recommends g++ ' "$FAKE_CALLS" || fail "no install: $(cat "$FAKE_CALLS")"

# A failing step: a non-zero status, and the log on the terminal.
if FAKE_FAIL=install bash "$work/repo/scripts/setup.sh" >"$work/out" 2>"$work/err"; then
  fail "a failed install exits 0"
fi
grep -q 'E: Unable to locate package' "$work/err" || fail "a failure does not show the installer's output"
grep -q 'failed' "$work/err" || fail "a failure does not say which step failed: $(tail -n 2 "$work/err")"

# Everything installed: silent, and no package manager.
: >"$FAKE_CALLS"
if ! FAKE_INSTALLED=1 bash "$work/repo/scripts/setup.sh" >"$work/out" 2>&1; then fail "a run with nothing to do failed"; fi
[ -s "$work/out" ] && fail "a run with nothing to do printed: $(cat "$work/out")"
[ -s "$FAKE_CALLS" ] && fail "a run with nothing to do called apt-get"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "setup.sh: all checks passed"
