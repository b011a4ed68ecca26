#!/usr/bin/env bash
# End to end, inside private network namespaces made here: a unit whose
# reply text is not the address its datagrams come from. The unit's
# namespace has a second address, 10.73.0.2, on its eth0, which the app
# reaches on its br0 by an on-link route; the unit gives 10.73.0.2 as its
# address while its replies and reports leave from 10.72.0.2 (--send-from).
# - Found by "Connect" (or asked at the typed 10.73.0.2) and selected, it is
#   heard: its reports come from where its discovery reply came from.
# - Selected at 10.73.0.2 with no reply known (it answers discovery only
#   after 5 s), its reports come from a host that is not heard: the polls go
#   unanswered, and the user is told once, in plain words naming both
#   addresses.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init nets-rs "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER"
e2e_network 1 -- ip -n "$P-u1" addr add 10.73.0.2/24 dev eth0 -- ip -n "$P-app" route add 10.73.0.0/24 dev br0
E2E_UNIT_WAIT=100

start_unit() { e2e_start_unit 1 --address 10.73.0.2 --send-from 10.72.0.2 --name Other "$@"; }

session() {   # session OUTPUT [driver options]
  local out="$1"; shift
  e2e_in_app 60 "$LINK_DRIVER" session --select 1 --pause-ms 50 --reply-ms 200 "$@" >"$out" 2>&1
}

start_unit

# Found by "Connect": discovery is retried as in the other discovery tests.
for attempt in 1 2 3; do
  session "$TMP/found.txt" --run-ms 1500
  grep -qx "selected 10.73.0.2" "$TMP/found.txt" && break
  echo "note: attempt $attempt found: $(grep '^button 1' "$TMP/found.txt")"
done
expect_line "$TMP/found.txt" "button 1 10.73.0.2"
expect_line "$TMP/found.txt" "selected 10.73.0.2"
expect_line "$TMP/found.txt" "reply sender 10.72.0.2"
expect_line "$TMP/found.txt" "replied yes"
expect_line "$TMP/found.txt" "icon 1 lightgreen"
expect_line "$TMP/found.txt" "label 1 Other"
expect_line "$TMP/found.txt" "missed 0"
expect_line "$TMP/found.txt" "alerts 0"
grep -q "^send GN 0 '10.73.0.2' to 10.72.0.1:9002" "$TMP/u1.log" && ok "its reports name 10.73.0.2" \
  || fail "no GN report naming 10.73.0.2"

# Asked at the typed address: its reply, from 10.72.0.2, tells where it is heard from.
session "$TMP/typed.txt" --unit 10.73.0.2 --run-ms 1500
expect_line "$TMP/typed.txt" "added 1"
expect_line "$TMP/typed.txt" "selected 10.73.0.2"
expect_line "$TMP/typed.txt" "reply sender 10.72.0.2"
expect_line "$TMP/typed.txt" "replied yes"
expect_line "$TMP/typed.txt" "icon 1 lightgreen"
expect_line "$TMP/typed.txt" "label 1 Other"
expect_line "$TMP/typed.txt" "alerts 0"
e2e_stop_units

# No reply known: reports from 10.72.0.2 are not heard. The status thread
# misses enough polls for "network down" too; the plain message comes first,
# and only once.
start_unit --discovery-delay 5000
session "$TMP/foreign.txt" --unit 10.73.0.2 --run-ms 4500
echo "--- driver"; cat "$TMP/foreign.txt"; echo "---"
expect_line "$TMP/foreign.txt" "selected 10.73.0.2"
expect_line "$TMP/foreign.txt" "reply sender "
expect_line "$TMP/foreign.txt" "icon 1 white"
expect_line "$TMP/foreign.txt" "label 1 UNIT1"
TITLE="alert The unit answers from another address | "
N=$(grep -c "^$TITLE" "$TMP/foreign.txt")
[ "$N" -eq 1 ] && ok "told once" || fail "told $N times"
LINE=$(grep -m1 "^$TITLE" "$TMP/foreign.txt")
case "$LINE" in
  *"The unit at 10.73.0.2 does not answer from that address: reports that name it come from 10.72.0.2"*)
    ok "the message names both addresses" ;;
  *) fail "the message does not name 10.73.0.2 and 10.72.0.2: '$LINE'" ;;
esac
TOLD=$(grep -n "^$TITLE" "$TMP/foreign.txt" | head -1 | cut -d: -f1)
DOWN=$(grep -n "^alert the network down" "$TMP/foreign.txt" | head -1 | cut -d: -f1)
[ -z "$DOWN" ] || [ "${TOLD:-999999}" -lt "$DOWN" ] && ok "told before any \"network down\"" \
  || fail "\"network down\" came before the message"
grep -q "^send OK to 10.72.0.1:9002" "$TMP/u1.log" && ok "the unit did answer the polls, from the host not heard" \
  || fail "the unit answered no poll"
e2e_stop_units

e2e_finish
