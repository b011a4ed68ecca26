#!/usr/bin/env bash
# End to end, inside private network namespaces made here: a unit on another
# subnet, behind a router namespace that forwards between 10.72.0.0/24 (the
# app's) and 10.74.0.0/24 (the unit's) and passes no broadcast. "Connect"
# cannot find it; added by its typed address it is selected, answers the
# polls and fills the panels (the whole content component, without a
# window). Text that is not an address gets the message and changes nothing.
# A unit with another command port is reached as "10.74.0.2:19001".
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init nets-rt "$1" "$2"
e2e_need "$UNIT" "$LINK_DRIVER" "$APP_DRIVER"
e2e_network 0 -- veld72_net_add_router "$P" 1 10.72.0.254/24 10.74.0.1/24 \
  -- veld72_net_attach_unit "$P" 1 r1 br0 10.74.0.2/24 10.74.0.1 \
  -- ip -n "$P-app" route add 10.74.0.0/24 via 10.72.0.254
E2E_UNIT_WAIT=100

e2e_start_unit 1 --name Far

# No broadcast passes the router: discovery finds nothing, the unit hears nothing.
OUT=$(e2e_in_app 30 "$LINK_DRIVER" discover | tr '\n' ';')
[ "$OUT" = "found 0;" ] && ok "Connect finds no unit behind the router" || fail "discovery across the router gave '$OUT'"
grep -q "^recv" "$TMP/u1.log" && { fail "the unit heard the discovery broadcast:"; cat "$TMP/u1.log"; }

# Bad texts, then the unit's address, typed into the whole app.
mkdir -p "$TMP/home"
HOME="$TMP/home" e2e_in_app 60 "$APP_DRIVER" select --run-ms 3000 \
  --bad-unit "10.74.0.300" --bad-unit "Far unit" --bad-unit "10.74.0.2:0" --bad-unit "" --bad-unit "224.0.0.1" \
  --unit " 10.74.0.2 " >"$TMP/app.txt" 2>&1
echo "--- app driver"; cat "$TMP/app.txt"; echo "---"
OUT="$TMP/app.txt"

for text in "10.74.0.300" "Far unit" "10.74.0.2:0" "" "224.0.0.1"; do
  expect_line "$OUT" "bad address '$text': slot 0, alerts 1, buttons 0.0.0.0 0.0.0.0 0.0.0.0 0.0.0.0, current unit '', typed ''"
done
BAD=$(grep -c "^alert Add Unit by Address | " "$OUT")
[ "$BAD" -eq 5 ] && ok "each bad text got the message ($BAD)" || fail "$BAD messages for 5 bad texts"
grep -q "^alert Add Unit by Address | \"10.74.0.300\" is not an IPv4 address" "$OUT" && ok "the message names the text" \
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
FIRST=$(grep -m1 "^recv" "$TMP/u1.log")
[ "$FIRST" = "recv GetIPAddr from 10.72.0.1:9001" ] && ok "the unit was first asked at its address: $FIRST" || fail "the unit first heard '$FIRST'"
ASKED=$(grep -c "^recv GetIPAddr" "$TMP/u1.log")
[ "$ASKED" -eq 1 ] && ok "asked once" || fail "asked $ASKED times"
grep -q "^send discovery reply '10.74.0.2' to 10.72.0.1:9001" "$TMP/u1.log" && ok "it answered across the router" || fail "no reply across the router"
SR=$(grep -n "^recv SR from 10.72.0.1" "$TMP/u1.log" | head -1 | cut -d: -f1)
SL=$(grep -n "^recv SL from 10.72.0.1" "$TMP/u1.log" | head -1 | cut -d: -f1)
[ -n "$SR" ] && [ -n "$SL" ] && [ $(( SL - SR )) -eq 1 ] && ok "the unit received SR then SL" || fail "SR then SL not received in a row"
POLLS=$(grep -c "^recv NS from 10.72.0.1" "$TMP/u1.log")
OKS=$(grep -c "^send OK to 10.72.0.1:9002" "$TMP/u1.log")
[ "$POLLS" -ge 2 ] && [ "$POLLS" -eq "$OKS" ] && ok "$POLLS polls, each answered" || fail "$POLLS polls, $OKS answers"
grep -q "^send GN 0 '10.74.0.2' to 10.72.0.1:9002" "$TMP/u1.log" && ok "addressed reports carry the unit's address" \
  || fail "no addressed GN report"
e2e_stop_units

# Another command port, typed after the address.
e2e_start_unit 1 --name Port --command-port 19001
e2e_in_app 60 "$LINK_DRIVER" session --select 1 --unit 10.74.0.2:19001 \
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
grep -q "^recv SR from 10.72.0.1" "$TMP/u1.log" && ok "the commands reached port 19001" || fail "no SR at port 19001"
e2e_stop_units

e2e_finish
