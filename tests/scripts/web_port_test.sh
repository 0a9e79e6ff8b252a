#!/usr/bin/env bash
# scripts/web.sh with a busy PORT: it says so at once, before installing or
# building anything, names another port, and exits 1; a PORT that is not a
# port number exits 2.
#
#   web_port_test.sh SOURCE_DIR
set -euo pipefail

source=$1
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts"
cp "$source/scripts/web.sh" "$work/repo/scripts/"
# Any setup or build would be a fault here.
printf '#!/usr/bin/env bash\necho "setup.sh ran" >&2\nexit 9\n' >"$work/repo/scripts/setup.sh"

# A listener on a free port of the loopback address.
python3 - "$work/port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
import os; os.rename(sys.argv[1] + ".tmp", sys.argv[1])
time.sleep(60)
PY
server=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

status=0
PORT=$port bash "$work/repo/scripts/web.sh" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "a busy port exits $status, not 1: $(cat "$work/out")"
grep -q "port $port .*already in use" "$work/out" || fail "no word of the busy port: $(cat "$work/out")"
grep -q "PORT=[0-9]* bash scripts/web.sh" "$work/out" || fail "no other port suggested: $(cat "$work/out")"
grep -q "setup.sh ran\|Traceback" "$work/out" && fail "it went on past the busy port: $(cat "$work/out")"

status=0
PORT=http bash "$work/repo/scripts/web.sh" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "PORT=http exits $status, not 2: $(cat "$work/out")"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "web.sh: the port checks passed"
