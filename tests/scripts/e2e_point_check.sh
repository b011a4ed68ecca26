#!/usr/bin/env bash
# The check of the measured points end to end, inside private network
# namespaces made here: a virtual unit that measures one point badly on
# purpose (a level offset, then a deep notch), the whole content component
# (without a window) measuring the five points and pressing "Compute". The
# faulty point, and only it, is named after the points and before "Compute";
# "Compute" runs all the same. A consistent room names no point, and its
# measurements are exported and read back.
set -u
BUILD="$1"; SRC="$2"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-app-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "veld72-unit or veld72-app-driver not built"; exit 1; }
SPEED=30

VELD72_SUDO=""
. "$SRC/tools/unit/netns.sh"
P="veld72-meas-$$"
TMP=$(mktemp -d /tmp/veld72-pointcheck-XXXXXX)
UNIT_PID=""
stop_unit() { [ -n "$UNIT_PID" ] && kill "$UNIT_PID" 2>/dev/null; [ -n "$UNIT_PID" ] && wait "$UNIT_PID" 2>/dev/null; UNIT_PID=""; }
cleanup() { stop_unit; veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1 || { echo "cannot create network namespaces (needs root)"; exit 1; }

FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }
expect_line() {   # expect_line FILE LINE
  if grep -qxF "$2" "$1"; then echo "ok: $2"; else fail "no line '$2'"; fi
}

# run NAME [unit options...]: one measurement against a fresh unit.
run() {
  local name="$1"; shift
  stop_unit
  ip netns exec "$P-u1" timeout 120 "$UNIT" --name Hall --time-scale "$SPEED" "$@" >"$TMP/unit-$name.log" 2>&1 &
  UNIT_PID=$!
  for _ in $(seq 50); do grep -q ready "$TMP/unit-$name.log" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$TMP/unit-$name.log" || { fail "the unit did not start: $(cat "$TMP/unit-$name.log")"; return; }
  mkdir -p "$TMP/home-$name"
  HOME="$TMP/home-$name" DISPLAY=":59999" ip netns exec "$P-app" timeout 120 "$DRIVER" pointcheck --speed "$SPEED" \
    --timeout-ms 20000 --export "$TMP/export-$name" >"$TMP/app-$name.txt" 2>&1
  echo "--- app driver, $name"; cat "$TMP/app-$name.txt"; echo "---"
  stop_unit
}

# A point 9 dB low.
run offset --faulty-point 3:offset:-9
OUT="$TMP/app-offset.txt"
for k in 1 2 3 4 5; do expect_line "$OUT" "point $k drawn"; done
expect_line "$OUT" "findings after the points 1"
expect_line "$OUT" "findings before compute 1"
expect_line "$OUT" "advice shown yes"
expect_line "$OUT" "compute ran yes"
expect_line "$OUT" "results drawn"
grep -qE "^flagged 3 Point 3 is (8|9|10) dB below the others between .*: measure it again\?$" "$OUT" \
  && echo "ok: point 3 named with its level" || fail "point 3 not named as 9 dB low"
[ "$(grep -c '^flagged ' "$OUT")" -eq 2 ] || fail "another point was named too"

# A deep notch at 1 kHz in point 2.
run notch --faulty-point 2:notch:1000
OUT="$TMP/app-notch.txt"
expect_line "$OUT" "findings after the points 1"
expect_line "$OUT" "compute ran yes"
grep -qE "^flagged 2 Point 2 is [0-9]+ dB below the others between [0-9.]+ (Hz|kHz) and [0-9.]+ (Hz|kHz): measure it again\?$" "$OUT" \
  && echo "ok: point 2 named for its notch" || fail "point 2 not named for its notch"
[ "$(grep -c '^flagged ' "$OUT")" -eq 2 ] || fail "another point was named too"

# A consistent room: nothing named; its export read back by Python.
run clean
OUT="$TMP/app-clean.txt"
expect_line "$OUT" "findings after the points 0"
expect_line "$OUT" "findings before compute 0"
expect_line "$OUT" "advice shown no"
expect_line "$OUT" "exported 8 files"
python3 "$SRC/tests/support/read_export.py" "$TMP/export-clean" >"$TMP/export.json" \
  && python3 - "$TMP/export.json" <<'PY' && echo "ok: the export reads back: five points, left, right, csv" || fail "the export does not read back"
import json, sys
d = json.load(open(sys.argv[1]))
names = sorted(d["frd"])
assert names == sorted(["point%d.frd" % k for k in range(1, 6)] + ["left.frd", "right.frd"]), names
for name, f in d["frd"].items():
    assert len(f["rows"]) >= 600, (name, len(f["rows"]))
    assert any("10.72.0.2" in c for c in f["comments"]), f["comments"]
    freqs = [r[0] for r in f["rows"]]
    assert freqs == sorted(freqs)
assert len(d["csv"]["header"]) == 14
PY

exit "$FAILED"
