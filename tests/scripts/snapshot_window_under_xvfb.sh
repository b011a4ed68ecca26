#!/usr/bin/env bash
# Runs the tests of the parameter save's progress window, which needs a
# display, under Xvfb; they are skipped in the headless test run.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init snapshot-window "$1" "$2"
TESTS=$(find "$BUILD" -type f -name veld72_ui_tests -perm -u+x | head -1)
[ -x "$TESTS" ] || { echo "test binary not found under $BUILD"; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

e2e_start_xvfb || { echo "Xvfb did not start"; exit 1; }

OUT=$(timeout 60 bash "$SRC/tests/netns-run.sh" "$TESTS" --gtest_filter='SnapshotTask.Window*' 2>&1)
RC=$?
echo "$OUT"
[ "$RC" -eq 0 ] || { echo "tests failed ($RC)"; exit 1; }
if echo "$OUT" | grep -q "SKIPPED"; then echo "tests were skipped although a display was there"; exit 1; fi
echo "$OUT" | grep -q "PASSED.*2 tests" || { echo "the window tests did not run"; exit 1; }
