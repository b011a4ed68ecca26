#!/usr/bin/env bash
# Installs, builds and runs every test: the suite, the Debian package built
# and checked (tools/package.sh --check), the Windows build with its
# installer and zip checked under Wine (tools/windows-test.sh), the suite again under
# AddressSanitizer (UndefinedBehaviorSanitizer on our own code) and under ThreadSanitizer,
# and each fuzz target for a bounded time.
#   VELD72_FUZZ_SECONDS   seconds per fuzz target (default 30)
#   VELD72_QUICK=1        the plain suite, the package and the Windows build only
#
# Most tests wait on the unit's clock and leave the processor idle, so the
# builds after the first (Windows, AddressSanitizer, ThreadSanitizer, fuzz)
# run one after another in the background at the lowest priority while the
# tests run in the foreground; each test part waits for the build it needs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELD72_BUILD_DIR:-$ROOT/build}"
QUICK="${VELD72_QUICK:-0}"
status=0
TOTAL_START=$SECONDS

# Runs one part and says how long it took; a part that fails fails the run.
part() {
  local name="$1" start=$SECONDS
  shift
  "$@" || status=1
  echo "test: $name took $((SECONDS - start)) s"
}

part build bash "$ROOT/tools/build.sh"
if [ "$status" -ne 0 ]; then echo "the build failed"; exit 1; fi

STAGES=$(mktemp -d /tmp/veld72-builds-XXXXXX)
BUILDER=""
stop_builder() {
  [ -n "$BUILDER" ] && kill -- -"$BUILDER" 2>/dev/null || true
  rm -rf "$STAGES"
}
trap stop_builder EXIT

# One background build: its output in its log, then its exit code and time.
stage() {
  local name="$1" start=$SECONDS rc=0
  shift
  "$@" >"$STAGES/$name.log" 2>&1 || rc=$?
  echo "$((SECONDS - start))" >"$STAGES/$name.took"
  echo "$rc" >"$STAGES/$name.rc"
}

builds() {
  stage windows bash "$ROOT/tools/windows.sh" --package
  if [ "$QUICK" != "1" ]; then
    stage address-sanitizer bash "$ROOT/tools/sanitize.sh" address build
    stage thread-sanitizer bash "$ROOT/tools/sanitize.sh" thread build
    stage fuzz env VELD72_FUZZ_STEP=build bash "$ROOT/tools/fuzz.sh"
  fi
}
# In a process group of its own, so that it can be stopped whole.
set -m
nice -n 19 bash -c "$(declare -f stage builds); STAGES='$STAGES' ROOT='$ROOT' QUICK='$QUICK' builds" &
BUILDER=$!
set +m

# Waits for a background build (at most 90 minutes), shows its output and
# says how long it took; false if it failed.
await() {
  local name="$1" waited=0
  while [ ! -f "$STAGES/$name.rc" ] && [ "$waited" -lt 5400 ]; do
    if ! kill -0 "$BUILDER" 2>/dev/null && [ ! -f "$STAGES/$name.rc" ]; then break; fi
    sleep 2
    waited=$((waited + 2))
  done
  cat "$STAGES/$name.log" 2>/dev/null || true
  if [ ! -f "$STAGES/$name.rc" ]; then echo "test: the $name build did not finish"; return 1; fi
  echo "test: the $name build took $(cat "$STAGES/$name.took") s (in the background), waited $waited s for it"
  [ "$(cat "$STAGES/$name.rc")" = 0 ]
}

# Two at a time: each test has a network namespace, a home folder and a
# display number of its own, so none shares a port or a file with another.
part suite bash -c "cd '$BUILD' && ctest --output-on-failure --timeout 600 -j2"
part package bash "$ROOT/tools/package.sh" --check
part windows bash -c "$(declare -f await); STAGES='$STAGES' BUILDER='$BUILDER'; \
  await windows && VELD72_WINDOWS_BUILT=1 bash '$ROOT/tools/windows-test.sh'"

if [ "$QUICK" != "1" ]; then
  part address-sanitizer bash -c "$(declare -f await); STAGES='$STAGES' BUILDER='$BUILDER'; \
    await address-sanitizer && bash '$ROOT/tools/sanitize.sh' address run"
  part thread-sanitizer bash -c "$(declare -f await); STAGES='$STAGES' BUILDER='$BUILDER'; \
    await thread-sanitizer && bash '$ROOT/tools/sanitize.sh' thread run"
  part fuzz bash -c "$(declare -f await); STAGES='$STAGES' BUILDER='$BUILDER'; \
    await fuzz && VELD72_FUZZ_STEP=run bash '$ROOT/tools/fuzz.sh' '${VELD72_FUZZ_SECONDS:-30}' 1"
fi

echo "test: total $((SECONDS - TOTAL_START)) s"
if [ "$status" -eq 0 ]; then echo "all test runs passed"; else echo "some test runs failed"; fi
exit $status
