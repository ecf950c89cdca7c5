# The built-in synthesiser of the Windows download, heard: sourced by
# tests/win32/run.sh after the zip check (which leaves the unzipped program
# in $out/unzipped), with $wine, $wineserver, $out and the helpers fail,
# start_program, expect_exit and wait_for_window.
#
# A PulseAudio server of the test's own (a null sink at 48 kHz, float, as
# the default) takes Wine's sound; the prefix's line that silences Wine's
# audio is lifted for this run and put back after it. The unzipped program
# starts with no options.cfg, so its built-in synthesiser is the device of a
# first run; R plays middle C, which must come out of the sink's monitor
# within 100 ms of the key press, at middle C's pitch; Esc then ends the
# program with 0.
#
# The key press is placed in the recording by the recording's own length at
# that moment (parec writes every few milliseconds), so the figure includes
# the monitor's few milliseconds and is, if anything, too long.

synth_limit_ms=100

# The frame where the left channel first passes 0.01 at or after frame from
# (bytes of 48 kHz float stereo in file), and the pitch of the 4096 frames
# 50 ms after it by autocorrelation over whole lags of 240 to 291 Hz
# (half a semitone is 3 to 4 Hz there, a lag's step under 1.5 Hz).
synth_onset_and_pitch() {
  local file=$1 from=$2
  od -An -v -tf4 -w8 -j $((from * 8)) -N $((48000 * 8)) "$file" | awk -v from="$from" '
    { left[n++] = $1 }
    END {
      onset = -1
      for (i = 0; i < n; i++) if (left[i] > 0.01 || left[i] < -0.01) { onset = i; break }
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
      printf "%d %.1f\n", from + onset, (lag > 0 ? 48000 / lag : 0)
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
  local pressed onset hz
  pressed=$(($(stat -c %s "$recording") / 8))
  xdotool keydown r
  sleep 0.6
  xdotool keyup r
  sleep 0.4
  xdotool key Escape
  expect_exit synth 0
  kill "$recorder" 2>/dev/null || true
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null
  # Device 0: the built-in synthesiser, ahead of the system's devices.
  grep -q '^midiDevice=0' "$dir/$folder/options.cfg" ||
    { cat "$dir/$folder/options.cfg"; fail "synth: a first run did not choose the built-in synthesiser"; }

  read -r onset hz < <(synth_onset_and_pitch "$recording" "$pressed")
  [ "$onset" != none ] || fail "synth: R made no sound (recorded $(($(stat -c %s "$recording") / 384000)) s)"
  local ms=$(((onset - pressed) / 48))
  echo "synth: R sounds $ms ms after the press at $hz Hz (middle C: 261.6)"
  [ "$ms" -le "$synth_limit_ms" ] || fail "synth: the key sounded after $ms ms, more than $synth_limit_ms"
  awk -v hz="$hz" 'BEGIN { exit !(hz > 254 && hz < 269) }' || fail "synth: R sounded at $hz Hz, not middle C"
  echo "synth: a first run chose the built-in synthesiser; Esc ends it with 0"
}
