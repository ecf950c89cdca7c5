# Smoke tests of real windows under Wine, sourced by run.sh (which sets
# $wine, $build, $out, DISPLAY and the helpers fail, wait_for_line, pixel).

# Starts a Windows program in the background; its exit code lands in $out/NAME.rc.
start_program() {
  local name=$1; shift
  rm -f "$out/$name.rc"
  ( "$wine" "$@" >"$out/$name.out" 2>&1 </dev/null; echo $? >"$out/$name.rc" ) &
}

# Waits for the exit code file and checks it.
expect_exit() {
  local name=$1 code=$2
  for _ in $(seq 100); do [ -s "$out/$name.rc" ] && break; sleep 0.1; done
  [ -s "$out/$name.rc" ] || fail "$name did not end"
  [ "$(cat "$out/$name.rc")" = "$code" ] || fail "$name ended with $(cat "$out/$name.rc"), not $code"
}

# The demo: a 980 x 290 window with a red block at (20, 20)-(120, 80), a blue
# one at (860, 200)-(960, 270), text at (300, 20), and a green pop-up at
# (400, 150) of the window. It logs every key and click.
smoke_demo() {
  local log="$out/demo.log" shot="$out/demo.png"
  start_program demo "$build/tests/win32_window_demo.exe" "$(winpath "$log")"
  wait_for_line "$log" '^ready' || fail "the demo window did not appear"
  local left top
  read -r _ left top < <(tr -d '\r' <"$log" | grep '^ready')
  sleep 0.3
  import -window root "$shot"

  # The picture reached the screen where the window is.
  [ "$(pixel "$shot" $((left + 25)) $((top + 25)))" = FF0000 ] || fail "demo: no red block"
  [ "$(pixel "$shot" $((left + 900)) $((top + 250)))" = 0000FF ] || fail "demo: no blue block"
  [ "$(pixel "$shot" $((left + 5)) $((top + 5)))" = C0C0C0 ] || fail "demo: no grey background"
  [ "$(pixel "$shot" $((left + 450)) $((top + 170)))" = 00C000 ] || fail "demo: the pop-up is missing"
  # Bold 17-pixel text: dark pixels in its cell, none below it.
  local dark
  dark=$(convert "$shot" -crop "271x21+$((left + 300))+$((top + 20))" -threshold 50% -format '%[fx:int(w*h*(1-mean)+0.5)]' info:)
  [ "$dark" -gt 300 ] || fail "demo: the title text is missing ($dark dark pixels)"

  # Keys: US codes, Shift and the arrows; a click on the pop-up leaves the
  # keys with the main window.
  xdotool key a key shift key Left key F1 key comma
  xdotool mousemove $((left + 450)) $((top + 170)) click 1
  xdotool key q
  # A drag that leaves the window keeps reporting to it, with negative coordinates.
  xdotool mousemove $((left + 50)) $((top + 50)) mousedown 1
  xdotool mousemove $((left - 20)) $((top - 10)) mouseup 1
  xdotool key Escape
  expect_exit demo 0

  local expected
  expected=$(printf '%s\n' "down 65" "up 65" "down 16" "up 16" "down 37" "up 37" "down 112" "up 112" \
    "down 188" "up 188" "press popup 1 50 20" "release popup 1 50 20" "down 81" "up 81" \
    "press main 1 50 50" "move -20 -10" "release main 1 -20 -10" "down 27")
  # Esc's release may or may not come before the demo has ended.
  diff <(echo "$expected") <(tr -d '\r' <"$log" | grep -v -e '^ready' -e '^up 27$') >"$out/demo.diff" ||
    { cat "$out/demo.diff"; fail "demo: events differ from the keys and clicks sent"; }
  echo "demo: picture, keys, mouse and pop-up focus as expected"

  # Alt+F4 is a close request: the window asks its form and the program ends.
  : >"$log"
  start_program demo "$build/tests/win32_window_demo.exe" "$(winpath "$log")"
  wait_for_line "$log" '^ready' || fail "the demo window did not appear again"
  sleep 0.3
  xdotool key alt+F4
  expect_exit demo 0
  grep -q '^close?' "$log" || fail "demo: Alt+F4 did not ask to close"
  echo "demo: Alt+F4 closes"
}

# The visible window of the running program that has this size: "X Y".
find_window() {
  local w=$1 h=$2 id
  for id in $(xdotool search --onlyvisible --classname 'kelvara-piano.exe' 2>/dev/null); do
    local X='' Y='' WIDTH='' HEIGHT=''
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    if [ "$WIDTH" = "$w" ] && [ "$HEIGHT" = "$h" ]; then
      echo "$X $Y"
      return 0
    fi
  done
  return 1
}

wait_for_window() {
  local w=$1 h=$2 tries=${3:-150}
  for _ in $(seq "$tries"); do
    find_window "$w" "$h" && return 0
    sleep 0.1
  done
  return 1
}

# The main window on screen against the Linux headless picture of the same
# state. Anti-aliased text may differ by a few grey levels (two rasterisers
# of one font); everything else must be equal.
expect_main_window_like() {
  local what=$1 left=$2 top=$3; shift 3
  local shot="$out/piano-$what.png" want="$out/linux-$what.png" exact near
  import -window root -crop "980x290+$left+$top" +repage "$shot"
  "$snapshot" "$want" "$@" || fail "the Linux headless picture ($what) was not made"
  exact=$(compare -metric AE "$want" "$shot" null: 2>&1 || true)
  near=$(compare -metric AE -fuzz 3% "$want" "$shot" null: 2>&1 || true)
  echo "piano $what: $exact pixels differ from the Linux picture, $near by more than 3%"
  [ "$near" = 0 ] || fail "piano $what: the window differs from the Linux headless picture"
}

# F9 saves what was played so far into the Music known folder of the prefix
# (which Wine links to the home folder when the desktop names no music
# folder: only the new file, and the folder when the piano made it, go again).
expect_take_saved() {
  local profile music folder before take made=0
  profile=$("$wine" cmd /c echo %USERPROFILE% 2>/dev/null </dev/null | tr -d '\r')
  music=$("$wine" winepath -u "$profile\\Music" 2>/dev/null </dev/null | tr -d '\r')
  folder="$music/Kelvara Piano"
  before=$(ls "$folder" 2>/dev/null || true)
  [ -d "$folder" ] || made=1
  xdotool key F9
  for _ in $(seq 50); do
    take=$(ls "$folder" 2>/dev/null | grep -vxF -e "$before" | head -n 1 || true)
    [ -n "$take" ] && break
    sleep 0.1
  done
  [ -n "$take" ] || fail "piano: F9 saved nothing into $folder"
  [ "$(head -c 4 "$folder/$take")" = MThd ] || fail "piano: $take is no MIDI file"
  rm -f "$folder/$take"
  if [ "$made" = 1 ]; then rmdir "$folder" 2>/dev/null || true; fi
  echo "piano: F9 saved \"$take\" into the Music known folder"
}

# kelvara-piano.exe from a first start: splash, main window, keys, mouse,
# options written at Esc; then Alt+F4 on a second start.
smoke_program() {
  local options="$build/options.cfg" pos left top
  rm -f "$options"
  start_program piano "$exe"
  wait_for_window 540 270 >/dev/null || fail "piano: no splash window"
  echo "piano: splash shown"
  pos=$(wait_for_window 980 290) || fail "piano: no 980 x 290 main window"
  read -r left top <<<"$pos"
  # The first picture reaches the screen a moment after the window's new size.
  sleep 0.5
  expect_main_window_like start "$left" "$top"

  # R is piano key 36; the mouse holds white key 14 (piano key 24).
  xdotool keydown r
  sleep 0.3
  expect_main_window_like key-r "$left" "$top" --keys 36
  xdotool keyup r
  xdotool mousemove $((left + 38 + 14 * 21 + 10)) $((top + 250)) mousedown 1
  sleep 0.3
  expect_main_window_like mouse "$left" "$top" --keys 24
  xdotool mouseup 1
  xdotool key F1
  sleep 0.3
  expect_main_window_like labels "$left" "$top" --labels
  expect_take_saved

  xdotool key Escape
  expect_exit piano 0
  [ ! -s "$out/piano.out" ] || { cat "$out/piano.out"; fail "piano printed something"; }
  [ -f "$options" ] || fail "piano: no options.cfg at Esc"
  grep -q '^showKeyAssignment=true' "$options" || { cat "$options"; fail "piano: F1 not kept in options.cfg"; }
  echo "piano: Esc ends it with 0 and options.cfg is written, nothing printed"

  # The second start has an input device chosen that this system lacks: no
  # input that run, and the choice kept.
  printf '<Kelvara Options>\r\nmidiDevice=-1\r\nmidiInputName=Gone Keys\r\nshowKeyAssignment=false\r\n%s\r\n%s\r\n' \
    'whiteModel=true' '</Kelvara Options>' >"$options"
  start_program piano "$exe"
  wait_for_window 980 290 >/dev/null || fail "piano: no main window on the second start"
  sleep 0.5
  xdotool key alt+F4
  expect_exit piano 0
  [ -f "$options" ] || fail "piano: no options.cfg after Alt+F4"
  grep -q '^midiInputName=Gone Keys' "$options" || { cat "$options"; fail "piano: the input device's name was lost"; }
  echo "piano: a missing input device in options.cfg: runs, Alt+F4 ends it with 0, the name kept"
}

# kelvara-piano.exe on a desktop at 200 % (Wine's DPI 192): every window
# twice the size, the main window the Linux headless picture doubled pixel
# for pixel, a click at twice a key's place holds that key; KELVARA_SCALE=1
# then keeps it at 1x. The prefix's DPI is put back afterwards.
smoke_scaled() {
  local dpi_keys=('HKCU\Control Panel\Desktop' 'HKCU\Software\Wine\Fonts' 'HKCC\Software\Fonts')
  local key pos left top shot="$out/piano-2x.png" want="$out/linux-2x.png" exact
  for key in "${dpi_keys[@]}"; do
    "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 </dev/null || true
  done
  "$wineserver" -k >/dev/null 2>&1 </dev/null || true
  "$wineserver" -p >/dev/null 2>&1 </dev/null
  start_program piano2x "$exe"
  wait_for_window 1080 540 >/dev/null || fail "piano 2x: no 1080 x 540 splash window"
  pos=$(wait_for_window 1960 580) || fail "piano 2x: no 1960 x 580 main window"
  read -r left top <<<"$pos"
  echo "piano 2x: splash 1080 x 540, main window 1960 x 580 at $left,$top"
  # White key 14 (piano key 24), clicked and held at twice its place.
  xdotool mousemove $((left + 2 * (38 + 14 * 21 + 10))) $((top + 2 * 250)) mousedown 1
  sleep 0.5
  import -window root -crop "1960x580+$left+$top" +repage "$shot"
  xdotool mouseup 1
  "$snapshot" "$out/linux-1x-mouse.png" --keys 24 || fail "the Linux headless picture (2x) was not made"
  convert "$out/linux-1x-mouse.png" -sample 200% "$want"
  exact=$(compare -metric AE -fuzz 3% "$want" "$shot" null: 2>&1 || true)
  echo "piano 2x: $exact pixels differ by more than 3% from the Linux picture doubled"
  [ "$exact" = 0 ] || fail "piano 2x: the window is not the Linux headless picture doubled"
  xdotool key Escape
  expect_exit piano2x 0

  KELVARA_SCALE=1 start_program piano1x "$exe"
  wait_for_window 980 290 >/dev/null || fail "piano with KELVARA_SCALE=1: no 980 x 290 main window"
  sleep 0.3
  xdotool key Escape
  expect_exit piano1x 0
  echo "piano: KELVARA_SCALE=1 keeps it at 980 x 290 on the 200 % desktop"

  for key in "${dpi_keys[@]}"; do
    "$wine" reg delete "$key" /v LogPixels /f >/dev/null 2>&1 </dev/null || true
  done
  "$wineserver" -k >/dev/null 2>&1 </dev/null || true
  "$wineserver" -p >/dev/null 2>&1 </dev/null
}
