#!/usr/bin/env bash
# The check of the measured points end to end, inside private network
# namespaces made here: a virtual unit that measures one point badly on
# purpose (a level offset, then a deep notch), the whole content component
# (without a window) measuring the five points and pressing "Compute". The
# faulty point, and only it, is named after the points and before "Compute";
# "Compute" runs all the same. A consistent room names no point, and its
# measurements are exported and read back.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init meas "$1" "$2"
e2e_need "$UNIT" "$APP_DRIVER"
SPEED=30
e2e_network 1

# run NAME [unit options...]: one measurement against a fresh unit.
run() {
  local name="$1"; shift
  e2e_stop_units
  E2E_UNIT_QUIET=1 E2E_UNIT_LOG="$TMP/unit-$name.log" e2e_try_start_unit 1 --name Hall --time-scale "$SPEED" "$@" \
    || { fail "the unit did not start"; return; }
  mkdir -p "$TMP/home-$name"
  HOME="$TMP/home-$name" e2e_in_app 120 "$APP_DRIVER" pointcheck --speed "$SPEED" \
    --timeout-ms 20000 --export "$TMP/export-$name" >"$TMP/app-$name.txt" 2>&1
  echo "--- app driver, $name"; cat "$TMP/app-$name.txt"; echo "---"
  e2e_stop_units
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
  && ok "point 3 named with its level" || fail "point 3 not named as 9 dB low"
[ "$(grep -c '^flagged ' "$OUT")" -eq 2 ] || fail "another point was named too"

# A deep notch at 1 kHz in point 2.
run notch --faulty-point 2:notch:1000
OUT="$TMP/app-notch.txt"
expect_line "$OUT" "findings after the points 1"
expect_line "$OUT" "compute ran yes"
grep -qE "^flagged 2 Point 2 is [0-9]+ dB below the others between [0-9.]+ (Hz|kHz) and [0-9.]+ (Hz|kHz): measure it again\?$" "$OUT" \
  && ok "point 2 named for its notch" || fail "point 2 not named for its notch"
[ "$(grep -c '^flagged ' "$OUT")" -eq 2 ] || fail "another point was named too"

# A consistent room: nothing named; its export read back by Python.
run clean
OUT="$TMP/app-clean.txt"
expect_line "$OUT" "findings after the points 0"
expect_line "$OUT" "findings before compute 0"
expect_line "$OUT" "advice shown no"
expect_line "$OUT" "exported 8 files"
EXPORTED=$(sed -n 's/^export folder //p' "$OUT")
case "$EXPORTED" in "$TMP/export-clean/VELD72 export "*) ok "exported into a new folder" ;; *) fail "export folder '$EXPORTED'" ;; esac
python3 "$SRC/tests/support/read_export.py" "$EXPORTED" >"$TMP/export.json" \
  && python3 - "$TMP/export.json" <<'PY' && ok "the export reads back: five points, left, right, csv" || fail "the export does not read back"
import json, sys
d = json.load(open(sys.argv[1]))
names = sorted(d["frd"])
assert names == sorted(["point%d.frd" % k for k in range(1, 6)] + ["left.frd", "right.frd"]), names
for name, f in d["frd"].items():
    assert len(f["rows"]) == 700, (name, len(f["rows"]))
    assert all(len(r) == 2 for r in f["rows"]), name
    assert any("phase is not measured" in c for c in f["comments"]), f["comments"]
    assert any("10.72.0.2" in c for c in f["comments"]), f["comments"]
    freqs = [r[0] for r in f["rows"]]
    assert freqs == sorted(freqs)
assert len(d["csv"]["header"]) == 14
PY

e2e_finish
