#!/usr/bin/env bash
# Installs, builds and starts VELD72 together with the virtual unit.
# Options after it go to the virtual unit (for example --name Hall, --silent).
#
# Installing packages needs root (or sudo) only when some are missing. When
# the build folder is not yours to write (built by another user), it says so
# and starts what is built there, if anything is.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VELD72_BUILD_DIR:-$ROOT/build}"

writable_build() {
  if [ -e "$BUILD" ]; then
    [ -d "$BUILD" ] && [ -w "$BUILD" ] && { [ ! -e "$BUILD/CMakeCache.txt" ] || [ -w "$BUILD/CMakeCache.txt" ]; }
  else
    [ -w "$(dirname "$BUILD")" ]
  fi
}

built() {
  [ -x "$BUILD/tools/unit/veld72-unit" ] &&
    [ -n "$(find "$BUILD" -type f -name VELD72 -perm -u+x -path '*VELD72_artefacts*' 2>/dev/null | head -1)" ]
}

if writable_build; then
  bash "$ROOT/tools/build.sh"
else
  echo "start: cannot build: the build folder $BUILD is not writable by you (user $(id -un 2>/dev/null || id -u)); it was built by its owner." >&2
  echo "start: to build as yourself, use a folder of your own: VELD72_BUILD_DIR=\$HOME/veld72-build bash tools/start.sh" >&2
  built || { echo "start: and nothing is built there yet, so there is nothing to start." >&2; exit 1; }
  echo "start: starting what is already built there (it may be older than the sources)." >&2
fi

exec bash "$ROOT/tools/run-with-unit.sh" "$BUILD" "$@"
