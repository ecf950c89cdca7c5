# The built-in synthesiser of the Windows download, heard: sourced by
# tests/win32/run.sh after the zip check (which leaves the unzipped program
# in $out/unzipped), with $wine, $wineserver, $out and the helpers fail,
# start_program, expect_exit and wait_for_window.
#
# A PulseAudio server of the test's own (a null sink at 48 kHz, float, as
# the default) takes Wine's sound; the prefix's line that silences Wine's
# audio is lifted for this run and put back after it. The unzipped program
# starts with no options.cfg, so its built-in synthesiser is the device of a
# first run; R, pressed five times, plays middle C, which must come out of
# the sink's monitor each time, at middle C's pitch, the quickest within
# 100 ms of the key; Esc then ends the program with 0.
#
# The key press is placed in the recording by the recording's own length at
# that moment (parec writes every few milliseconds), so the figure includes
# the monitor's few milliseconds and is, if anything, too long.

synth_limit_ms=100

# The frame where the left channel first passes 0.01, and four times the
# loudest of the 10 ms before frame from (a note still dying away), at or
# after frame from (bytes of 48 kHz float stereo in file); and the pitch of
# the 4096 frames 50 ms after it by autocorrelation over whole lags of 240
# to 291 Hz (half a semitone is 3 to 4 Hz there, a lag's step under 1.5 Hz).
synth_onset_and_pitch() {
  local file=$1 from=$2
  od -An -v -tf4 -w8 -j $(((from - 480) * 8)) -N $((48480 * 8)) "$file" | awk -v from="$from" '
    { left[n++] = $1 }
    END {
      floor = 0.01
      for (i = 0; i < 480 && i < n; i++) if (4 * left[i] > floor || -4 * left[i] > floor) floor = 4 * (left[i] < 0 ? -left[i] : left[i])
      onset = -1
      for (i = 480; i < n; i++) if (left[i] > floor || left[i] < -floor) { onset = i; break }
      if (onset < 0) { print "none 0"; exit }
      start = onset + 2400; best = 0; lag = 0
      for (l = 165; l <= 200; l++) {
        s = 0; e1 = 0; e2 = 0
        for (i = start; i < start + 4096 && i + l < n; i++) {
          s += left[i] * left[i + l]; e1 += left[i] * left[i]; e2 += left[i + l] * left[i + l]
        }
        c = (e1 > 0 && e2 > 0) ? s / sqrt(e1 * e2) : 0
        if (c > best) { best = c; lag = l }
      }
      printf "%d %.1f\n", from + onset - 480, (lag > 0 ? 48000 / lag : 0)
    }'
}

check_windows_synth() {
  local dir="$out/unzipped" folder exe pulse="$out/pulse" recording="$out/synth.raw"
  folder=$(cd "$dir" && ls -d kelvara-piano-*-win64)
  exe="$dir/$folder/kelvara-piano.exe"
  [ -f "$dir/$folder/SoundFont/TimGM6mb.sf2" ] || fail "synth: no SoundFont in the unzipped program"

  rm -rf "$pulse"
  mkdir -p "$pulse/runtime" "$pulse/home"
  chmod 700 "$pulse/runtime"
  local pulse_env=(XDG_RUNTIME_DIR="$pulse/runtime" HOME="$pulse/home" PULSE_SERVER="unix:$pulse/socket")
  env "${pulse_env[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$pulse/socket" \
    -L "module-null-sink sink_name=synth rate=48000 format=float32le channels=2" \
    -L "module-always-sink" >"$pulse/server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do env "${pulse_env[@]}" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  env "${pulse_env[@]}" pactl set-default-sink synth || fail "synth: the test's PulseAudio server did not start"

  # Wine's audio for this run (its sound library reads the line when the
  # program opens its first device).
  "$wine" reg delete 'HKCU\Software\Wine\Drivers' /v Audio /f >/dev/null 2>&1 </dev/null || true
  rm -f "$dir/$folder/options.cfg"
  env "${pulse_env[@]}" parec -d synth.monitor --raw --format=float32le --channels=2 --rate=48000 \
    --latency-msec=5 >"$recording" 2>"$pulse/parec.log" &
  pids+=($!)
  local recorder=$!
  PULSE_SERVER="unix:$pulse/socket" start_program synth "$exe"
  wait_for_window 980 290 300 >/dev/null || fail "synth: the unzipped program showed no main window"
  # The stream opens behind the splash; a moment for Wine's first connection.
  sleep 1.5
  local presses=() press pressed
  for press in 1 2 3 4 5; do
    pressed=$(($(stat -c %s "$recording") / 8))
    presses+=("$pressed")
    xdotool keydown r
    sleep 0.4
    xdotool keyup r
    sleep 0.4
  done
  xdotool key Escape
  expect_exit synth 0
  kill "$recorder" 2>/dev/null || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null
  grep -q '^midiDevice=0' "$dir/$folder/options.cfg" ||
    { cat "$dir/$folder/options.cfg"; fail "synth: a first run did not choose the built-in synthesiser"; }

  # Every press must sound, at middle C; the quickest is held to the limit.
  # Wine's path from an X key event to the window is slow on a busy
  # machine: a bare window of ours that only starts a click on the key
  # (bench/synth/WasapiFloor.cpp) answered in 52 to 218 ms at a load of 7
  # on 2 cores, where the stream alone took 25 to 40 ms. The quickest of
  # five presses still shows a path that is slow every time.
  local onset hz ms all=()
  for pressed in "${presses[@]}"; do
    read -r onset hz < <(synth_onset_and_pitch "$recording" "$pressed")
    [ "$onset" != none ] || fail "synth: a press of R made no sound (presses at frames ${presses[*]})"
    awk -v hz="$hz" 'BEGIN { exit !(hz > 254 && hz < 269) }' || fail "synth: R sounded at $hz Hz, not middle C"
    all+=($(((onset - pressed) / 48)))
  done
  ms=$(printf '%s\n' "${all[@]}" | sort -n | head -n 1)
  echo "synth: R sounds ${all[*]} ms after the presses (the quickest $ms) at middle C ($hz Hz)"
  [ "$ms" -le "$synth_limit_ms" ] || fail "synth: even the quickest press sounded after $ms ms, more than $synth_limit_ms"
  echo "synth: a first run chose the built-in synthesiser; Esc ends it with 0"
}
