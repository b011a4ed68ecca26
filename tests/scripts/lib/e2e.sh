# The set-up the end-to-end scripts share, sourced by each of them:
#
#   . "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
#   e2e_init NAME BUILD SRC
#
# Every datagram stays on loopback or inside the namespaces a script makes
# here, and everything a script starts through these functions, and every
# namespace it makes, is stopped and removed when it exits, also on failure.
# Every wait is bounded; the bounds are the script's own (arguments or the
# E2E_* settings below).
#
# Set by e2e_init:
#   BUILD SRC        the build and source folders
#   UNIT LINK_DRIVER APP_DRIVER   the virtual unit and the two drivers
#   P                the prefix of this run's namespaces: veld72-NAME-PID
#                    (VELD72_E2E_TAG, when set, goes in front of NAME)
#   TMP              a folder of this run's, removed at exit
#   FAILED           0 until a check fails

set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../../tools/lib/window.sh"

e2e_init() {   # e2e_init NAME BUILD SRC
  E2E_NAME="$1"; BUILD="$2"; SRC="${3:-}"
  UNIT="$BUILD/tools/unit/veld72-unit"
  LINK_DRIVER="$BUILD/tools/unit/veld72-link-driver"
  APP_DRIVER="$BUILD/tools/unit/veld72-app-driver"
  P="veld72-${VELD72_E2E_TAG:+$VELD72_E2E_TAG-}$E2E_NAME-$$"
  TMP=$(mktemp -d "/tmp/veld72-$E2E_NAME-XXXXXX")
  FAILED=0
  E2E_PIDS=()          # processes to stop at exit (the app, a start command, ...)
  E2E_NETS=""          # set once namespaces were made with veld72_net_create
  E2E_PLAIN_NS=()      # namespaces made with e2e_plain_namespace
  E2E_XVFB_PID=""
  E2E_X=()             # a prefix for xdotool, when the display is reached another way
  E2E_EXIT_HOOKS=()
  VELD72_SUDO=""
  if [ -n "$SRC" ]; then . "$SRC/tools/unit/netns.sh"; fi
  trap e2e_cleanup EXIT
}

#------------------------------------------------------------------------------
# Results.

ok() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; FAILED=1; }

check() {   # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then ok "$1"; else fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; fi
}

expect_line() {   # expect_line FILE LINE: FILE holds exactly that line
  if grep -qxF "$2" "$1"; then ok "$2"; else fail "no line '$2' in:"; sed 's/^/  /' "$1"; fi
}

# e2e_log_on_failure LABEL FILE [LINES]: after a failed check, the file
# (its last LINES lines when given) without the lines of data blocks.
e2e_log_on_failure() {
  [ "$FAILED" -ne 0 ] && [ -f "$2" ] || return 0
  echo "--- $1"
  if [ -n "${3:-}" ]; then grep -v "^send blob" "$2" | tail -n "$3"; else grep -v "^send blob" "$2"; fi
}

e2e_finish() { exit "$FAILED"; }

#------------------------------------------------------------------------------
# Programs.

# e2e_need PATH...: each is an executable file, or the script stops.
e2e_need() {
  local p
  for p in "$@"; do
    [ -n "$p" ] && [ -x "$p" ] || { echo "not built: ${p:-the app} (under $BUILD)"; exit 1; }
  done
}

# The application itself, as the build made it (empty when it is not built).
e2e_app_binary() { find "$BUILD" -type f -name VELD72 -perm -u+x -path '*VELD72_artefacts*' 2>/dev/null | head -1; }

#------------------------------------------------------------------------------
# Namespaces.

# e2e_network SHAPE...: the app's namespace "$P-app" (10.72.0.1/24 on br0)
# and units 1 .. N ("$P-uN", 10.72.0.(N+1)), then any further commands, all
# of which must succeed, or the script stops:
#   e2e_network 2
#   e2e_network 1 -- veld72_net_add_bridge "$P" app br1 10.73.0.1/24
e2e_network() {
  local units="$1" n; shift
  [ "${1:-}" = "--" ] && shift
  E2E_NETS=1
  veld72_net_create "$P" || e2e_no_namespaces
  for n in $(seq "$units"); do veld72_net_add_unit "$P" "$n" || e2e_no_namespaces; done
  while [ $# -gt 0 ]; do
    local step=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do step+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    "${step[@]}" || e2e_no_namespaces
  done
}

e2e_no_namespaces() { echo "cannot create network namespaces (needs root)"; exit 1; }

# e2e_plain_namespace NAME: a namespace with only loopback up, removed at exit.
e2e_plain_namespace() {
  E2E_PLAIN_NS+=("$1")
  ip netns add "$1" && ip -n "$1" link set lo up
}

# e2e_in_app SECONDS COMMAND...: runs COMMAND in the app's namespace, for at
# most SECONDS, without a window: with DISPLAY unset the framework would try
# ":0.0" and use whatever X server another program runs there; a display
# that cannot exist keeps it without one.
e2e_in_app() {
  local limit="$1"; shift
  DISPLAY=":59999" ip netns exec "$P-app" timeout "$limit" "$@"
}

#------------------------------------------------------------------------------
# Virtual units.

# e2e_try_start_unit N [unit options...]: starts the virtual unit in "$P-uN"
# and waits until it is ready. Settings, read at each call:
#   E2E_UNIT_NS       the namespace to start it in (default "$P-uN")
#   E2E_UNIT_LOG      its output (default $TMP/uN.log)
#   E2E_UNIT_WAIT     tenths of a second to wait for "ready" (default 50)
#   E2E_UNIT_TIMEOUT  seconds it may run at most (default 120)
#   E2E_UNIT_QUIET    set to 1 to start it without --verbose
# Returns 1, after printing its output, when it did not become ready.
e2e_try_start_unit() {
  local n="$1"; shift
  local log="${E2E_UNIT_LOG:-$TMP/u$n.log}" verbose=(--verbose)
  [ "${E2E_UNIT_QUIET:-0}" = 1 ] && verbose=()
  ip netns exec "${E2E_UNIT_NS:-$P-u$n}" timeout "${E2E_UNIT_TIMEOUT:-120}" "$UNIT" "${verbose[@]}" "$@" >"$log" 2>&1 &
  local _
  for _ in $(seq "${E2E_UNIT_WAIT:-50}"); do grep -q ready "$log" 2>/dev/null && return 0; sleep 0.1; done
  echo "unit $n did not start:"; cat "$log"
  return 1
}

# e2e_start_unit N [unit options...]: the same; the script stops when the
# unit does not become ready.
e2e_start_unit() { e2e_try_start_unit "$@" || exit 1; }

# e2e_stop_units: stops every unit of this run and waits (5 s at most)
# until their namespaces are empty.
e2e_stop_units() {
  local ns pids _
  local all=$(ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$P-u[0-9]+$")
  for ns in $all; do
    pids=$(ip netns pids "$ns" 2>/dev/null)
    [ -n "$pids" ] && kill $pids 2>/dev/null
  done
  for _ in $(seq 50); do
    pids=""
    for ns in $all; do pids="$pids$(ip netns pids "$ns" 2>/dev/null)"; done
    [ -z "$pids" ] && return 0
    sleep 0.1
  done
}

#------------------------------------------------------------------------------
# A display.

# e2e_start_xvfb: an Xvfb of its own, on the first display number no other
# X server holds (Xvfb chooses it and says which once it is ready), DISPLAY
# exported; stopped at exit. Returns 1 when it is not ready within 5 s.
e2e_start_xvfb() {
  local num="" _
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/xvfb-display" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  for _ in $(seq 50); do
    num=$(head -1 "$TMP/xvfb-display" 2>/dev/null)
    [ -n "$num" ] && break
    sleep 0.1
  done
  [ -n "$num" ] || return 1
  export DISPLAY=":$num"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# e2e_window_tests PROGRAM FILTER PASSED: runs the gtests of that filter,
# which need a display and are skipped in the headless run, under an Xvfb of
# their own; they must all pass and none be skipped, and PASSED ("2 tests")
# says how many. Exits the script with the result.
e2e_window_tests() {
  local tests out rc
  tests=$(find "$BUILD" -type f -name "$1" -perm -u+x | head -1)
  [ -x "$tests" ] || { echo "test binary not found under $BUILD"; exit 1; }
  command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }
  e2e_start_xvfb || { echo "Xvfb did not start"; exit 1; }

  out=$(timeout 60 bash "$SRC/tests/netns-run.sh" "$tests" --gtest_filter="$2" 2>&1)
  rc=$?
  echo "$out"
  [ "$rc" -eq 0 ] || { echo "tests failed ($rc)"; exit 1; }
  if echo "$out" | grep -q "SKIPPED"; then echo "tests were skipped although a display was there"; exit 1; fi
  echo "$out" | grep -q "PASSED.*$3" || { echo "the window tests did not run"; exit 1; }
  exit 0
}

# e2e_find_window TENTHS [TITLE]: WIN is the main window (or the window of
# that title) and X, Y, WIDTH and HEIGHT its geometry, as veld72_find_window
# (tools/lib/window.sh) finds them. E2E_X (an array, empty by default)
# prefixes the xdotool calls, for a display reached another way.
e2e_find_window() { veld72_find_window "$1" "${2:-$veld72_main_title}" "${E2E_X[@]}"; }

# e2e_wait_ended PID TENTHS: the process ended within TENTHS tenths of a second.
e2e_wait_ended() {
  local _
  for _ in $(seq "$2"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  ! kill -0 "$1" 2>/dev/null
}

# e2e_stop_process PID TENTHS [SIGNAL]: sends SIGNAL (INT by default) and
# waits at most TENTHS tenths of a second. Returns 1 if it still runs;
# otherwise E2E_RC is its exit status (for a child of the script).
e2e_stop_process() {
  kill -"${3:-INT}" "$1" 2>/dev/null
  e2e_reap "$1" "$2"
}

# e2e_reap PID TENTHS: waits at most TENTHS tenths of a second for a child
# of the script to end. Returns 1 if it still runs; otherwise E2E_RC is its
# exit status.
e2e_reap() {
  e2e_wait_ended "$1" "$2" || return 1
  wait "$1"; E2E_RC=$?
  e2e_forget "$1"
  return 0
}

# e2e_forget PID: a process that ended is not stopped again at exit.
e2e_forget() {
  local kept=() p
  for p in "${E2E_PIDS[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  E2E_PIDS=("${kept[@]}")
}

#------------------------------------------------------------------------------
# Clean-up, at exit, also after a failure.

e2e_on_exit() { E2E_EXIT_HOOKS+=("$1"); }

e2e_cleanup() {
  local hook pid ns pids _
  for hook in "${E2E_EXIT_HOOKS[@]}"; do "$hook"; done
  for pid in "${E2E_PIDS[@]}"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  for pid in "${E2E_PIDS[@]}"; do e2e_wait_ended "$pid" 20 || kill -9 "$pid" 2>/dev/null; done
  for ns in "${E2E_PLAIN_NS[@]}"; do
    ip netns list | grep -q "^$ns\b" || continue
    pids=$(ip netns pids "$ns" 2>/dev/null); [ -n "$pids" ] && kill $pids 2>/dev/null
    for _ in $(seq 30); do [ -z "$(ip netns pids "$ns" 2>/dev/null)" ] && break; sleep 0.1; done
    pids=$(ip netns pids "$ns" 2>/dev/null); [ -n "$pids" ] && kill -9 $pids 2>/dev/null
    ip netns del "$ns" 2>/dev/null
  done
  [ -n "$E2E_NETS" ] && veld72_net_delete "$P"
  [ -n "$E2E_XVFB_PID" ] && kill "$E2E_XVFB_PID" 2>/dev/null
  rm -rf "$TMP"
}
