#!/usr/bin/env bash
# The file menu's shortcuts in the real window, under Xvfb: Ctrl+S saves a
# parameter file and Ctrl+Shift+S a curve file through their choosers;
# Ctrl+O loads the parameter file and Ctrl+Shift+O the curve file; Ctrl+E
# exports (here: nothing measured). While
# a unit name is being edited, Ctrl+S is the text field's and opens nothing.
. "$(dirname "${BASH_SOURCE[0]}")/lib/e2e.sh"
e2e_init file-keys "$1" "${2:-}"
APP=$(e2e_app_binary)
e2e_need "$APP"
command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 1; }

export HOME="$TMP"
e2e_start_xvfb || { echo "Xvfb did not start"; exit 1; }

# A private network namespace keeps the app's ports its own when we can have one.
RUN=()
if unshare -n true 2>/dev/null; then RUN=(unshare -n); fi
"${RUN[@]}" "$APP" >"$TMP/app.log" 2>&1 &
APP_PID=$!
E2E_PIDS+=("$APP_PID")

e2e_find_window 100 || { echo "window did not appear"; cat "$TMP/app.log"; exit 1; }
MAIN="$WIN"
LEFT=$(( (WIDTH - 1024) / 2 )); TOP=$(( HEIGHT - 720 - LEFT ))
MUSIC="$HOME/Music"

# Keys go in as a keyboard's would (XTEST), to the window under the pointer:
# a window of its own has the keyboard where no window manager runs.
over_main() { xdotool mousemove --window "$MAIN" $(( LEFT + 520 )) $(( TOP + 700 )); sleep 0.2; }
press() { over_main; xdotool key "$1"; sleep 0.3; }

# A window of that name other than the main one, waited for TENTHS at most.
dialog() {   # dialog NAME TENTHS
  local _ w
  for _ in $(seq "$2"); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$w" != "$MAIN" ] && { DIALOG="$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
gone() {   # gone NAME: no such window within 3 s
  local _
  for _ in $(seq 30); do dialog "$1" 1 || return 0; done
  return 1
}
type_into() {   # type_into TEXT: into the chooser's file name box, then Return
  eval "$(xdotool getwindowgeometry --shell --prefix D_ "$DIALOG")"
  xdotool mousemove --window "$DIALOG" $(( D_WIDTH / 2 )) $(( D_HEIGHT - 62 )) click 1
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 30 "$1"
  sleep 0.2
  xdotool key Return
  sleep 0.5
}
dialog_key() {   # dialog_key KEY: to the open dialog
  xdotool mousemove --window "$DIALOG" 20 20; sleep 0.2; xdotool key "$1"; sleep 0.3
}
wait_file() {   # wait_file PATH: it exists within 10 s
  local _
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}
dismiss_others() {   # any window but the main one (a "saved" message): Return
  local w
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null); do
    [ "$w" = "$MAIN" ] && continue
    xdotool getwindowname "$w" 2>/dev/null | grep -q . || continue
    DIALOG="$w"; dialog_key Return
  done
}
dismiss_failure() {   # the load-failed alert, if one came: returns 0 when it did
  if dialog "Failed to open file..." 20; then dialog_key Return; return 0; fi
  return 1
}

# Ctrl+S: the parameter file's chooser; the name typed gets ".parameter".
press ctrl+s
if dialog "Open From" 50; then
  type_into keys
  wait_file "$MUSIC/keys.parameter" && ok "Ctrl+S saved keys.parameter" || fail "Ctrl+S wrote no parameter file"
else
  fail "Ctrl+S opened no chooser"
fi
sleep 1
dismiss_others

# Ctrl+Shift+S: the curve file's chooser.
press ctrl+shift+s
if dialog "Open From" 50; then
  type_into keys
  wait_file "$MUSIC/keys.curve" && ok "Ctrl+Shift+S saved keys.curve" || fail "Ctrl+Shift+S wrote no curve file"
else
  fail "Ctrl+Shift+S opened no chooser"
fi
sleep 1
dismiss_others

# Ctrl+O opens the parameter file's chooser and Ctrl+Shift+O the curve
# file's; each loads the file just saved without a failure.
load_with() {   # load_with KEYS FILE: 0 when the file was taken and loaded without a failure alert
  press "$1"
  dialog "Open From" 50 || { fail "$1 opened no chooser"; return 2; }
  local chooser="$DIALOG"
  type_into "$2"
  if xdotool getwindowname "$chooser" >/dev/null 2>&1 && xdotool search --onlyvisible --name "^Open From\$" 2>/dev/null | grep -qx "$chooser"; then
    DIALOG="$chooser"; dialog_key Escape
    return 1
  fi
  local failed=1
  dismiss_failure && failed=0
  sleep 0.5; dismiss_others
  [ "$failed" -eq 1 ]
}
load_with ctrl+o keys.parameter && ok "Ctrl+O loads a parameter file" || fail "Ctrl+O did not load keys.parameter"
load_with ctrl+shift+o keys.curve && ok "Ctrl+Shift+O loads a curve file" || fail "Ctrl+Shift+O did not load keys.curve"

# Ctrl+E: with nothing measured, the export says so.
press ctrl+e
if dialog "Export Measurements" 50; then
  ok "Ctrl+E exports"
  dialog_key Return
else
  fail "Ctrl+E did nothing"
fi

# Editing the name of slot 1 (label at 351, 10 in the top bar at 1, 1): the
# keys are the text field's.
xdotool mousemove --window "$MAIN" $(( LEFT + 1 + 351 + 50 )) $(( TOP + 1 + 20 )) click 1
sleep 0.5
press ctrl+s
gone "Open From" && ok "Ctrl+S in a text field opens nothing" || { fail "Ctrl+S in a text field opened the chooser"; dialog_key Escape; }
xdotool key Escape; sleep 0.3
press ctrl+s
if dialog "Open From" 50; then
  ok "Ctrl+S after editing opens the chooser again"
  dialog_key Escape
else
  fail "Ctrl+S after editing opened nothing"
fi

e2e_stop_process "$APP_PID" 50 || fail "app did not quit within 5 s"
[ "$FAILED" -eq 0 ] || { echo "--- app log"; cat "$TMP/app.log"; }
e2e_finish
