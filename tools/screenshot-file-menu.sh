#!/usr/bin/env bash
# The README's picture of the file menu with its shortcuts: the app on an
# Xvfb display of its own (the first free one), the menu opened by a click on
# its button, and the top right corner of the window with the menu cut out.
#
#   screenshot-file-menu.sh [BUILD_DIR] [OUT_PNG]
#
# OUT_PNG defaults to docs/file-menu.png. Runs as any user; the app runs in a
# private network namespace of its own when the machine allows one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$ROOT/docs/file-menu.png}"
. "$ROOT/tools/lib/window.sh"
for tool in Xvfb xdotool import convert identify; do
  command -v "$tool" >/dev/null || { echo "screenshot-file-menu: $tool is missing (bash tools/setup.sh)" >&2; exit 1; }
done
APP=$(find "$BUILD" -type f -name VELD72 -perm -u+x -path '*VELD72_artefacts*' 2>/dev/null | head -1)
[ -n "$APP" ] || { echo "screenshot-file-menu: build the app first" >&2; exit 1; }

TMP=$(mktemp -d /tmp/veld72-menu-shot-XXXXXX)
XVFB_PID="" APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/display" >/dev/null 2>&1 &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "screenshot-file-menu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$TMP/display")"

RUN=()
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
HOME="$TMP" "${RUN[@]}" "$APP" >"$TMP/app.log" 2>&1 &
APP_PID=$!
veld72_find_window 100 "$veld72_main_title" || { echo "screenshot-file-menu: no window" >&2; exit 1; }
sleep 1

LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
# The menu button: 40 x 20 at (969, 20) in the top bar at (1, 1).
xdotool mousemove --window "$WIN" $(( LEFT + 1 + 969 + 20 )) $(( TOP + 1 + 20 + 10 )) click 1
sleep 1
# Off the menu, so that no item is highlighted.
xdotool mousemove --window "$WIN" $(( LEFT + 600 )) $(( TOP + 600 ))
sleep 0.5

import -window root "$TMP/screen.png"
# From the unit slots left of "Connect" rightwards to the screen's edge (the
# menu may reach beyond the window), from the top of the window's content.
SCREEN_W=$(identify -format %w "$TMP/screen.png")
X0=$(( X + LEFT + 1024 - 330 ))
convert "$TMP/screen.png" -crop "$(( SCREEN_W - X0 ))x330+${X0}+$(( Y + TOP ))" +repage "$OUT"
echo "screenshot-file-menu: wrote $OUT"
