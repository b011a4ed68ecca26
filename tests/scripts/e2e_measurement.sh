#!/usr/bin/env bash
# A typical measurement end to end, inside private network namespaces made
# here: the whole content component (without a window) finds and selects a
# virtual unit, switches "Measure ON", measures the five points, computes,
# applies a target curve and the crossovers. Both sides run 30 times faster
# than real time. The five point curves and the left and right results must
# be drawn in the response view; its pictures stay in BUILD/snapshots.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init e2m "$1" "$2"
e2e_need "$UNIT" "$APP_DRIVER"
SPEED=30
e2e_network 1

e2e_start_unit 1 --name Hall --time-scale "$SPEED"

mkdir -p "$TMP/home"
HOME="$TMP/home" e2e_in_app 120 "$APP_DRIVER" measure --speed "$SPEED" --timeout-ms 20000 \
  --snapshots "$BUILD/snapshots" >"$TMP/app.txt" 2>&1
echo "--- app driver"; cat "$TMP/app.txt"; echo "---"

OUT="$TMP/app.txt"
expect_line "$OUT" "selected 10.72.0.2"
expect_line "$OUT" "unit name Hall"
expect_line "$OUT" "measure switch on"
expect_line "$OUT" "input level shown yes"
for k in 1 2 3 4 5; do expect_line "$OUT" "point $k drawn"; done
expect_line "$OUT" "results drawn"
expect_line "$OUT" "network down threshold 15"
expect_line "$OUT" "distinct point curves 5"
expect_line "$OUT" "prepared yes"
expect_line "$OUT" "alerts 0"
for k in 1 2 3 4 5 11 12; do expect_line "$OUT" "cache reveivefft$k.bin 5608"; done

# Every curve is drawn through most of its 700 points, inside the view.
for c in 1 2 3 4 5 L R; do
  line=$(grep "^curve $c " "$OUT")
  n=$(echo "$line" | awk '{print $4}')
  if [ -n "$n" ] && [ "$n" -ge 600 ] && echo "$line" | grep -q " inside$"; then ok "$line"
  else fail "curve $c: '$line'"; fi
done

# The target curve comes back from the unit as it was sent.
SENT=$(grep "^curve sent " "$OUT" | cut -d' ' -f3-)
BACK=$(grep "^curve back " "$OUT" | cut -d' ' -f3-)
if [ -n "$SENT" ] && [ "$SENT" = "$BACK" ]; then ok "the curve's points came back: $BACK"
else fail "curve sent '$SENT', back '$BACK'"; fi

# The snapshot shows the point curves (white is point 5) and both results.
read -r _ _ WHITE _ GREEN _ YELLOW < <(grep "^pixels " "$OUT")
if [ "${GREEN:-0}" -ge 300 ] && [ "${YELLOW:-0}" -ge 300 ] && [ "${WHITE:-0}" -ge 300 ]; then ok "curves in the snapshot"
else fail "too few curve pixels in the snapshot: $(grep '^pixels ' "$OUT")"; fi
[ -s "$BUILD/snapshots/e2e-measurement-response-view.png" ] || fail "no snapshot of the response view"

# What the unit received, in the order of the workflow.
sequence() { grep -oE "^recv (MT 5 [01]|CR 1|MD [0-9]+|PN [0-9]|DP [0-9]+|AT [0-9]+|CP [0-9 ]+|FO [0-9]+|CM 2)" "$TMP/u1.log" | sed 's/^recv //' | tr '\n' ','; }
SEQ=$(sequence)
echo "unit received: $SEQ"
echo "$SEQ" | grep -qE "MT 5 1,CR 1,MD 83,.*PN 1,PN 2,PN 3,PN 4,PN 5,DP 4,AT 4,.*DP 6,AT 6,.*CP [0-9 ]+,.*FO [0-9]+,CM 2," \
  && ok "Measure ON, five points, Compute, the curve, the crossovers" || fail "unexpected command order"
grep -q "^send MN 13 to 10.72.0.1:9002" "$TMP/u1.log" && ok "the unit sent its results" || fail "no results sent"

e2e_log_on_failure "unit log (tail)" "$TMP/u1.log" 40
e2e_finish
