#!/usr/bin/env bash
# Runs the undo test that chooses from a real popup list, which needs a
# display, under Xvfb; it is skipped in the headless test run.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init undo-popup "$1" "$2"
e2e_window_tests veld72_app_tests 'Undo.Window*' "1 test"
