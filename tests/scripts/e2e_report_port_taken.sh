#!/usr/bin/env bash
# The report port 9002 already taken by another program: the "Connection
# error" alert names it and the app keeps running, both headless and as the
# real application under Xvfb.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init e2e "$1" "$2"
APP=$(e2e_app_binary)
e2e_need "$UNIT" "$LINK_DRIVER" "$APP"
export HOME="$TMP"

# One namespace of the test's own, only loopback up.
NS="$P-app"
e2e_plain_namespace "$NS" || { echo "cannot create a network namespace (needs root)"; exit 1; }

# Another program holds 9002.
E2E_UNIT_NS="$NS" E2E_UNIT_QUIET=1 E2E_UNIT_LOG="$TMP/holder.log" \
  e2e_try_start_unit 0 --command-port 9002 --discovery-port 12999 || { echo "could not take port 9002"; exit 1; }

OUT=$(e2e_in_app 30 "$LINK_DRIVER" receiver --run-ms 200)
echo "$OUT"
for line in "report port not bound" "alert Connection error | Error: could not connect to UDP port 9002." "still running"; do
  grep -qxF "$line" <<<"$OUT" || fail "missing '$line'"
done

# The real application: the alert and the main window both appear.
e2e_start_xvfb

ip netns exec "$NS" "$APP" &
APP_PID=$!
E2E_PIDS+=("$APP_PID")

find_window() { xdotool search --name "$1" 2>/dev/null | head -1; }
ALERT=""; MAIN=""
for _ in $(seq 100); do
  ALERT=$(find_window "^Connection error$"); MAIN=$(find_window "$veld72_main_title")
  [ -n "$ALERT" ] && [ -n "$MAIN" ] && break
  sleep 0.1
done
[ -n "$ALERT" ] && ok "the Connection error alert is shown" || fail "no Connection error alert"
[ -n "$MAIN" ] && ok "the main window opened" || fail "no main window"
kill -0 "$APP_PID" 2>/dev/null && ok "the app is running" || fail "the app is gone"

if ! e2e_stop_process "$APP_PID" 50; then fail "the app did not quit within 5 s"
else [ "$E2E_RC" -eq 0 ] && ok "clean exit" || fail "exit status $E2E_RC"; fi

e2e_finish
