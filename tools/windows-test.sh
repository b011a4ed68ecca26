#!/usr/bin/env bash
# Builds the Windows programs, the installer and the portable zip
# (tools/windows.sh --package), then checks them under Wine:
#  - the model, link and Windows test programs pass;
#  - the installer, run silently (/S), puts VELD72.exe, veld72-unit.exe,
#    veld72-tryout.exe, the icon and the uninstaller under Program Files\VELD72
#    and the Start menu entries "VELD72" and "VELD72 with the virtual unit",
#    and adds the inbound firewall rules for VELD72.exe (UDP 9001 and 9002)
#    and the virtual unit (the netsh commands it runs, recorded: Wine's netsh
#    keeps no rules to list); the installer and the three programs carry
#    version information, the programs their manifest;
#  - VELD72.exe --help prints its options, an unknown option an error;
#  - the installed VELD72.exe opens its window under Xvfb, and while it runs
#    the installer, run again, refuses to replace it; on a 1280 x 720 screen
#    (1920 x 1080 at 150 %) the window is drawn smaller and fits;
#  - the installed app and virtual unit on loopback, the unit given with
#    --unit 127.0.0.1:19001 (as the Start menu's try-out starts them): its
#    address button selects it, the unit answers the polls and the status
#    icon turns green;
#  - the virtual unit bound to 127.0.0.1, as the try-out starts it, does not
#    answer a discovery request sent to another of the machine's addresses;
#  - the portable zip holds the same programs;
#  - the uninstaller removes the programs and the firewall rules again.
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
# Wine's netsh takes firewall rules and keeps none, so it cannot list them:
# a stand-in records the commands the installer and uninstaller run.
x86_64-w64-mingw32-gcc -O2 -Wall -o "$TMP/netsh.exe" "$ROOT/tests/windows/RecordingNetsh.c"
cp "$TMP/netsh.exe" "$DRIVE_C/windows/system32/netsh.exe"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe=n" VELD72_NETSH_LOG="Z:$TMP/netsh.log"
netsh_log() { tr -d '\r' <"$TMP/netsh.log" 2>/dev/null || true; }
FIREWALL_RULES=(
  'netsh advfirewall firewall add rule name="VELD72" dir=in action=allow program="C:\Program Files\VELD72\VELD72.exe" protocol=UDP localport=9001,9002 profile=any enable=yes'
  'netsh advfirewall firewall add rule name="VELD72 virtual unit" dir=in action=allow program="C:\Program Files\VELD72\veld72-unit.exe" protocol=UDP profile=any enable=yes')
FIREWALL_REMOVALS=(
  'netsh advfirewall firewall delete rule name="VELD72"'
  'netsh advfirewall firewall delete rule name="VELD72 virtual unit"')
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
[ "$FAILED" -eq 0 ] && ok "installed under Program Files\\VELD72 with its Start menu entries"
# Each rule once, after the removal of an earlier one of the same name.
RULES_OK=1
for k in 0 1; do
  [ "$(netsh_log | grep -cxF "${FIREWALL_RULES[$k]}")" -eq 1 ] || { RULES_OK=0; fail "the installer did not add the rule: ${FIREWALL_RULES[$k]}"; }
  [ "$(netsh_log | grep -nxF "${FIREWALL_REMOVALS[$k]}" | tail -1 | cut -d: -f1)" -lt "$(netsh_log | grep -nxF "${FIREWALL_RULES[$k]}" | cut -d: -f1 | head -1)" ] 2>/dev/null \
    || { RULES_OK=0; fail "the installer did not remove an older rule before adding: ${FIREWALL_REMOVALS[$k]}"; }
done
[ "$RULES_OK" -eq 1 ] && ok "the installer added the firewall rules ($(netsh_log | grep -c ' add rule ') netsh add commands, each rule once)"
for f in VELD72.exe veld72-unit.exe veld72-tryout.exe; do
  grep -q "longPathAware" "$DEST/$f" && grep -q "PerMonitorV2" "$DEST/$f" || fail "no manifest in $f"
done
VERSION_OK=1
for entry in "VELD72.exe:ProductVersion" "veld72-unit.exe:VELD72 virtual unit" "veld72-tryout.exe:VELD72 with the virtual unit"; do
  strings -el "$DEST/${entry%%:*}" | grep -qx "${entry#*:}" || { VERSION_OK=0; fail "no version information '${entry#*:}' in ${entry%%:*}"; }
done
strings -el "$INSTALLER" | grep -q "^VELD72 .* installer\$" || { VERSION_OK=0; fail "the installer carries no version information"; }
[ "$VERSION_OK" -eq 1 ] && ok "the installer and the three programs carry version information, the programs their manifest"
took "$T"

echo "-- VELD72.exe on the command line"
HELP=$(timeout 60 wine "$DEST/VELD72.exe" --help 2>&1 | tr -d '\r' || true)
grep -q -- "--unit HOST" <<<"$HELP" && ok "--help prints the options" || fail "--help printed: $HELP"
set +e
timeout 60 wine "$DEST/VELD72.exe" --no-such-option >"$TMP/option-error.log" 2>&1; STATUS=$?
set -e
ERROR=$(tr -d '\r' <"$TMP/option-error.log")
[ "$STATUS" -eq 2 ] && [ -n "$ERROR" ] && ok "an unknown option: status 2 and '$(head -1 <<<"$ERROR")'" \
  || fail "an unknown option: status $STATUS, printed '$ERROR'"
timeout 60 wineserver -w || true

echo "-- the installed VELD72.exe under Xvfb"
T=$(started)
wine "$DEST/VELD72.exe" >"$TMP/app.log" 2>&1 &
APP_PID=$!; PIDS+=("$APP_PID")
if veld72_find_window 600 "$veld72_main_title" timeout 10; then
  ok "window of the installed VELD72.exe: $WIDTH x $HEIGHT"
  # The installer, run again while the app runs, stops before it changes
  # anything (silently: as if the user chose Cancel when asked to quit VELD72).
  set +e
  timeout 120 wine "$INSTALLER" /S >"$TMP/install-refused.log" 2>&1; STATUS=$?
  set -e
  if [ "$STATUS" -ne 0 ] && [ "$STATUS" -ne 124 ] && [ -f "$DEST/VELD72.exe" ] && kill -0 "$APP_PID" 2>/dev/null; then
    ok "the installer refused to replace the running VELD72.exe (status $STATUS)"
  else
    fail "the installer, run while VELD72.exe runs: status $STATUS, VELD72.exe $([ -f "$DEST/VELD72.exe" ] && echo still there || echo gone)"
  fi
else
  fail "the installed VELD72.exe opened no window"; tail -20 "$TMP/app.log"
fi
wineserver -k 2>/dev/null || true; wait "$APP_PID" 2>/dev/null || true
timeout 60 wineserver -w || true
# Once it has quit, the same installer replaces the earlier installation.
set +e
timeout 300 wine "$INSTALLER" /S >"$TMP/install-again.log" 2>&1; STATUS=$?
set -e
timeout 60 wineserver -w || true
[ "$STATUS" -eq 0 ] && [ -f "$DEST/VELD72.exe" ] && [ -f "$DEST/Uninstall.exe" ] \
  && ok "installed over the earlier installation once VELD72 had quit" \
  || fail "installing over the earlier installation: status $STATUS"
took "$T"

echo "-- the installed VELD72.exe on a 1280 x 720 screen (1920 x 1080 at 150 %)"
# A display of that size of its own; Wine's desktop is started anew for it.
T=$(started)
exec 3>"$TMP/smalldisplayfd"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
SMALL_XVFB_PID=$!; PIDS+=("$SMALL_XVFB_PID")
exec 3>&-
for _ in $(seq 100); do [ -s "$TMP/smalldisplayfd" ] && break; sleep 0.1; done
(
  export DISPLAY=":$(head -1 "$TMP/smalldisplayfd")"
  wine "$DEST/VELD72.exe" >"$TMP/app-small.log" 2>&1 &
  if veld72_find_window 600 "$veld72_main_title" timeout 10; then
    # The window, title bar included, inside the screen, and drawn smaller.
    if [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $(( X + WIDTH )) -le 1280 ] && [ $(( Y + HEIGHT )) -le 720 ] && [ "$WIDTH" -lt 1026 ]; then
      echo "ok: the window fits: $WIDTH x $HEIGHT at $X,$Y"
    else
      echo "FAILED: the window does not fit a 1280 x 720 screen: $WIDTH x $HEIGHT at $X,$Y"
    fi
  else
    echo "FAILED: the installed VELD72.exe opened no window on the small screen"
  fi
  wineserver -k 2>/dev/null || true
) | tee "$TMP/small.log"
grep -q "^FAILED" "$TMP/small.log" && FAILED=1
timeout 60 wineserver -w || true
kill "$SMALL_XVFB_PID" 2>/dev/null || true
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

echo "-- the virtual unit on loopback answers no other address"
# As the try-out starts it, on ports of its own; the request comes from, and
# goes to, a second loopback address, standing for the machine's network
# address that a colleague's discovery broadcast reaches.
T=$(started)
ip addr add 127.0.0.2/8 dev lo 2>/dev/null || true
UNIT2LOG="$TMP/unit2.log"
wine "$DEST/veld72-unit.exe" --bind 127.0.0.1 --command-port 19011 --discovery-port 22811 >"$UNIT2LOG" 2>&1 </dev/null &
PIDS+=("$!")
for _ in $(seq 300); do grep -q "ready" "$UNIT2LOG" 2>/dev/null && break; sleep 0.1; done
ANSWERS=$(timeout 30 python3 - <<'PY'
import socket
def ask(to):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.2", 0))
    s.settimeout(3)
    s.sendto(b"GetIPAddr", (to, 22811))
    try:
        data, sender = s.recvfrom(64)
        return "%d bytes from %s" % (len(data), sender[0])
    except OSError:
        return "none"
    finally:
        s.close()
print("to 127.0.0.2:", ask("127.0.0.2"))
print("to 127.0.0.1:", ask("127.0.0.1"))
PY
)
echo "$ANSWERS" | sed 's/^/   /'
grep -qx "to 127.0.0.2: none" <<<"$ANSWERS" && ok "no reply to a request sent to 127.0.0.2" \
  || fail "the unit bound to 127.0.0.1 answered a request sent to 127.0.0.2"
grep -qx "to 127.0.0.1: 16 bytes from 127.0.0.1" <<<"$ANSWERS" && ok "a reply to the same request sent to 127.0.0.1" \
  || fail "no reply to a request sent to 127.0.0.1: $(tr -d '\r' <"$UNIT2LOG" | tail -3)"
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
: >"$TMP/netsh.log"
timeout 300 wine "$DEST/Uninstall.exe" /S >"$TMP/uninstall.log" 2>&1 || true
# The uninstaller copies itself away and goes on from there: wait for it.
timeout 120 wineserver -w || true
[ ! -e "$DEST/VELD72.exe" ] && ok "the uninstaller removed the programs" || fail "VELD72.exe still installed after the uninstaller"
REMOVED=1
for k in 0 1; do
  netsh_log | grep -qxF "${FIREWALL_REMOVALS[$k]}" || { REMOVED=0; fail "the uninstaller did not remove the rule: ${FIREWALL_REMOVALS[$k]}"; }
done
netsh_log | grep -q " add rule " && { REMOVED=0; fail "the uninstaller added a firewall rule"; }
[ "$REMOVED" -eq 1 ] && ok "the uninstaller removed the firewall rules"
took "$T"

if [ "$FAILED" -eq 0 ]; then echo "windows checks passed"; else echo "windows checks failed"; fi
exit "$FAILED"
