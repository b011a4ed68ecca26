#!/usr/bin/env bash
# End to end, inside private network namespaces made here: the app's
# namespace has two subnets, 10.72.0.1/24 on br0 (its default route) and
# 10.73.0.1/24 on br1. A unit on each is found by one discovery: the one on
# the second subnet by the directed broadcast to 10.73.0.255, since
# 255.255.255.255 leaves by the default route's interface alone. The unit on
# the second subnet is then selected and answers the polls.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init nets-if "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER"
e2e_network 1 -- veld72_net_add_bridge "$P" app br1 10.73.0.1/24 -- veld72_net_attach_unit "$P" 2 app br1 10.73.0.2/24
E2E_UNIT_WAIT=100

check "the default route is on the first subnet" "default dev br0" "$(ip -n "$P-app" route show default | awk '{print $1, $2, $3}')"

driver() { e2e_in_app 60 "$LINK_DRIVER" "$@"; }

# The unit on the second subnet answers a little later, so that the order of
# the list does not depend on which request went out first. Repeated at most
# three times, as the other discovery tests are, for a CPU that holds a reply
# back past the window.
e2e_start_unit 1 --name First
e2e_start_unit 2 --name Second --discovery-delay 100
OUT=""
for attempt in 1 2 3; do
  OUT=$(driver discover | tr '\n' ';')
  [ "$OUT" = "found 2;unit 1 10.72.0.2;unit 2 10.73.0.2;" ] && break
  echo "note: attempt $attempt gave: $OUT"
done
check "both units found, the one on the second subnet too" "found 2;unit 1 10.72.0.2;unit 2 10.73.0.2;" "$OUT"

# Each unit was asked from the app's address on its own subnet: the second
# by the directed broadcast that left by br1.
grep -q "^recv GetIPAddr from 10.73.0.1:9001" "$TMP/u2.log" && ok "the second subnet's unit was asked from 10.73.0.1:9001" \
  || { fail "the second subnet's unit heard no request from 10.73.0.1:9001:"; cat "$TMP/u2.log"; }
grep -q "^recv GetIPAddr from 10.72.0.1:9001" "$TMP/u1.log" && ok "the first subnet's unit was asked from 10.72.0.1:9001" \
  || { fail "the first subnet's unit heard no request from 10.72.0.1:9001:"; cat "$TMP/u1.log"; }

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
grep -q "^send OK to 10.73.0.1:9002" "$TMP/u2.log" && ok "the polls were answered to 10.73.0.1:9002" \
  || fail "no poll answered by the second subnet's unit"

e2e_finish
