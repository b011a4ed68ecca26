#!/usr/bin/env bash
# End to end, inside private network namespaces made here: the app's
# namespace has two subnets, 10.72.0.1/24 on br0 (its default route) and
# 10.73.0.1/24 on br1. A unit on each is found by one discovery: the one on
# the second subnet by the directed broadcast to 10.73.0.255, since
# 255.255.255.255 leaves by the default route's interface alone. The unit on
# the second subnet is then selected and answers the polls.
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-link-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "veld72-unit or veld72-link-driver not built"; exit 1; }

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-nets-if-$$"
TMP=$(mktemp -d /tmp/veld72-nets-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1 \
  && veld72_net_add_bridge "$P" app br1 10.73.0.1/24 \
  && veld72_net_attach_unit "$P" 2 app br1 10.73.0.2/24 \
  || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
check() {   # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; FAILED=1; fi
}
expect_line() {   # expect_line FILE LINE
  if grep -qxF "$2" "$1"; then echo "ok: $2"; else echo "FAIL: no line '$2' in:"; sed 's/^/  /' "$1"; FAILED=1; fi
}

check "the default route is on the first subnet" "default dev br0" "$(ip -n "$P-app" route show default | awk '{print $1, $2, $3}')"

start_unit() {   # start_unit N [options...]
  local n="$1"; shift
  ip netns exec "$P-u$n" timeout 120 "$UNIT" --verbose "$@" >"$TMP/u$n.log" 2>&1 &
  for _ in $(seq 100); do grep -q ready "$TMP/u$n.log" 2>/dev/null && return 0; sleep 0.1; done
  echo "unit $n did not start:"; cat "$TMP/u$n.log"; exit 1
}

driver() { DISPLAY=":59999" ip netns exec "$P-app" timeout 60 "$DRIVER" "$@"; }

# The unit on the second subnet answers a little later, so that the order of
# the list does not depend on which request went out first. Repeated at most
# three times, as the other discovery tests are, for a CPU that holds a reply
# back past the window.
start_unit 1 --name First
start_unit 2 --name Second --discovery-delay 100
OUT=""
for attempt in 1 2 3; do
  OUT=$(driver discover | tr '\n' ';')
  [ "$OUT" = "found 2;unit 1 10.72.0.2;unit 2 10.73.0.2;" ] && break
  echo "note: attempt $attempt gave: $OUT"
done
check "both units found, the one on the second subnet too" "found 2;unit 1 10.72.0.2;unit 2 10.73.0.2;" "$OUT"

# Each unit was asked from the app's address on its own subnet: the second
# by the directed broadcast that left by br1.
grep -q "^recv GetIPAddr from 10.73.0.1:9001" "$TMP/u2.log" && echo "ok: the second subnet's unit was asked from 10.73.0.1:9001" \
  || { echo "FAIL: the second subnet's unit heard no request from 10.73.0.1:9001:"; cat "$TMP/u2.log"; FAILED=1; }
grep -q "^recv GetIPAddr from 10.72.0.1:9001" "$TMP/u1.log" && echo "ok: the first subnet's unit was asked from 10.72.0.1:9001" \
  || { echo "FAIL: the first subnet's unit heard no request from 10.72.0.1:9001:"; cat "$TMP/u1.log"; FAILED=1; }

# The unit on the second subnet is selected by "Connect" and its button, and answers.
for attempt in 1 2 3; do
  driver session --select 2 --run-ms 1500 --pause-ms 50 --reply-ms 200 >"$TMP/session.txt" 2>&1
  grep -qx "selected 10.73.0.2" "$TMP/session.txt" && break
  echo "note: attempt $attempt of the session found: $(grep '^button' "$TMP/session.txt" | tr '\n' ';')"
done
expect_line "$TMP/session.txt" "button 2 10.73.0.2"
expect_line "$TMP/session.txt" "selected 10.73.0.2"
expect_line "$TMP/session.txt" "replied yes"
expect_line "$TMP/session.txt" "icon 2 lightgreen"
expect_line "$TMP/session.txt" "label 2 Second"
expect_line "$TMP/session.txt" "missed 0"
expect_line "$TMP/session.txt" "alerts 0"
grep -q "^send OK to 10.73.0.1:9002" "$TMP/u2.log" && echo "ok: the polls were answered to 10.73.0.1:9002" \
  || { echo "FAIL: no poll answered by the second subnet's unit"; FAILED=1; }

exit "$FAILED"
