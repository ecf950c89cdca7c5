# Sourced by the package and clean-install checks: the started program's main
# window and its end on Esc, as a user would see them. The caller defines
# fail() and has DISPLAY set.

# wait_for_main_window PID ERRFILE: sets `window` to the program's 980 x 290
# window once it is viewable and has the focus (the splash has gone). The
# limit is wide: on a busy machine the start alone can take seconds.
wait_for_main_window() {
  local piano=$1 err=$2 w size
  window=""
  for _ in $(seq 600); do
    for w in $(xdotool search --onlyvisible --pid "$piano" 2>/dev/null || true); do
      size=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
      if [ "$size" = "980x290" ]; then window=$w; fi
    done
    if [ -n "$window" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; then break; fi
    kill -0 "$piano" 2>/dev/null || fail "the program ended before its window showed: $(cat "$err")"
    sleep 0.05
  done
  [ -n "$window" ] || fail "no 980 x 290 window of the program"
  [ "$(xdotool getwindowfocus)" = "$window" ] || fail "the main window never got the focus"
}

# end_with_escape PID ERRFILE: presses Esc and checks that the program ends
# with 0.
end_with_escape() {
  local piano=$1 err=$2 status=""
  sleep 0.3
  xdotool key Escape
  for _ in $(seq 160); do
    if ! kill -0 "$piano" 2>/dev/null; then
      set +e
      wait "$piano"
      status=$?
      set -e
      break
    fi
    sleep 0.05
  done
  [ -n "$status" ] || fail "the program did not end on Esc"
  [ "$status" = 0 ] || fail "the program ended with $status: $(cat "$err")"
}
