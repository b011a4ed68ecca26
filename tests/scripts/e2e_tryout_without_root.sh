#!/usr/bin/env bash
# The start command as a user without root and without sudo: inside a network
# namespace of the test's own (only loopback up, so nothing leaves the
# machine), as uid 65534 under an Xvfb of that user, tools/start.sh says that
# it cannot build in the build folder, runs the loopback try-out, and the app
# comes up with the unit in slot 1. Clicking slot 1's address button selects
# it: the unit receives "SR", "SL" and the polls, answers "OK", reports its
# name, and status icon 1 is lightgreen. Quitting the app, or Ctrl-C, stops
# the unit; a port held by another program is named and nothing starts.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init tryout "$1" "$2"
NS="$P"
NOBODY=65534
chown "$NOBODY:$NOBODY" "$TMP"
chmod 700 "$TMP"

e2e_plain_namespace "$NS" || { echo "FAIL: cannot create the network namespace $NS"; exit 1; }

DISPLAY_NUM=$(( 500 + RANDOM % 400 ))
while [ -e "/tmp/.X$DISPLAY_NUM-lock" ]; do DISPLAY_NUM=$(( 500 + RANDOM % 400 )); done

# as_nobody COMMAND...: in the namespace, as uid 65534, with nothing of ours
# in its environment but the sanitizers' options (the ASan run's programs).
SANITIZER_ENV=()
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do [ -n "${!v:-}" ] && SANITIZER_ENV+=("$v=${!v}"); done
as_nobody() {
  ip netns exec "$NS" setpriv --reuid=$NOBODY --regid=$NOBODY --clear-groups \
    env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$TMP" TMPDIR="$TMP" DISPLAY=":$DISPLAY_NUM" "${SANITIZER_ENV[@]}" "$@"
}
# Our own looks at the display, from inside the namespace: the display listens
# only on its abstract socket, which is the namespace's own.
in_ns() { ip netns exec "$NS" env DISPLAY=":$DISPLAY_NUM" "$@"; }

[ "$(as_nobody id -u)" = "$NOBODY" ] && ok "runs as uid $NOBODY" || fail "not running as uid $NOBODY"
if as_nobody sh -c 'command -v sudo' >/dev/null; then
  as_nobody setsid sudo -n true </dev/null >/dev/null 2>&1 && fail "uid $NOBODY may use sudo here" || ok "sudo is not usable by uid $NOBODY"
else
  ok "sudo is not on uid $NOBODY's PATH"
fi

# The user runs README's start command from the sources; when uid 65534
# cannot reach the build or the sources, it gets copies of its own.
APP=$(find "$BUILD" -type f -name VELD72 -perm -u+x -path '*VELD72_artefacts*' | head -1)
UNIT="$BUILD/tools/unit/veld72-unit"
[ -x "$APP" ] && [ -x "$UNIT" ] || { echo "FAIL: the app or the unit is not built under $BUILD"; exit 1; }
if as_nobody sh -c 'test -x "$1" && test -x "$2" && test -r "$3"' - "$APP" "$UNIT" "$SRC/tools/start.sh"; then
  START=(bash "$SRC/tools/start.sh")
  RUN=(bash "$SRC/tools/run-with-unit.sh" "$BUILD")
  ENVS=(VELD72_BUILD_DIR="$BUILD")
  echo "uid $NOBODY uses the build in $BUILD"
else
  mkdir -p "$TMP/src/tools/unit" "$TMP/bin"
  cp "$SRC/tools/run-with-unit.sh" "$TMP/src/tools/"
  cp "$SRC/tools/unit/netns.sh" "$TMP/src/tools/unit/"
  cp "$APP" "$UNIT" "$TMP/bin/"
  chown -R "$NOBODY:$NOBODY" "$TMP/src" "$TMP/bin"
  START=()
  RUN=(bash "$TMP/src/tools/run-with-unit.sh" "$TMP/bin")
  ENVS=(VELD72_APP="$TMP/bin/VELD72" VELD72_UNIT="$TMP/bin/veld72-unit")
  echo "uid $NOBODY cannot reach $BUILD or $SRC: it runs copies"
fi

as_nobody Xvfb ":$DISPLAY_NUM" -screen 0 1280x1024x24 -nolisten tcp -nolisten unix >"$TMP/xvfb.log" 2>&1 &
for _ in $(seq 50); do in_ns xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
in_ns xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb did not start"; cat "$TMP/xvfb.log"; exit 1; }
ok "Xvfb :$DISPLAY_NUM runs as uid $NOBODY in $NS"

unit_log() { ls -t "$TMP"/veld72-unit-*.log 2>/dev/null | head -1; }
E2E_X=(in_ns)
find_window() { e2e_find_window 300; }
app_pid() { for p in $(ip netns pids "$NS"); do [ "$(cat /proc/$p/comm 2>/dev/null)" = VELD72 ] && echo "$p"; done; }
unit_pid() { for p in $(ip netns pids "$NS"); do [ "$(cat /proc/$p/comm 2>/dev/null)" = veld72-unit ] && echo "$p"; done; }
wait_ended() { e2e_wait_ended "$1" 100; }   # the process ended within 10 s

#------------------------------------------------------------------------------
# README's start command.
if [ ${#START[@]} -gt 0 ]; then
  as_nobody "${ENVS[@]}" setsid "${START[@]}" --name Tryout </dev/null >"$TMP/run.log" 2>&1 &
else
  as_nobody "${ENVS[@]}" setsid "${RUN[@]}" --name Tryout </dev/null >"$TMP/run.log" 2>&1 &
fi
RUN_PID=$!
E2E_PIDS+=("$RUN_PID")

find_window || { fail "the window did not appear"; cat "$TMP/run.log"; exit 1; }
ok "the window appeared"
if [ ${#START[@]} -gt 0 ]; then
  grep -q "cannot build: the build folder $BUILD is not writable by you" "$TMP/run.log" && ok "start says it cannot build in $BUILD" \
    || fail "start did not say that it cannot build in $BUILD"
fi
grep -q "^Try-out mode: loopback, without root (not root, and sudo is not installed)" "$TMP/run.log" \
  || grep -q "^Try-out mode: loopback, without root (sudo would ask for a password and there is no terminal" "$TMP/run.log" \
  && ok "it says it runs the loopback try-out" || fail "no loopback mode line"
grep -q '^Click the address button 127.0.0.1:19001 to select the virtual unit.' "$TMP/run.log" \
  && ok "it says what to click" || fail "no line saying what to click"
APP_PID=$(app_pid)
[ "$(stat -c %u "/proc/$APP_PID")" = "$NOBODY" ] && [ "$(stat -c %u "/proc/$(unit_pid)")" = "$NOBODY" ] \
  && ok "the app and the unit run as uid $NOBODY" || fail "the app or the unit does not run as uid $NOBODY"
tr '\0' ' ' <"/proc/$APP_PID/cmdline" | grep -q -- "--unit 127.0.0.1:19001" && ok "the app got --unit 127.0.0.1:19001" \
  || fail "the app's command line: $(tr '\0' ' ' <"/proc/$APP_PID/cmdline")"
LOGFILE=$(unit_log)
grep -q "ready: discovery port 12811, command port 19001 on 127.0.0.1" "$LOGFILE" && ok "the unit listens on 127.0.0.1:19001" \
  || fail "the unit's ready line: $(head -1 "$LOGFILE")"

# The top bar is the layout's first cell, (1, 1) and W = 1024 - 2 wide in the
# 1024 x 720 content, below the framework's own title bar. In it, slot 1's
# status icon is at W/3 + 5, 30 (20 x 20) and its address button at
# W/3 + 30, 30 (83 x 20).
LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
BAR_X=1; BAR_Y=1; BAR_W=$(( 1024 - 2 ))
ICON_X=$(( BAR_X + BAR_W / 3 + 5 )); ICON_Y=$(( BAR_Y + 30 ))
BUTTON_X=$(( BAR_X + BAR_W / 3 + 30 )); BUTTON_Y=$(( BAR_Y + 30 ))
greens() {   # lightgreen pixels inside status icon 1 (a pixel of border left out)
  in_ns import -window root -crop "18x18+$(( X + LEFT + ICON_X + 1 ))+$(( Y + TOP + ICON_Y + 1 ))" txt:- 2>/dev/null \
    | awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if (g > 150 && g > r + 40 && g > b + 40) n++ } END { print n + 0 }'
}

# Slot 1 holds the unit before anything is clicked; the app asked it where it
# is, by a unicast discovery request, and nothing is selected yet.
for _ in $(seq 50); do grep -q "send discovery reply" "$LOGFILE" && break; sleep 0.1; done
grep -q "send discovery reply '127.0.0.1'" "$LOGFILE" && ok "the app asked the unit in slot 1 and it answered" \
  || fail "no discovery reply '127.0.0.1' in the unit's log"
N=$(greens)
[ "$N" -eq 0 ] && ok "icon 1 white before selection" || fail "icon 1 green before selection ($N pixels)"
grep -q "^recv SR" "$LOGFILE" && fail "the unit was selected before the click" || ok "nothing selected before the click"

in_ns xdotool mousemove --window "$WIN" $(( LEFT + BUTTON_X + 41 )) $(( TOP + BUTTON_Y + 10 )) click 1
for _ in $(seq 200); do [ "$(grep -c '^send OK' "$LOGFILE")" -ge 3 ] && break; sleep 0.1; done

grep -q "^recv SR" "$LOGFILE" && grep -A1 "^recv SR" "$LOGFILE" | grep -q "^recv SL" && ok "the unit received SR then SL" \
  || fail "no SR then SL"
POLLS=$(grep -c "^recv NS" "$LOGFILE"); OKS=$(grep -c "^send OK" "$LOGFILE")
[ "$POLLS" -ge 3 ] && [ "$OKS" -ge 3 ] && ok "polled and answered ($POLLS NS, $OKS OK)" || fail "polls: $POLLS NS, $OKS OK"
grep -q "^send UN.*Tryout" "$LOGFILE" && ok "the unit reported its name" || fail "no UN report with the name Tryout"
N=$(greens)
[ "$N" -gt 50 ] && ok "icon 1 lightgreen ($N pixels)" || fail "icon 1 not lightgreen ($N pixels)"

# Quitting the app stops the unit and ends the start command.
UNIT_PID=$(unit_pid)
kill -INT "$APP_PID"
if e2e_reap "$RUN_PID" 100; then
  RUN_PID=""
  [ "$E2E_RC" -eq 0 ] && ok "app quit: the start command ended with 0" || fail "app quit: exit status $E2E_RC"
else fail "the start command did not end after the app quit"; fi
wait_ended "$UNIT_PID" && ok "the unit stopped with the app" || fail "the unit still runs after the app quit"
grep -q "veld72-unit stopped" "$LOGFILE" && ok "the unit stopped cleanly" || fail "the unit did not say it stopped"

#------------------------------------------------------------------------------
# Ctrl-C: the terminal sends SIGINT to the whole foreground group.
as_nobody "${ENVS[@]}" VELD72_TRYOUT=loopback setsid "${RUN[@]}" </dev/null >"$TMP/run2.log" 2>&1 &
RUN_PID=$!
E2E_PIDS+=("$RUN_PID")
if find_window; then
  UNIT_PID=$(unit_pid); GROUP=$(ps -o pgid= "$(app_pid)" | tr -d ' ')
  kill -INT -- "-$GROUP"
  if e2e_reap "$RUN_PID" 100; then RUN_PID=""; ok "Ctrl-C ended the try-out"; else fail "Ctrl-C did not end the try-out"; fi
  wait_ended "$UNIT_PID" && ok "the unit stopped on Ctrl-C" || fail "the unit still runs after Ctrl-C"
  grep -q "^Try-out mode: loopback, without root (VELD72_TRYOUT=loopback)" "$TMP/run2.log" && ok "VELD72_TRYOUT=loopback is said" \
    || fail "no mode line for VELD72_TRYOUT=loopback"
else
  fail "the window did not appear for the Ctrl-C run"; cat "$TMP/run2.log"
fi

#------------------------------------------------------------------------------
# A port held by another program is named, and nothing starts.
ip netns exec "$NS" python3 -c 'import socket, time; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 19001)); time.sleep(60)' &
HOLDER=$!
E2E_PIDS+=("$HOLDER")
for _ in $(seq 30); do ip netns exec "$NS" ss -Hnlu "sport = :19001" | grep -q 19001 && break; sleep 0.1; done
OUT=$(as_nobody "${ENVS[@]}" VELD72_TRYOUT=loopback timeout 30 setsid "${RUN[@]}" </dev/null 2>&1); RC=$?
e2e_stop_process "$HOLDER" 50 TERM
[ "$RC" -ne 0 ] && grep -q "UDP port 19001 on 127.0.0.1 is held by another program" <<<"$OUT" && ok "port taken: $(tail -1 <<<"$OUT")" \
  || fail "port taken: rc $RC, '$OUT'"
[ -z "$(app_pid)$(unit_pid)" ] && ok "nothing started while the port was taken" || fail "something started while the port was taken"

e2e_log_on_failure "run log" "$TMP/run.log"
e2e_log_on_failure "unit log" "$LOGFILE" 100
e2e_finish
