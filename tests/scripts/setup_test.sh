#!/usr/bin/env bash
# scripts/setup.sh against a stand-in package manager (dpkg-query, apt-get,
# id, node and npm on PATH): it prints one line per step and adds the
# installer's output to build/setup.log beside the scripts folder (an
# earlier run's stays), shows that step's output when a step fails, prints
# nothing when every package is there, and for the web front end brings a
# Node.js of 20 or later from the npm registry when the system's is older.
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
# node: the major version FAKE_NODE (default 18, Debian 12's).
cat >"$work/bin/node" <<'SH'
#!/usr/bin/env bash
[ "$1" = -e ] && { printf '%s' "${FAKE_NODE:-18}"; exit 0; }
echo "v${FAKE_NODE:-18}.0.0"
SH
# npm: records the call and installs a stand-in node 22 under --prefix.
cat >"$work/bin/npm" <<'SH'
#!/usr/bin/env bash
echo "npm $*" >>"$FAKE_CALLS"
prefix=
while [ $# -gt 0 ]; do [ "$1" = --prefix ] && prefix=$2; shift; done
mkdir -p "$prefix/bin"
printf '#!/usr/bin/env bash\n[ "$1" = -e ] && { printf 22; exit 0; }\necho v22.24.0\n' >"$prefix/bin/node"
chmod +x "$prefix/bin/node"
echo "added 1 package"
SH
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

# The log keeps every run: the first run's output is still there after the
# failed one, which added its own.
[ "$(grep -c 'Get:' "$log")" -eq 1200 ] || fail "a later run did not add to the log: $(grep -c 'Get:' "$log") lines of progress"

# The web front end with Debian 12's Node.js 18: Node.js 22 from the npm
# registry into build/node/bin, once.
: >"$FAKE_CALLS"
if ! FAKE_INSTALLED=1 bash "$work/repo/scripts/setup.sh" web >"$work/out" 2>"$work/err"; then
  fail "setup.sh web with node 18 failed: $(cat "$work/err")"
fi
grep -q '^npm install --global --prefix .*/build/node .*node-linux-.*@22\.' "$FAKE_CALLS" ||
  fail "no Node.js 22 from the npm registry for node 18: $(cat "$FAKE_CALLS")"
[ -x "$work/repo/build/node/bin/node" ] || fail "no build/node/bin/node"
grep -q 'v22' "$work/out" || fail "the output does not say which Node.js came: $(cat "$work/out")"
: >"$FAKE_CALLS"
FAKE_INSTALLED=1 bash "$work/repo/scripts/setup.sh" web >"$work/out" 2>&1 || fail "a second setup.sh web failed"
[ -s "$FAKE_CALLS" ] && fail "a second setup.sh web installed again: $(cat "$FAKE_CALLS")"
rm -rf "$work/repo/build/node"
# A recent enough system Node.js: nothing from npm.
FAKE_NODE=20 FAKE_INSTALLED=1 bash "$work/repo/scripts/setup.sh" web >"$work/out" 2>&1 || fail "setup.sh web with node 20 failed"
[ -s "$FAKE_CALLS" ] && fail "node 20 got another Node.js: $(cat "$FAKE_CALLS")"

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
