#!/usr/bin/env bash
# Installs, builds and runs every test: the suite, the Debian package built
# and checked (tools/package.sh --check), the Windows build with its
# installer and zip checked under Wine (tools/windows-test.sh), the suite again under
# AddressSanitizer (UndefinedBehaviorSanitizer on our own code) and under ThreadSanitizer,
# and each fuzz target for a bounded time.
#   VELD72_FUZZ_SECONDS   seconds per fuzz target (default 30)
#   VELD72_QUICK=1        the plain suite, the package and the Windows build only
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELD72_BUILD_DIR:-$ROOT/build}"
status=0
# Runs one part and says how long it took; a part that fails fails the run.
part() {
  local name="$1" start=$SECONDS
  shift
  "$@" || status=1
  echo "test: $name took $((SECONDS - start)) s"
}

part build bash "$ROOT/tools/build.sh"
if [ "$status" -ne 0 ]; then echo "the build failed"; exit 1; fi
# Two at a time: each test has a network namespace, a home folder and a
# display number of its own, so none shares a port or a file with another.
part suite bash -c "cd '$BUILD' && ctest --output-on-failure --timeout 600 -j2"
part package bash "$ROOT/tools/package.sh" --check
part windows bash "$ROOT/tools/windows-test.sh"

if [ "${VELD72_QUICK:-0}" != "1" ]; then
  part address-sanitizer bash "$ROOT/tools/sanitize.sh" address
  part thread-sanitizer bash "$ROOT/tools/sanitize.sh" thread
  part fuzz bash "$ROOT/tools/fuzz.sh" "${VELD72_FUZZ_SECONDS:-30}" 1
fi

if [ "$status" -eq 0 ]; then echo "all test runs passed"; else echo "some test runs failed"; fi
exit $status
