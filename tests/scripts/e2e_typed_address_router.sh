#!/usr/bin/env bash
# End to end, inside private network namespaces made here: a unit on another
# subnet, behind a router namespace that forwards between 10.72.0.0/24 (the
# app's) and 10.74.0.0/24 (the unit's) and passes no broadcast. "Connect"
# cannot find it; added by its typed address it is selected, answers the
# polls and fills the panels (the whole content component, without a
# window). Text that is not an address gets the message and changes nothing.
# A unit with another command port is reached as "10.74.0.2:19001".
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
LINK="$BUILD/tools/unit/veld72-link-driver"
APP="$BUILD/tools/unit/veld72-app-driver"
[ -x "$UNIT" ] && [ -x "$LINK" ] && [ -x "$APP" ] || { echo "veld72-unit or the drivers not built"; exit 1; }

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-nets-rt-$$"
TMP=$(mktemp -d /tmp/veld72-nets-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" \
  && veld72_net_add_router "$P" 1 10.72.0.254/24 10.74.0.1/24 \
  && veld72_net_attach_unit "$P" 1 r1 br0 10.74.0.2/24 10.74.0.1 \
  && ip -n "$P-app" route add 10.74.0.0/24 via 10.72.0.254 \
  || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
expect_line() {   # expect_line FILE LINE
  if grep -qxF "$2" "$1"; then echo "ok: $2"; else fail "no line '$2' in:"; sed 's/^/  /' "$1"; fi
}

start_unit() {
  ip netns exec "$P-u1" timeout 120 "$UNIT" --verbose "$@" >"$TMP/unit.log" 2>&1 &
  for _ in $(seq 100); do grep -q ready "$TMP/unit.log" 2>/dev/null && return 0; sleep 0.1; done
  echo "the unit did not start:"; cat "$TMP/unit.log"; exit 1
}

stop_unit() {
  local pids; pids=$(ip netns pids "$P-u1")
  [ -n "$pids" ] && kill $pids 2>/dev/null
  for _ in $(seq 50); do [ -z "$(ip netns pids "$P-u1")" ] && return 0; sleep 0.1; done
}

start_unit --name Far

# No broadcast passes the router: discovery finds nothing, the unit hears nothing.
OUT=$(DISPLAY=":59999" ip netns exec "$P-app" timeout 30 "$LINK" discover | tr '\n' ';')
[ "$OUT" = "found 0;" ] && echo "ok: Connect finds no unit behind the router" || fail "discovery across the router gave '$OUT'"
grep -q "^recv" "$TMP/unit.log" && { fail "the unit heard the discovery broadcast:"; cat "$TMP/unit.log"; }

# Bad texts, then the unit's address, typed into the whole app.
mkdir -p "$TMP/home"
HOME="$TMP/home" DISPLAY=":59999" ip netns exec "$P-app" timeout 60 "$APP" select --run-ms 3000 \
  --bad-unit "10.74.0.300" --bad-unit "Far unit" --bad-unit "10.74.0.2:0" --bad-unit "" --bad-unit "224.0.0.1" \
  --unit " 10.74.0.2 " >"$TMP/app.txt" 2>&1
echo "--- app driver"; cat "$TMP/app.txt"; echo "---"
OUT="$TMP/app.txt"

for text in "10.74.0.300" "Far unit" "10.74.0.2:0" "" "224.0.0.1"; do
  expect_line "$OUT" "bad address '$text': slot 0, alerts 1, buttons 0.0.0.0 0.0.0.0 0.0.0.0 0.0.0.0, current unit '', typed ''"
done
BAD=$(grep -c "^alert Add Unit by Address | " "$OUT")
[ "$BAD" -eq 5 ] && echo "ok: each bad text got the message ($BAD)" || fail "$BAD messages for 5 bad texts"
grep -q "^alert Add Unit by Address | \"10.74.0.300\" is not an IPv4 address" "$OUT" && echo "ok: the message names the text" \
  || fail "the message does not name the text"

expect_line "$OUT" "added 1"
expect_line "$OUT" "selected 10.74.0.2"
expect_line "$OUT" "unit name Far"
expect_line "$OUT" "slot 1"
expect_line "$OUT" "icon lightgreen throughout"
expect_line "$OUT" "missed 0"
expect_line "$OUT" "version 1.00/ 2406"
expect_line "$OUT" "level meter moves"
expect_line "$OUT" "limiter cache written"
expect_line "$OUT" "buttons 10.74.0.2 0.0.0.0 0.0.0.0 0.0.0.0"
expect_line "$OUT" "typed '10.74.0.2'"
expect_line "$OUT" "alerts 5"
expect_line "$OUT" "sample clock 48k"

# What the unit heard: the bad texts sent nothing; the typed address was
# asked once across the router, from the app's own address; then the
# selection and the polls, each answered.
FIRST=$(grep -m1 "^recv" "$TMP/unit.log")
[ "$FIRST" = "recv GetIPAddr from 10.72.0.1:9001" ] && echo "ok: the unit was first asked at its address: $FIRST" || fail "the unit first heard '$FIRST'"
ASKED=$(grep -c "^recv GetIPAddr" "$TMP/unit.log")
[ "$ASKED" -eq 1 ] && echo "ok: asked once" || fail "asked $ASKED times"
grep -q "^send discovery reply '10.74.0.2' to 10.72.0.1:9001" "$TMP/unit.log" && echo "ok: it answered across the router" || fail "no reply across the router"
SR=$(grep -n "^recv SR from 10.72.0.1" "$TMP/unit.log" | head -1 | cut -d: -f1)
SL=$(grep -n "^recv SL from 10.72.0.1" "$TMP/unit.log" | head -1 | cut -d: -f1)
[ -n "$SR" ] && [ -n "$SL" ] && [ $(( SL - SR )) -eq 1 ] && echo "ok: the unit received SR then SL" || fail "SR then SL not received in a row"
POLLS=$(grep -c "^recv NS from 10.72.0.1" "$TMP/unit.log")
OKS=$(grep -c "^send OK to 10.72.0.1:9002" "$TMP/unit.log")
[ "$POLLS" -ge 2 ] && [ "$POLLS" -eq "$OKS" ] && echo "ok: $POLLS polls, each answered" || fail "$POLLS polls, $OKS answers"
grep -q "^send GN 0 '10.74.0.2' to 10.72.0.1:9002" "$TMP/unit.log" && echo "ok: addressed reports carry the unit's address" \
  || fail "no addressed GN report"
stop_unit

# Another command port, typed after the address.
start_unit --name Port --command-port 19001
DISPLAY=":59999" ip netns exec "$P-app" timeout 60 "$LINK" session --select 1 --unit 10.74.0.2:19001 \
  --run-ms 1500 --pause-ms 50 --reply-ms 200 >"$TMP/port.txt" 2>&1
expect_line "$TMP/port.txt" "added 1"
expect_line "$TMP/port.txt" "button 1 10.74.0.2:19001"
expect_line "$TMP/port.txt" "selected 10.74.0.2"
expect_line "$TMP/port.txt" "reply sender 10.74.0.2"
expect_line "$TMP/port.txt" "replied yes"
expect_line "$TMP/port.txt" "icon 1 lightgreen"
expect_line "$TMP/port.txt" "label 1 Port"
expect_line "$TMP/port.txt" "missed 0"
expect_line "$TMP/port.txt" "alerts 0"
grep -q "^recv SR from 10.72.0.1" "$TMP/unit.log" && echo "ok: the commands reached port 19001" || fail "no SR at port 19001"
stop_unit

exit "$FAILED"
