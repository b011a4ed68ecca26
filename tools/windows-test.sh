#!/usr/bin/env bash
# Builds the Windows programs, the installer and the portable zip
# (tools/windows.sh --package), then checks them under Wine:
#  - the model, link and Windows test programs pass;
#  - the installer, run silently (/S), puts VELD72.exe, veld72-unit.exe,
#    veld72-tryout.exe, the icon and the uninstaller under Program Files\VELD72
#    and the Start menu entries "VELD72" and "VELD72 with the virtual unit";
#  - the installed VELD72.exe opens its window under Xvfb;
#  - the installed app and virtual unit on loopback, the unit given with
#    --unit 127.0.0.1:19001 (as the Start menu's try-out starts them): its
#    address button selects it, the unit answers the polls and the status
#    icon turns green;
#  - the portable zip holds the same programs;
#  - the uninstaller removes the programs again.
#
# Everything under Wine runs in a private network namespace of its own
# (unshare -n, only loopback up), with a Wine prefix of its own made for the
# run, so no datagram leaves the machine and no Windows program sees a
# user's files. Needs root for the namespace.
#   VELD72_WINDOWS_BUILD_DIR   instead of build-windows
#   VELD72_WINDOWS_BUILT=1     the programs, installer and zip are built already
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELD72_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
APP_BUILD="$BUILD/app"

if [ "${VELD72_WINDOWS_IN_NETNS:-}" != 1 ]; then
  [ "${VELD72_WINDOWS_BUILT:-0}" = 1 ] || bash "$ROOT/tools/windows.sh" --package
  unshare -n true 2>/dev/null || { echo "windows-test: needs a private network namespace (unshare -n): run as root"; exit 1; }
  exec env VELD72_WINDOWS_IN_NETNS=1 unshare -n bash "$0" "$@"
fi

. "$ROOT/tools/lib/window.sh"
ip link set lo up

TMP=$(mktemp -d /tmp/veld72-windows-XXXXXX)
export WINEPREFIX="$TMP/prefix" HOME="$TMP/home" WINEARCH=win64 WINEDEBUG=-all
# No downloads of Wine's .NET and browser parts: nothing here needs them.
export WINEDLLOVERRIDES="mscoree=;mshtml="
mkdir -p "$HOME"
PIDS=() XVFB_PID="" FAILED=0

cleanup() {
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
trap cleanup EXIT
trap "exit 1" INT TERM

ok() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; FAILED=1; }
started() { date +%s; }
took() { echo "   ($(( $(date +%s) - $1 )) s)"; }

exec 3>"$TMP/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$TMP/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$TMP/displayfd")"

T=$(started)
timeout 600 wine wineboot --init >"$TMP/wineboot.log" 2>&1 || { cat "$TMP/wineboot.log"; echo "windows-test: the Wine prefix could not be made"; exit 1; }
timeout 120 wineserver -w || true
ok "Wine prefix made"; took "$T"
DRIVE_C="$WINEPREFIX/drive_c"
# Wine links the user's Music and Documents folders to HOME; on Windows they
# are folders of their own.
for folder in Music Documents; do
  link="$DRIVE_C/users/$(id -un)/$folder"
  if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
done

echo "-- the test programs under Wine"
# Left out under Wine: the level flood sends ten times the unit's rate from
# a thread of the test, and under Wine every datagram passes the Wine server,
# which cannot keep that rate; the coalescing it checks is the same code the
# Linux run checks.
# And a second unit at 127.0.0.2: under Wine a socket cannot be bound to
# 127.0.0.2 beside one on 127.0.0.1 at the same port (Windows and Linux allow it).
UNDER_WINE_FILTER="-NetworkFaults.LevelFloodKeepsTheMessageThreadResponsiveAndTheQueueBounded:CommandChannel.ANewSelectionTakesEffectWithTheNextCommand"
for program in model link windows; do
  T=$(started)
  if VELD72_TEST_PRIVATE_MUSIC=1 VELD72_IN_NETNS=1 timeout 900 wine "$APP_BUILD/tests/veld72_${program}_tests.exe" \
       --gtest_filter="$UNDER_WINE_FILTER" >"$TMP/$program.log" 2>&1; then
    ok "veld72_${program}_tests: $(grep -a '^\[  PASSED  \]' "$TMP/$program.log" | tr -d '\r')"
  else
    fail "veld72_${program}_tests"
    tr -d '\r' <"$TMP/$program.log" | grep -a -A8 -E 'Failure$' | head -80
    tr -d '\r' <"$TMP/$program.log" | grep -a -E '^\[  FAILED  \]' | sort -u
    tr -d '\r' <"$TMP/$program.log" | tail -5
  fi
  took "$T"
done

echo "-- the installer, silently"
INSTALLER=$(ls "$APP_BUILD"/VELD72-*-win64.exe | head -1)
ZIP=$(ls "$APP_BUILD"/VELD72-*-win64.zip | head -1)
T=$(started)
timeout 300 wine "$INSTALLER" /S >"$TMP/install.log" 2>&1 || fail "the installer exited with an error"
timeout 60 wineserver -w || true
DEST="$DRIVE_C/Program Files/VELD72"
for f in VELD72.exe veld72-unit.exe veld72-tryout.exe VELD72.ico Uninstall.exe; do
  [ -f "$DEST/$f" ] || fail "not installed: Program Files\\VELD72\\$f"
done
for entry in "VELD72.lnk" "VELD72 with the virtual unit.lnk" "Uninstall.lnk"; do
  [ -n "$(find "$DRIVE_C" -path '*Start Menu/Programs/VELD72/*' -name "$entry" 2>/dev/null | head -1)" ] \
    || fail "no Start menu entry $entry"
done
[ "$FAILED" -eq 0 ] && ok "installed under Program Files\\VELD72 with its Start menu entries"; took "$T"

echo "-- the installed VELD72.exe under Xvfb"
T=$(started)
wine "$DEST/VELD72.exe" >"$TMP/app.log" 2>&1 &
APP_PID=$!; PIDS+=("$APP_PID")
if veld72_find_window 600 "$veld72_main_title" timeout 10; then
  ok "window of the installed VELD72.exe: $WIDTH x $HEIGHT"
else
  fail "the installed VELD72.exe opened no window"; tail -20 "$TMP/app.log"
fi
wineserver -k 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true
timeout 60 wineserver -w || true
took "$T"

echo "-- the installed app and virtual unit on loopback"
T=$(started)
UNITLOG="$TMP/unit.log"
wine "$DEST/veld72-unit.exe" --verbose --bind 127.0.0.1 --command-port 19001 --discovery-port 12811 \
  >"$UNITLOG" 2>&1 </dev/null &
PIDS+=("$!")
for _ in $(seq 300); do grep -q "ready" "$UNITLOG" 2>/dev/null && break; sleep 0.1; done
grep -q "ready" "$UNITLOG" && ok "the virtual unit is ready" || fail "the virtual unit did not start: $(tr -d '\r' <"$UNITLOG" | tail -3)"
wine "$DEST/VELD72.exe" --unit 127.0.0.1:19001 >"$TMP/app2.log" 2>&1 &
PIDS+=("$!")
if veld72_find_window 600 "$veld72_main_title" timeout 10; then
  LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
  greens() {   # lightgreen pixels around status icon 1 (top bar at 1,1; icon at 345,30, 20 x 20)
    import -window root -crop "48x48+$(( X + LEFT + 334 ))+$(( Y + TOP + 17 ))" txt:- 2>/dev/null \
      | awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if (g > 150 && g > r + 40 && g > b + 40) n++ } END { print n + 0 }'
  }
  [ "$(greens)" -eq 0 ] && ok "status icon 1 not green before selection" || fail "status icon 1 green before selection"
  # The app asks the unit given with --unit at start: then slot 1 holds it.
  for _ in $(seq 300); do tr -d '\r' <"$UNITLOG" | grep -q "^recv GetIPAddr" && break; sleep 0.1; done
  tr -d '\r' <"$UNITLOG" | grep -q "^send discovery reply '127.0.0.1'" && ok "the app asked the unit given with --unit" \
    || fail "the app did not ask the unit given with --unit"
  sleep 1
  timeout 10 xdotool mousemove --window "$WIN" $(( LEFT + 1 + 370 + 41 )) $(( TOP + 1 + 30 + 10 )) click 1
  for _ in $(seq 100); do [ "$(grep -c '^send OK' "$UNITLOG")" -ge 2 ] && break; sleep 0.1; done
  tr -d '\r' <"$UNITLOG" | grep -q "^recv SR" && ok "the unit was selected (it received SR)" || fail "the unit received no SR"
  N=$(tr -d '\r' <"$UNITLOG" | grep -c '^send OK' || true)
  [ "$N" -ge 2 ] && ok "polls answered ($N OK)" || fail "no polls answered"
  for _ in $(seq 50); do [ "$(greens)" -gt 20 ] && break; sleep 0.1; done
  N=$(greens)
  [ "$N" -gt 20 ] && ok "status icon 1 green ($N pixels)" || fail "status icon 1 not green ($N pixels)"
else
  fail "the app with --unit opened no window"; tail -20 "$TMP/app2.log"
fi
[ "$FAILED" -eq 0 ] || { echo "unit log:"; tr -d '\r' <"$UNITLOG" | tail -30; }
wineserver -k 2>/dev/null || true
timeout 60 wineserver -w || true
took "$T"

echo "-- the portable zip"
unzip -l "$ZIP" >"$TMP/zip.list"
for f in VELD72.exe veld72-unit.exe veld72-tryout.exe VELD72.ico; do
  grep -q "/$f\$" "$TMP/zip.list" || fail "not in the zip: $f"
done
ok "the zip holds the programs"

echo "-- the uninstaller"
T=$(started)
timeout 300 wine "$DEST/Uninstall.exe" /S >"$TMP/uninstall.log" 2>&1 || true
# The uninstaller copies itself away and goes on from there: wait for it.
timeout 120 wineserver -w || true
[ ! -e "$DEST/VELD72.exe" ] && ok "the uninstaller removed the programs" || fail "VELD72.exe still installed after the uninstaller"
took "$T"

if [ "$FAILED" -eq 0 ]; then echo "windows checks passed"; else echo "windows checks failed"; fi
exit "$FAILED"
