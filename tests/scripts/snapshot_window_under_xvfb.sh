#!/usr/bin/env bash
# Runs the tests of the parameter save's progress window, which needs a
# display, under Xvfb; they are skipped in the headless test run.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init snapshot-window "$1" "$2"
e2e_window_tests veld72_ui_tests 'SnapshotTask.Window*' "2 tests"
