#!/usr/bin/env bash
# The picture for the README's "Export Measurements…" section: a virtual unit
# measured through the five points and "Compute" (30 times faster than real
# time, on loopback), its measurements exported as the file menu exports
# them, and the exported ".frd" files plotted by tools/plot_export.py (Python's
# csv module and matplotlib, nothing of VELD72's own) next to the response
# view's own picture.
#
#   export-plot.sh [BUILD_DIR] [OUT_PNG]
#
# OUT_PNG defaults to docs/export-plot.png. Runs as any user: the unit and
# the app talk over loopback only, in a private network namespace of their
# own when the machine allows one (unshare -n), else on 127.0.0.1 at ports
# 19001 (commands), 12811 (discovery) and 9002 (reports). The app runs on an
# Xvfb of its own, on the first free display.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$ROOT/docs/export-plot.png}"
UNIT="$BUILD/tools/unit/veld72-unit"
DRIVER="$BUILD/tools/unit/veld72-app-driver"
[ -x "$UNIT" ] && [ -x "$DRIVER" ] || { echo "export-plot: build veld72-unit and veld72-app-driver first" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "export-plot: Xvfb is not installed (bash tools/setup.sh)" >&2; exit 1; }
# Debian's Python, which python3-matplotlib belongs to (another python3 may
# come first in PATH).
PYTHON=/usr/bin/python3
[ -x "$PYTHON" ] || PYTHON=python3
"$PYTHON" -c "import matplotlib" 2>/dev/null || { echo "export-plot: python3-matplotlib is not installed (bash tools/setup.sh)" >&2; exit 1; }

TMP=$(mktemp -d /tmp/veld72-export-plot-XXXXXX)
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "export-plot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$TMP/display")"

# The measurement: unit and driver together, the unit stopped when the
# driver is done. Run inside a private network namespace when one can be made.
cat >"$TMP/measure.sh" <<'SH'
set -u
ip link set lo up 2>/dev/null || true
timeout 120 "$1" --name Hall --time-scale 30 --bind 127.0.0.1 --command-port 19001 --discovery-port 12811 >"$3/unit.log" 2>&1 &
unit=$!
for _ in $(seq 50); do grep -q ready "$3/unit.log" 2>/dev/null && break; sleep 0.1; done
mkdir -p "$3/home" "$3/export"
HOME="$3/home" timeout 120 "$2" pointcheck --unit 127.0.0.1:19001 --speed 30 --timeout-ms 20000 \
  --export "$3/export" --snapshots "$3/shots" >"$3/app.txt" 2>&1
rc=$?
kill "$unit" 2>/dev/null; wait "$unit" 2>/dev/null
exit $rc
SH
RUN=()
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
"${RUN[@]}" bash "$TMP/measure.sh" "$UNIT" "$DRIVER" "$TMP" || { cat "$TMP/app.txt" "$TMP/unit.log"; exit 1; }
grep -q "^exported 8 files$" "$TMP/app.txt" || { cat "$TMP/app.txt"; exit 1; }
FOLDER=$(sed -n 's/^export folder //p' "$TMP/app.txt")

"$PYTHON" "$ROOT/tools/plot_export.py" "$FOLDER" "$TMP/shots/pointcheck-response-view.png" "$OUT"
echo "export-plot: wrote $OUT"
