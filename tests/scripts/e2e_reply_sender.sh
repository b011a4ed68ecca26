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
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-link-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "veld72-unit or veld72-link-driver not built"; exit 1; }

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-nets-rs-$$"
TMP=$(mktemp -d /tmp/veld72-nets-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1 \
  && ip -n "$P-u1" addr add 10.73.0.2/24 dev eth0 \
  && ip -n "$P-app" route add 10.73.0.0/24 dev br0 \
  || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
expect_line() {   # expect_line FILE LINE
  if grep -qxF "$2" "$1"; then echo "ok: $2"; else fail "no line '$2' in:"; sed 's/^/  /' "$1"; fi
}

start_unit() {
  ip netns exec "$P-u1" timeout 120 "$UNIT" --verbose --address 10.73.0.2 --send-from 10.72.0.2 --name Other "$@" >"$TMP/unit.log" 2>&1 &
  for _ in $(seq 100); do grep -q ready "$TMP/unit.log" 2>/dev/null && return 0; sleep 0.1; done
  echo "the unit did not start:"; cat "$TMP/unit.log"; exit 1
}

stop_unit() {
  local pids; pids=$(ip netns pids "$P-u1")
  [ -n "$pids" ] && kill $pids 2>/dev/null
  for _ in $(seq 50); do [ -z "$(ip netns pids "$P-u1")" ] && return 0; sleep 0.1; done
}

session() {   # session OUTPUT [driver options]
  local out="$1"; shift
  DISPLAY=":59999" ip netns exec "$P-app" timeout 60 "$DRIVER" session --select 1 --pause-ms 50 --reply-ms 200 "$@" >"$out" 2>&1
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
grep -q "^send GN 0 '10.73.0.2' to 10.72.0.1:9002" "$TMP/unit.log" && echo "ok: its reports name 10.73.0.2" \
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
stop_unit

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
[ "$N" -eq 1 ] && echo "ok: told once" || fail "told $N times"
LINE=$(grep -m1 "^$TITLE" "$TMP/foreign.txt")
case "$LINE" in
  *"The unit at 10.73.0.2 does not answer from that address: reports that name it come from 10.72.0.2"*)
    echo "ok: the message names both addresses" ;;
  *) fail "the message does not name 10.73.0.2 and 10.72.0.2: '$LINE'" ;;
esac
TOLD=$(grep -n "^$TITLE" "$TMP/foreign.txt" | head -1 | cut -d: -f1)
DOWN=$(grep -n "^alert the network down" "$TMP/foreign.txt" | head -1 | cut -d: -f1)
[ -z "$DOWN" ] || [ "${TOLD:-999999}" -lt "$DOWN" ] && echo "ok: told before any \"network down\"" \
  || fail "\"network down\" came before the message"
grep -q "^send OK to 10.72.0.1:9002" "$TMP/unit.log" && echo "ok: the unit did answer the polls, from the host not heard" \
  || fail "the unit answered no poll"
stop_unit

exit "$FAILED"
