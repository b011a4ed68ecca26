#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time over its seed
# corpus and its fixed regression inputs, as many targets at once as there
# are cores.
#   tools/fuzz.sh [seconds-per-target] [seed]      default 60 seconds, a random seed
#   VELD72_FUZZ_STEP=build   only builds; =run only runs what an earlier build made
# The test command runs it with a fixed seed, so that its short run retraces a
# prefix of what a longer run with that seed has already explored; the long
# runs take random seeds to find new inputs.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_PER_TARGET="${1:-60}"
SEED="${2:-0}"
BUILD="${VELD72_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"

STEP="${VELD72_FUZZ_STEP:-all}"
if [ "$STEP" != run ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELD72_FUZZ=ON >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
fi
[ "$STEP" = build ] && exit 0

WORK=$(mktemp -d /tmp/veld72-fuzz-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# A private network namespace: a fuzzed datagram handler never reaches the network.
RUN=(env)
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
mkdir -p "$ROOT/fuzz/regressions"

# One target: its log in $WORK, its findings copied to fuzz/findings.
run_one() {
  local fuzzer="$1" name corpus seeds
  name=$(basename "$fuzzer")
  corpus="$WORK/$name"
  mkdir -p "$corpus" "$WORK/$name.run"
  seeds="$ROOT/fuzz/corpus/$name"
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/ 2>/dev/null || true
  if (cd "$WORK/$name.run" && "${RUN[@]}" "$fuzzer" -max_total_time="$SECONDS_PER_TARGET" -seed="$SEED" -timeout=10 -rss_limit_mb=4096 \
        "$corpus" "$ROOT/fuzz/regressions") > "$WORK/$name.log" 2>&1; then
    touch "$WORK/$name.passed"
  else
    mkdir -p "$ROOT/fuzz/findings"
    cp "$WORK/$name.run"/crash-* "$WORK/$name.run"/timeout-* "$WORK/$name.run"/leak-* "$ROOT/fuzz/findings/" 2>/dev/null || true
  fi
}

# A target runs on one core: as many run side by side as there are cores.
fuzzers=()
for fuzzer in "$BUILD"/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
cores=$(nproc)
for ((i = 0; i < ${#fuzzers[@]}; i += cores)); do
  for fuzzer in "${fuzzers[@]:i:cores}"; do
    echo "fuzz: $(basename "$fuzzer") for ${SECONDS_PER_TARGET}s"
    run_one "$fuzzer" &
  done
  wait
done

status=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  if [ -e "$WORK/$name.passed" ]; then
    echo "fuzz: $name: $(grep -E "Done [0-9]+ runs" "$WORK/$name.log" | tail -1)"
  else
    echo "fuzz: $name FAILED"; tail -40 "$WORK/$name.log"; status=1
  fi
done
exit $status
