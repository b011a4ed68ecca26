#!/usr/bin/env bash
# Runs the export test that builds the columns question, an alert window that
# needs a display, under Xvfb; it is skipped in the headless test run.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init export-question "$1" "$2"
e2e_window_tests veld72_ui_tests 'MeasurementExport.Window*' "1 test"
