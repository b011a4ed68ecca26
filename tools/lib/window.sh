# Finding the app's window on an X display, for the scripts that drive it
# with xdotool. Sourced; needs xdotool.

# The main window's title (xdotool matches it anywhere in the name).
veld72_main_title="Polar Garnet acoustic phase calibration software"

# veld72_find_window TENTHS TITLE [COMMAND...]: WIN is the mapped window of
# that title, waited for at most TENTHS tenths of a second, and X, Y, WIDTH
# and HEIGHT are its geometry. A window counts once the same one is found on
# two polls in a row and its geometry can be read: the framework may make a
# window and replace it while the app starts, slowly under sanitizers.
# COMMAND (none by default) prefixes the xdotool calls, for a display reached
# another way. Returns 1 when no window settled in time.
veld72_find_window() {
  local tenths="$1" title="$2" found last="" geometry _
  shift 2
  WIN=""
  for _ in $(seq "$tenths"); do
    found=$("$@" xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1 || true)
    if [ -n "$found" ] && geometry=$("$@" xdotool getwindowgeometry --shell "$found" 2>/dev/null); then
      if [ "$found" = "$last" ]; then
        eval "$(grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$' <<<"$geometry")"
        if [ -n "${WIDTH:-}" ] && [ -n "${HEIGHT:-}" ]; then WIN="$found"; return 0; fi
      fi
      last="$found"
    else
      last=""
    fi
    sleep 0.1
  done
  return 1
}
