#!/usr/bin/env bash
# Runs the undo test that chooses from a real popup list, which needs a
# display, under Xvfb; it is skipped in the headless test run.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init undo-popup "$1" "$2"
TESTS=$(find "$BUILD" -type f -name veld72_app_tests -perm -u+x | head -1)
[ -x "$TESTS" ] || { echo "test binary not found under $BUILD"; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

e2e_start_xvfb || { echo "Xvfb did not start"; exit 1; }

OUT=$(timeout 60 bash "$SRC/tests/netns-run.sh" "$TESTS" --gtest_filter='Undo.Window*' 2>&1)
RC=$?
echo "$OUT"
[ "$RC" -eq 0 ] || { echo "tests failed ($RC)"; exit 1; }
if echo "$OUT" | grep -q "SKIPPED"; then echo "tests were skipped although a display was there"; exit 1; fi
echo "$OUT" | grep -q "PASSED.*1 test" || { echo "the window tests did not run"; exit 1; }
