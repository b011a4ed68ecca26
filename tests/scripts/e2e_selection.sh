#!/usr/bin/env bash
# End to end, inside private network namespaces made here: the top bar finds
# and selects a virtual unit, which receives "SR" then "SL" and answers the
# status polls; a silent unit leads to "network down" after 15 missed polls.
# The status thread runs with short pauses (the top bar takes them from its
# constructor) so that this takes seconds, not half a minute.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init e2e "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER"
e2e_network 1

session() {   # session OUTPUT [driver options]: discovery is retried, its window being milliseconds long
  local out="$1"; shift
  for _ in 1 2 3; do
    e2e_in_app 60 "$LINK_DRIVER" session --select 1 "$@" >"$out" 2>&1
    grep -qx "selected 10.72.0.2" "$out" && return 0
  done
}

# An answering unit.
e2e_start_unit 1 --name Hall
session "$TMP/answering.txt" --run-ms 1500 --pause-ms 50 --reply-ms 200
expect_line "$TMP/answering.txt" "button 1 10.72.0.2"
expect_line "$TMP/answering.txt" "selected 10.72.0.2"
expect_line "$TMP/answering.txt" "replied yes"
expect_line "$TMP/answering.txt" "icon 1 lightgreen"
expect_line "$TMP/answering.txt" "missed 0"
expect_line "$TMP/answering.txt" "label 1 Hall"
expect_line "$TMP/answering.txt" "alerts 0"

SR=$(grep -n "^recv SR from 10.72.0.1" "$TMP/u1.log" | head -1 | cut -d: -f1)
SL=$(grep -n "^recv SL from 10.72.0.1" "$TMP/u1.log" | head -1 | cut -d: -f1)
if [ -n "$SR" ] && [ -n "$SL" ] && [ $(( SL - SR )) -eq 1 ]; then ok "the unit received SR then SL"
else fail "SR then SL not received in a row:"; cat "$TMP/u1.log"; fi

POLLS=$(grep -c "^recv NS from 10.72.0.1" "$TMP/u1.log")
OKS=$(grep -c "^send OK to 10.72.0.1:9002" "$TMP/u1.log")
if [ "$POLLS" -ge 3 ] && [ "$POLLS" -eq "$OKS" ]; then ok "$POLLS polls, each answered"
else fail "$POLLS polls, $OKS answers"; fi
grep -q "^send GN 0 '10.72.0.2' to 10.72.0.1:9002" "$TMP/u1.log" && ok "addressed reports carry the unit's address" \
  || fail "no addressed GN report"
e2e_stop_units

# A silent unit: found and selected, but no poll is answered.
e2e_start_unit 1 --name Quiet --silent
session "$TMP/silent.txt" --run-ms 3000 --pause-ms 20 --reply-ms 50
expect_line "$TMP/silent.txt" "selected 10.72.0.2"
expect_line "$TMP/silent.txt" "alert the network down | the network down"
# Found by discovery but never heard: the alert names the likely cause.
expect_line "$TMP/silent.txt" "The unit answered the search but none of its reports has arrived: most likely a firewall on this computer drops them (UDP port 9002; see README, \"Firewall\")."
expect_line "$TMP/silent.txt" "network down after 15 missed polls"
expect_line "$TMP/silent.txt" "alerts 1"
expect_line "$TMP/silent.txt" "again 1"
expect_line "$TMP/silent.txt" "icon 1 white"
expect_line "$TMP/silent.txt" "label 1 Quiet"
grep -q "^send OK" "$TMP/u1.log" && fail "the silent unit answered a poll"
e2e_stop_units

e2e_finish
