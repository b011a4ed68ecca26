#!/usr/bin/env bash
# Starts the real application under Xvfb, checks the window's title and size,
# asks it to quit and requires a clean exit within a bounded time.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init apptest "$1" "${2:-}"
APP=$(e2e_app_binary)
e2e_need "$APP"

export HOME="$TMP"
e2e_start_xvfb

# A private network namespace keeps the app's ports its own when we can have one.
RUN=()
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
"${RUN[@]}" "$APP" &
APP_PID=$!
E2E_PIDS+=("$APP_PID")

e2e_find_window 100 || { echo "window did not appear"; exit 1; }

TITLE=$(xdotool getwindowname "$WIN")
[ "$TITLE" = " Polar Garnet acoustic phase calibration software" ] || { echo "wrong title: '$TITLE'"; exit 1; }
# The content is 1024 x 720; the framework's own title bar and border add to it.
echo "window $WIDTH x $HEIGHT"
[ "$WIDTH" -ge 1024 ] && [ "$WIDTH" -le 1040 ] || { echo "unexpected width $WIDTH"; exit 1; }
[ "$HEIGHT" -ge 720 ] && [ "$HEIGHT" -le 760 ] || { echo "unexpected height $HEIGHT"; exit 1; }
[ -d "$HOME/Music" ] || { echo "the Music folder was not created"; exit 1; }

e2e_stop_process "$APP_PID" 50 || { echo "app did not quit within 5 s"; exit 1; }
[ "$E2E_RC" -eq 0 ] || { echo "app exited with $E2E_RC"; exit 1; }
echo "app started and quit cleanly"
