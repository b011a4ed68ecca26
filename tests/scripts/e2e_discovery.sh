#!/usr/bin/env bash
# End to end, inside private network namespaces made here: the app's discovery
# finds no unit, one virtual unit, then two in the order in which they answer.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init e2e "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER"
e2e_network 2

discover() { e2e_in_app 30 "$LINK_DRIVER" discover | tr '\n' ';'; }

# The discovery window is 60000 polls, a few milliseconds on a fast machine:
# a unit that the shared CPU delays past it is missed, so a run is repeated
# (at most three times) before it counts as a failure.
discover_expecting() {   # discover_expecting NAME EXPECTED
  local out=""
  for _ in 1 2 3; do
    out=$(discover)
    [ "$out" = "$2" ] && break
  done
  check "$1" "$2" "$out"
}

check "no unit: nothing found, no alert" "found 0;" "$(discover)"

e2e_start_unit 1 --name One
discover_expecting "one unit" "found 1;unit 1 10.72.0.2;"
grep -q "recv GetIPAddr from 10.72.0.1:9001" "$TMP/u1.log" && ok "request came from port 9001" \
  || fail "the unit's log shows no request from 10.72.0.1:9001"

e2e_start_unit 2 --name Two --discovery-delay 3
discover_expecting "two units, first answer first" "found 2;unit 1 10.72.0.2;unit 2 10.72.0.3;"

e2e_stop_units
e2e_start_unit 1 --name One --discovery-delay 3
e2e_start_unit 2 --name Two
discover_expecting "two units, order of answer not of address" "found 2;unit 1 10.72.0.3;unit 2 10.72.0.2;"

# A unit that answers with another address text is listed by that text.
e2e_stop_units
e2e_start_unit 1 --address 192.0.2.20
discover_expecting "the reply's text counts, not the sender" "found 1;unit 1 192.0.2.20;"

e2e_stop_units
e2e_finish
