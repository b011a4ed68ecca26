#!/usr/bin/env bash
# End to end, inside private network namespaces made here: discovery waits
# for late replies. A unit answering 150 ms after the request is listed, and
# so is one answering at once; three units answering after 300, 0 and 150 ms
# are all listed by one "Connect", in the order in which they answered.
# Prints how long the discovery and the Connect took (the figures, not
# checked against a limit).
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init nets-dw "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER"
e2e_network 3
E2E_UNIT_WAIT=100

# A shared CPU can hold a unit's answer back past the window now and then, as
# the other discovery tests allow for: a run is repeated (at most three times)
# before it counts as a failure. A window that ends too early misses the late
# units in every run.
expect_units() {   # expect_units NAME EXPECTED COMMAND...: EXPECTED is the unit lines joined by ';'
  local name="$1" expected="$2" out="" attempt; shift 2
  for attempt in 1 2 3; do
    e2e_in_app 30 "$LINK_DRIVER" "$@" >"$TMP/out.txt" 2>&1
    out=$(grep -E "^(found|unit|button) " "$TMP/out.txt" | tr '\n' ';')
    [ "$out" = "$expected" ] && break
    echo "note: attempt $attempt of '$name' gave: $out"
  done
  check "$name" "$expected" "$out"
}

e2e_start_unit 1 --name Late --discovery-delay 150
expect_units "a unit answering after 150 ms is listed" "found 1;unit 1 10.72.0.2;" discover --timed
TOOK=$(sed -n 's/^took \([0-9]*\) ms$/\1/p' "$TMP/out.txt")
echo "discovery window: the discovery took ${TOOK:-?} ms"
if [ -n "$TOOK" ] && [ "$TOOK" -ge 500 ]; then ok "replies were collected for at least 500 ms"
else fail "the discovery took '${TOOK:-}' ms, less than its 500 ms window"; fi

e2e_start_unit 2 --name AtOnce
expect_units "the unit answering at once first, then the one after 150 ms" "found 2;unit 1 10.72.0.3;unit 2 10.72.0.2;" discover

e2e_stop_units
e2e_start_unit 1 --name Slowest --discovery-delay 300
e2e_start_unit 2 --name AtOnce
e2e_start_unit 3 --name Middle --discovery-delay 150
expect_units "three units (300, 0, 150 ms) listed by one Connect in the order they answered" \
  "button 1 10.72.0.3;button 2 10.72.0.4;button 3 10.72.0.2;button 4 0.0.0.0;" connect
grep -E "^listed " "$TMP/out.txt" | sed 's/^/time to list three units: /'
grep -qx "listed 3 units after [0-9]* ms" "$TMP/out.txt" && ok "Connect listed 3 units" \
  || { fail "Connect did not list 3 units:"; cat "$TMP/out.txt"; }
grep -q "^alert" "$TMP/out.txt" && { fail "an alert during Connect:"; grep "^alert" "$TMP/out.txt"; }

for n in 1 2 3; do
  grep -q "^send discovery reply '10.72.0.$(( n + 1 ))' to 10.72.0.1:9001" "$TMP/u$n.log" \
    && ok "unit $n answered the request from port 9001" || fail "unit $n sent no reply"
done

e2e_stop_units
e2e_finish
