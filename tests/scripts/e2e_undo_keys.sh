#!/usr/bin/env bash
# Undo and redo with the keys in the real window, under Xvfb with the virtual
# unit in namespaces: "MUTE" clicked switches the mute and sends it; Ctrl+Z
# sends the state before, Ctrl+Shift+Z the clicked one again, Ctrl+Z and
# Ctrl+Y the same once more. Skipped without root.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root for the namespaces"; exit 0; }
e2e_init undo-keys "$1" "$2"
RUN="$SRC/tools/run-with-unit.sh"
chmod 755 "$TMP"
PREFIX="$P"
export HOME="$TMP"

# The start command makes its namespaces with this prefix; what is left of
# them at exit goes too.
stop_start_command() {
  [ -n "${RUN_PID:-}" ] && kill "$RUN_PID" 2>/dev/null
  for ns in $(ip netns list | awk '{print $1}' | grep "^$PREFIX-"); do
    pids=$(ip netns pids "$ns"); [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  sleep 0.3
  for ns in $(ip netns list | awk '{print $1}' | grep "^$PREFIX-"); do ip netns del "$ns"; done
}
e2e_on_exit stop_start_command

bad() { fail "$@"; }

e2e_start_xvfb || { bad "Xvfb did not start"; exit 1; }

VELD72_NETNS_PREFIX="$PREFIX" TMPDIR="$TMP" bash "$RUN" "$BUILD" >"$TMP/run.log" 2>&1 &
RUN_PID=$!

e2e_find_window 100 || { bad "the window did not appear"; cat "$TMP/run.log"; exit 1; }
UNITLOG=$(ls "$TMP"/veld72-unit-*.log | head -1)

LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
click() { xdotool mousemove --window "$WIN" $(( LEFT + $1 )) $(( TOP + $2 )) click 1; }
key() { xdotool key --window "$WIN" "$1"; sleep 0.5; }
mutes() { grep -o "^recv MU [01]" "$UNITLOG" | tr '\n' '|'; }

for attempt in 1 2 3; do   # the discovery window is milliseconds long on a fast machine
  click $(( 1 + 877 + 40 )) $(( 1 + 15 + 15 ))
  sleep 1
  grep -q "send discovery reply" "$UNITLOG" && break
done
click $(( 1 + 370 + 41 )) $(( 1 + 30 + 10 ))
for _ in $(seq 60); do grep -q "^recv SL" "$UNITLOG" && break; sleep 0.1; done
grep -q "^recv SL" "$UNITLOG" && ok "unit selected" || bad "the unit was not selected"

# "MUTE" of the master panel (panel at 896, 61; button at 73, 330, 50 x 25).
BEFORE=$(mutes)
click $(( 896 + 98 )) $(( 61 + 342 ))
sleep 0.5
key ctrl+z
key ctrl+shift+z
key ctrl+z
key ctrl+y
AFTER=$(mutes)
SENT=${AFTER#"$BEFORE"}
# The unit's own report decides the state before the click.
case "$SENT" in
  "recv MU 0|recv MU 1|recv MU 0|recv MU 1|recv MU 0|"|"recv MU 1|recv MU 0|recv MU 1|recv MU 0|recv MU 1|")
    ok "click, undo, redo, undo, redo: $SENT" ;;
  *) bad "mute commands: '$SENT'" ;;
esac

APP_PID=$(ip netns pids "$PREFIX-app" | head -1)
kill -INT $APP_PID
for _ in $(seq 100); do kill -0 "$RUN_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$RUN_PID" 2>/dev/null && bad "the app did not quit" || RUN_PID=""

[ "$FAILED" -eq 0 ] || { echo "--- run log"; cat "$TMP/run.log"; echo "--- unit log"; cat "$UNITLOG"; }
exit "$FAILED"
