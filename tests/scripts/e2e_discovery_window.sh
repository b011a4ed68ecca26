#!/usr/bin/env bash
# End to end, inside private network namespaces made here: discovery waits
# for late replies. A unit answering 150 ms after the request is listed, and
# so is one answering at once; three units answering after 300, 0 and 150 ms
# are all listed by one "Connect", in the order in which they answered.
# Prints how long the discovery and the Connect took (the figures, not
# checked against a limit).
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-link-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "veld72-unit or veld72-link-driver not built"; exit 1; }

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-nets-dw-$$"
TMP=$(mktemp -d /tmp/veld72-nets-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1 && veld72_net_add_unit "$P" 2 && veld72_net_add_unit "$P" 3 \
  || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
check() {   # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1"; echo "  expected: $2"; echo "  actual:   $3"; FAILED=1; fi
}

start_unit() {   # start_unit N [options...]
  local n="$1"; shift
  ip netns exec "$P-u$n" timeout 120 "$UNIT" --verbose "$@" >"$TMP/u$n.log" 2>&1 &
  for _ in $(seq 100); do grep -q ready "$TMP/u$n.log" 2>/dev/null && return 0; sleep 0.1; done
  echo "unit $n did not start:"; cat "$TMP/u$n.log"; exit 1
}

stop_units() {
  local pids n
  for n in 1 2 3; do
    pids=$(ip netns pids "$P-u$n")
    [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  for _ in $(seq 50); do
    [ -z "$(ip netns pids "$P-u1")$(ip netns pids "$P-u2")$(ip netns pids "$P-u3")" ] && return 0
    sleep 0.1
  done
}

driver() { DISPLAY=":59999" ip netns exec "$P-app" timeout 30 "$DRIVER" "$@"; }

# A shared CPU can hold a unit's answer back past the window now and then, as
# the other discovery tests allow for: a run is repeated (at most three times)
# before it counts as a failure. A window that ends too early misses the late
# units in every run.
expect_units() {   # expect_units NAME EXPECTED COMMAND...: EXPECTED is the unit lines joined by ';'
  local name="$1" expected="$2" out="" attempt; shift 2
  for attempt in 1 2 3; do
    driver "$@" >"$TMP/out.txt" 2>&1
    out=$(grep -E "^(found|unit|button) " "$TMP/out.txt" | tr '\n' ';')
    [ "$out" = "$expected" ] && break
    echo "note: attempt $attempt of '$name' gave: $out"
  done
  check "$name" "$expected" "$out"
}

start_unit 1 --name Late --discovery-delay 150
expect_units "a unit answering after 150 ms is listed" "found 1;unit 1 10.72.0.2;" discover --timed
TOOK=$(sed -n 's/^took \([0-9]*\) ms$/\1/p' "$TMP/out.txt")
echo "discovery window: the discovery took ${TOOK:-?} ms"
if [ -n "$TOOK" ] && [ "$TOOK" -ge 500 ]; then echo "ok: replies were collected for at least 500 ms"
else echo "FAIL: the discovery took '${TOOK:-}' ms, less than its 500 ms window"; FAILED=1; fi

start_unit 2 --name AtOnce
expect_units "the unit answering at once first, then the one after 150 ms" "found 2;unit 1 10.72.0.3;unit 2 10.72.0.2;" discover

stop_units
start_unit 1 --name Slowest --discovery-delay 300
start_unit 2 --name AtOnce
start_unit 3 --name Middle --discovery-delay 150
expect_units "three units (300, 0, 150 ms) listed by one Connect in the order they answered" \
  "button 1 10.72.0.3;button 2 10.72.0.4;button 3 10.72.0.2;button 4 0.0.0.0;" connect
grep -E "^listed " "$TMP/out.txt" | sed 's/^/time to list three units: /'
grep -qx "listed 3 units after [0-9]* ms" "$TMP/out.txt" && echo "ok: Connect listed 3 units" \
  || { echo "FAIL: Connect did not list 3 units:"; cat "$TMP/out.txt"; FAILED=1; }
grep -q "^alert" "$TMP/out.txt" && { echo "FAIL: an alert during Connect:"; grep "^alert" "$TMP/out.txt"; FAILED=1; }

for n in 1 2 3; do
  grep -q "^send discovery reply '10.72.0.$(( n + 1 ))' to 10.72.0.1:9001" "$TMP/u$n.log" \
    && echo "ok: unit $n answered the request from port 9001" || { echo "FAIL: unit $n sent no reply"; FAILED=1; }
done

stop_units
exit "$FAILED"
