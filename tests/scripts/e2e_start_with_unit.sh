#!/usr/bin/env bash
# The start command's last step, tools/run-with-unit.sh, under Xvfb: it says
# what is missing without a display, or when asked for the namespaces without
# root; as root, in the namespaces, clicking
# "Connect" finds the virtual unit, clicking its address selects it (the unit
# receives "SR" then "SL" and answers the polls, the status icon is
# lightgreen), and quitting the app removes the namespaces.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init e2e "$1" "$2"
RUN="$SRC/tools/run-with-unit.sh"
chmod 755 "$TMP"
export HOME="$TMP"
# The start command makes "$P-app" and "$P-u1"; they are removed at exit
# should it not remove them itself.
E2E_NETS=1

# What is missing is said plainly.
OUT=$(env -u DISPLAY bash "$RUN" "$BUILD" 2>&1); RC=$?
[ "$RC" -ne 0 ] && grep -q "needs a display" <<<"$OUT" && ok "without a display: $OUT" || fail "without a display: rc $RC, '$OUT'"

# Without root the try-out runs on loopback (e2e_tryout_without_root); asked
# for the namespaces without root or sudo, it says what is missing.
OUT=$(setpriv --reuid=65534 --regid=65534 --clear-groups env PATH=/usr/bin:/bin DISPLAY=:1 HOME="$TMP" VELD72_TRYOUT=namespaces bash "$RUN" "$BUILD" 2>&1); RC=$?
if command -v sudo >/dev/null 2>&1; then echo "skipped the check without root: sudo is installed"
else [ "$RC" -ne 0 ] && grep -q "needs root" <<<"$OUT" && ok "namespaces without root: $OUT" || fail "namespaces without root: rc $RC, '$OUT'"; fi

# The real thing under Xvfb.
e2e_start_xvfb

VELD72_NETNS_PREFIX="$P" TMPDIR="$TMP" bash "$RUN" "$BUILD" --name Hall >"$TMP/run.log" 2>&1 &
RUN_PID=$!
E2E_PIDS+=("$RUN_PID")

e2e_find_window 100 || { fail "the window did not appear"; cat "$TMP/run.log"; exit 1; }
ip netns list | grep -q "^$P-app" && ip netns list | grep -q "^$P-u1" && ok "namespaces made" || fail "namespaces missing"
UNITLOG=$(ls "$TMP"/veld72-unit-*.log | head -1)

# Content origin: the framework draws a title bar above the 1024 x 720 content.
LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
click() { xdotool mousemove --window "$WIN" $(( LEFT + $1 )) $(( TOP + $2 )) click 1; }
greens() {   # lightgreen pixels in status icon 1 (top bar at 1,1; icon at 345,30, 20 x 20)
  import -window root -crop "20x20+$(( X + LEFT + 346 ))+$(( Y + TOP + 31 ))" txt:- 2>/dev/null \
    | awk -F'[(),]' 'NR > 1 { r = $3 + 0; g = $4 + 0; b = $5 + 0; if (g > 150 && g > r + 40 && g > b + 40) n++ } END { print n + 0 }'
}

[ "$(greens)" -eq 0 ] && ok "icon 1 white before selection" || fail "icon 1 green before selection"

for attempt in 1 2 3; do   # the discovery window is milliseconds long on a fast machine
  click $(( 1 + 877 + 40 )) $(( 1 + 15 + 15 ))
  sleep 1
  grep -q "recv GetIPAddr" "$UNITLOG" && grep -q "send discovery reply" "$UNITLOG" && break
done
grep -q "send discovery reply '10.72.0.2'" "$UNITLOG" && ok "Connect: the unit was asked and answered" || fail "no discovery reply"

click $(( 1 + 370 + 41 )) $(( 1 + 30 + 10 ))
for _ in $(seq 60); do [ "$(grep -c '^send OK' "$UNITLOG")" -ge 2 ] && break; sleep 0.1; done

grep -q "^recv SR" "$UNITLOG" && grep -A1 "^recv SR" "$UNITLOG" | grep -q "^recv SL" && ok "the unit received SR then SL" || fail "no SR then SL"
[ "$(grep -c '^send OK' "$UNITLOG")" -ge 2 ] && ok "polls answered" || fail "no polls answered"
N=$(greens)
[ "$N" -gt 20 ] && ok "icon 1 lightgreen ($N pixels)" || fail "icon 1 not lightgreen ($N pixels)"

# Quitting the app ends the script and removes the namespaces.
APP_PID=$(ip netns pids "$P-app" | head -1)
kill -INT $APP_PID
if ! e2e_reap "$RUN_PID" 100; then fail "run-with-unit.sh did not end after the app quit"
else [ "$E2E_RC" -eq 0 ] && ok "app quit cleanly" || fail "exit status $E2E_RC"; fi
[ -z "$(ip netns list | grep "^$P-")" ] && ok "namespaces removed" || fail "namespaces left: $(ip netns list | grep "^$P-")"

e2e_log_on_failure "run log" "$TMP/run.log"
e2e_log_on_failure "unit log" "$UNITLOG"
e2e_finish
