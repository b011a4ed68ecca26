#!/usr/bin/env bash
# Starts VELD72 together with a virtual unit and stops the unit when the app
# quits (also on Ctrl-C). It runs in one of two ways and says which:
#
#  - private network namespaces, when it may use root (or sudo): the app and
#    the unit each in a namespace of their own joined by a virtual cable, so
#    that the discovery broadcast never leaves the machine; "Connect" finds
#    the unit at 10.72.0.2;
#  - loopback, for any other user: the unit listens on 127.0.0.1 only, with
#    its command port 19001, and the app starts with --unit 127.0.0.1:19001,
#    so the unit waits in slot 1 without any discovery broadcast.
#
#   run-with-unit.sh BUILD_DIR [unit options...]
#
# The unit options (see veld72-unit --help) go to the virtual unit, for
# example --name "Hall" or --silent. Needs a display.
#
# VELD72_TRYOUT=namespaces or loopback chooses the way instead of finding it
# out; VELD72_APP and VELD72_UNIT name the two programs when they are not in
# BUILD_DIR.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
shift || true

LOOPBACK_HOST=127.0.0.1
LOOPBACK_COMMAND_PORT=19001
LOOPBACK_DISCOVERY_PORT=12811

fail() { echo "run-with-unit: $*" >&2; exit 1; }

APP="${VELD72_APP:-$(find "$BUILD" -type f -name VELD72 -perm -u+x -path '*VELD72_artefacts*' 2>/dev/null | head -1)}"
UNIT="${VELD72_UNIT:-$BUILD/tools/unit/veld72-unit}"
[ -n "$APP" ] && [ -x "$APP" ] || fail "the app is not built under $BUILD (run tools/build.sh)"
[ -x "$UNIT" ] || fail "the virtual unit is not built under $BUILD (run tools/build.sh)"

if [ -z "${DISPLAY:-}" ]; then
  fail "VELD72 needs a display: DISPLAY is not set (run it in a desktop session, or under Xvfb)."
fi

have_terminal() { { : </dev/tty; } 2>/dev/null; }

# Sets MODE and WHY.
choose_mode() {
  case "${VELD72_TRYOUT:-}" in
    namespaces|loopback) MODE="$VELD72_TRYOUT"; WHY="VELD72_TRYOUT=$VELD72_TRYOUT"; return ;;
    ""|auto) ;;
    *) fail "VELD72_TRYOUT is \"$VELD72_TRYOUT\"; use namespaces, loopback or leave it unset." ;;
  esac

  if [ "$(id -u)" -eq 0 ]; then
    if unshare -n true 2>/dev/null; then MODE=namespaces; WHY="running as root"
    else MODE=loopback; WHY="network namespaces cannot be made here, even as root"; fi
  elif ! command -v sudo >/dev/null 2>&1; then
    MODE=loopback; WHY="not root, and sudo is not installed"
  elif sudo -n true 2>/dev/null; then
    MODE=namespaces; WHY="through sudo"
  elif have_terminal; then
    echo "run-with-unit: the private network namespaces need root; sudo may ask for your password."
    echo "run-with-unit: (to run without root instead, start with VELD72_TRYOUT=loopback)"
    if sudo -v; then MODE=namespaces; WHY="through sudo"
    else MODE=loopback; WHY="sudo did not allow it"; fi
  else
    MODE=loopback; WHY="sudo would ask for a password and there is no terminal to ask in"
  fi
}

MODE=""; WHY=""
choose_mode

new_log() { LOG=$(mktemp "${TMPDIR:-/tmp}/veld72-unit-XXXXXX.log") || fail "cannot create the unit's log file in ${TMPDIR:-/tmp}"; }

wait_until_ready() {   # wait_until_ready PID: the unit's log says "ready" while it runs
  for _ in $(seq 50); do
    grep -q ready "$LOG" 2>/dev/null && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  grep -q ready "$LOG"
}

run_app() {   # run_app COMMAND...: runs the app in the foreground; exits with its status
  local status
  set +e
  "$@"
  status=$?
  set -e
  exit "$status"
}

#------------------------------------------------------------------------------
if [ "$MODE" = loopback ]; then
  echo "Try-out mode: loopback, without root ($WHY)."

  # Another program on one of the unit's ports would hear its datagrams or
  # take them away: say so rather than start a unit that is not reachable.
  if command -v ss >/dev/null 2>&1; then
    for port in "$LOOPBACK_DISCOVERY_PORT" "$LOOPBACK_COMMAND_PORT"; do
      HOLDER=$(ss -Hnlu "sport = :$port" 2>/dev/null | awk -v h="$LOOPBACK_HOST" '$4 ~ "^(" h "|0\\.0\\.0\\.0|\\*|\\[::\\]|\\[::ffff:" h "\\]):"' | head -1)
      [ -z "$HOLDER" ] || fail "UDP port $port on $LOOPBACK_HOST is held by another program ($(awk '{print $4}' <<<"$HOLDER")), so the virtual unit cannot use it. Stop that program (ss -ulnp shows which one) and start again."
    done
  fi

  UNIT_PID=""
  cleanup() {
    trap - EXIT INT TERM HUP
    [ -n "$UNIT_PID" ] || return 0
    kill -TERM "$UNIT_PID" 2>/dev/null || return 0
    for _ in $(seq 20); do kill -0 "$UNIT_PID" 2>/dev/null || return 0; sleep 0.1; done
    kill -KILL "$UNIT_PID" 2>/dev/null || true
  }
  trap cleanup EXIT
  trap 'exit 130' INT TERM
  trap 'exit 129' HUP

  new_log
  # The try-out's own options come last, so that they hold whatever else is given.
  "$UNIT" --verbose "$@" --bind "$LOOPBACK_HOST" --command-port "$LOOPBACK_COMMAND_PORT" \
          --discovery-port "$LOOPBACK_DISCOVERY_PORT" >"$LOG" 2>&1 &
  UNIT_PID=$!
  if ! wait_until_ready "$UNIT_PID"; then
    cat "$LOG" >&2
    grep -q "cannot bind" "$LOG" \
      && fail "the virtual unit cannot use its ports on $LOOPBACK_HOST ($LOOPBACK_DISCOVERY_PORT, $LOOPBACK_COMMAND_PORT): another program holds one of them. Stop it and start again."
    fail "the virtual unit did not start"
  fi

  echo "VELD72 is starting with a virtual unit on this computer's loopback at $LOOPBACK_HOST:$LOOPBACK_COMMAND_PORT, in slot 1 (its log: $LOG)."
  echo "Click the address button $LOOPBACK_HOST:$LOOPBACK_COMMAND_PORT to select the virtual unit."
  run_app "$APP" --unit "$LOOPBACK_HOST:$LOOPBACK_COMMAND_PORT"
fi

#------------------------------------------------------------------------------
echo "Try-out mode: private network namespaces ($WHY)."

if [ "$(id -u)" -eq 0 ]; then
  VELD72_SUDO=""
  AS_USER=()
elif command -v sudo >/dev/null 2>&1; then
  VELD72_SUDO="sudo"
  # The app and the unit run as you; only the namespaces need root.
  AS_USER=(setpriv "--reuid=$(id -u)" "--regid=$(id -g)" --init-groups)
else
  fail "creating the private network namespaces needs root: run this as root, or install sudo (or use VELD72_TRYOUT=loopback)."
fi
command -v ip >/dev/null 2>&1 || fail "the ip command (Debian package iproute2) is missing."

PREFIX="${VELD72_NETNS_PREFIX:-veld72-$$}"
XAUTH="${XAUTHORITY:-$HOME/.Xauthority}"

# shellcheck source=unit/netns.sh
. "$ROOT/tools/unit/netns.sh"

cleanup() {
  trap - EXIT INT TERM HUP
  veld72_net_delete "$PREFIX"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
trap 'exit 129' HUP

veld72_net_create "$PREFIX" || fail "could not create the network namespace $PREFIX-app (is this a container without CAP_SYS_ADMIN? VELD72_TRYOUT=loopback runs without namespaces)"
veld72_net_add_unit "$PREFIX" 1 || fail "could not create the virtual unit's network namespace"

inside() {   # inside NAMESPACE COMMAND...: runs as you, in that namespace, with your display
  local ns="$1"; shift
  $VELD72_SUDO ip netns exec "$ns" "${AS_USER[@]}" env HOME="$HOME" DISPLAY="$DISPLAY" XAUTHORITY="$XAUTH" "$@"
}

if command -v xdpyinfo >/dev/null 2>&1 && ! inside "$PREFIX-app" xdpyinfo >/dev/null 2>&1; then
  fail "the display $DISPLAY cannot be reached from the private network namespace; a display over TCP (ssh -X) is not reachable there, use a local display or Xvfb (or VELD72_TRYOUT=loopback)."
fi

new_log
inside "$PREFIX-u1" "$UNIT" --verbose "$@" >"$LOG" 2>&1 &
for _ in $(seq 50); do grep -q ready "$LOG" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$LOG" || { cat "$LOG" >&2; fail "the virtual unit did not start"; }

echo "VELD72 is starting with a virtual unit at 10.72.0.2 (its log: $LOG)."
echo "Click \"Connect\", then the address button 10.72.0.2 to select it."
run_app inside "$PREFIX-app" "$APP"
