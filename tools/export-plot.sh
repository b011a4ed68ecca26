#!/usr/bin/env bash
# The picture for the README's "Export Measurements…" section: a virtual unit
# measured through the five points and "Compute" (30 times faster than real
# time, in private network namespaces made here), its measurements exported,
# and the exported ".frd" files plotted from the files alone next to the
# response view's own picture.
#
#   export-plot.sh [BUILD_DIR] [OUT_PNG]
#
# OUT_PNG defaults to docs/export-plot.png. Needs root (the namespaces).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$ROOT/docs/export-plot.png}"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-app-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "export-plot: build veld72-unit and veld72-app-driver first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "export-plot: the private network namespaces need root" >&2; exit 1; }

VELD72_SUDO=""
. "$ROOT/tools/unit/netns.sh"
P="veld72-plot-$$"
TMP=$(mktemp -d /tmp/veld72-export-plot-XXXXXX)
cleanup() { veld72_net_delete "$P"; rm -rf "$TMP"; }
trap cleanup EXIT

veld72_net_create "$P" && veld72_net_add_unit "$P" 1

ip netns exec "$P-u1" timeout 120 "$UNIT" --name Hall --time-scale 30 >"$TMP/unit.log" 2>&1 &
for _ in $(seq 50); do grep -q ready "$TMP/unit.log" 2>/dev/null && break; sleep 0.1; done

mkdir -p "$TMP/home"
HOME="$TMP/home" DISPLAY=":59999" ip netns exec "$P-app" timeout 120 "$DRIVER" pointcheck --speed 30 \
  --timeout-ms 20000 --export "$TMP/export" --snapshots "$TMP/shots" >"$TMP/app.txt" 2>&1 \
  || { cat "$TMP/app.txt"; exit 1; }
grep -q "^exported 8 files" "$TMP/app.txt" || { cat "$TMP/app.txt"; exit 1; }

DISPLAY=":59999" "$DRIVER" plotexport --export "$TMP/export" --view "$TMP/shots/pointcheck-response-view.png" --out "$OUT"
