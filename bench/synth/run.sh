#!/usr/bin/env bash
# The built-in synthesiser ("Midi Mapper") through a real sound server, as it
# plays (its stream shrinking back after it grew) and with a stream that never
# shrinks (KELVARA_AUDIO_GROW_ONLY=1; the two alternate, launch by launch),
# against VMPK on its FluidSynth output and the fluidsynth program as the
# floor, all on the same General MIDI SoundFont, in one session:
#   onset latency (median, p95, max; and the first key after the window shows;
#   per launch the median of presses 1-10 and of the last ten, 31-40),
#   silence gaps inside sound (also per 120 presses), RssAnon, peak level,
#   the stream the server sees;
#   kelvara-piano also plays a ten-note chord and changes the instrument four
#   times while a note is held and four times with a note right after;
#   then the latency curve over the stream's length (kelvara-piano on its own
#   stream and on SDL's, and fluidsynth, at each length). All of it but the
#   curve again through PipeWire's PulseAudio service.
#
#   bench/synth/run.sh [BUILD_DIR]      (default: build/ in the source tree)
#
# Sets up everything it needs and takes it all down again: missing Debian
# packages (scripts/deps.sh bench, and bench-pipewire for the second pass);
# the build of kelvara-piano and kelvara-synth-bench; Xvfb with openbox; a
# PulseAudio server of its own (pulseaudio -n: its own socket, runtime folder
# and home, a null sink "bench" at 48 kHz as the default sink, recorded through
# its monitor); then PipeWire with its session manager and its PulseAudio
# service on the same socket (a session bus of its own, a null sink "bench"
# loaded with pactl). VMPK runs with a private HOME whose VMPK.conf selects its
# FluidSynth output on PulseAudio. Nothing reaches a JACK server: none runs,
# and none may be started.
#
# Environment: WINDOWS_BUILD (see above; empty: no Windows programs), ROUNDS (3), NOTES (40), CURVE (128,256,512,1024; empty: none),
# PIPEWIRE (1: also under PipeWire's PulseAudio server, when its packages
# install), PIPEWIRE_ROUNDS (as ROUNDS), KEEP=1 keeps the temporary folder
# with the logs, BENCH_DEBUG=1 prints every machine stall, and the gaps and clicks of the
# instrument changes, with their times.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${1:-$source_dir/build}
rounds=${ROUNDS:-3}
notes=${NOTES:-40}
curve=${CURVE-128,256,512,1024}
pipewire=${PIPEWIRE:-1}
pipewire_rounds=${PIPEWIRE_ROUNDS:-$rounds}
soundfont=/usr/share/sounds/sf2/default-GM.sf2
windows_build=${WINDOWS_BUILD-$source_dir/build/windows}
# Wine's prefix is kept between runs (making one takes most of a minute).
wine_prefix=${KELVARA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvara}/bench-wine

# shellcheck source-path=SCRIPTDIR source=../common.sh
source "$source_dir/bench/common.sh"

install_packages bench
build_harness kelvara-synth-bench

# ---------------------------------------------------------------- environment

begin_work kelvara-synth
start_display 1280 1024

# Nothing of the user's: a runtime folder, home and server socket of our own.
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$work/logs/home-ours"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$work/pulse.sock JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=kelvara-synth-none
unset SDL_AUDIODRIVER KELVARA_AUDIO_FRAMES KELVARA_AUDIO_GROW_ONLY KELVARA_SOUNDFONT

# The program beside its options: the built-in synthesiser chosen.
app=$work/app
copy_program "$app"
printf '<Kelvara Options>\r\nmidiDevice=-1\r\nshowKeyAssignment=false\r\nwhiteModel=true\r\n</Kelvara Options>\r\n' \
  >"$app/options.cfg"

# VMPK: its FluidSynth output on PulseAudio, its keyboard an octave setting
# at which Z plays middle C; the rest of its settings are its defaults (its
# FluidSynth output opens the system's General MIDI SoundFont).
peer_home=$work/home-vmpk
mkdir -p "$peer_home/.config/vmpk.sourceforge.net"
printf '[Connections]\nOutputDriver=FluidSynth\n\n[FluidSynth]\nAudioDriver=pulseaudio\n\n[Preferences]\nBaseOctave=4\n' \
  >"$peer_home/.config/vmpk.sourceforge.net/VMPK.conf"

# The Windows program from its zip, and the floor, under a Wine prefix whose
# sound goes to the server (the prefix is made without the line that
# silences Wine's audio in the tests' prefix).
windows_args=()
zip=$(ls "$windows_build"/kelvara-piano-*-win64.zip 2>/dev/null | head -n 1 || true)
if [[ -n $windows_build && -n $zip && -f $windows_build/bench/kelvara-wasapi-floor.exe ]]; then
  mkdir -p "$work/windows" "$(dirname "$wine_prefix")"
  unzip -q "$zip" -d "$work/windows"
  export WINEPREFIX=$wine_prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [[ ! -f $WINEPREFIX/.kelvara-bench-prefix ]]; then
    say "making the Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wine wineboot -u >/dev/null 2>&1 </dev/null
    wineserver -w
    cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    touch "$WINEPREFIX/.kelvara-bench-prefix"
  fi
  wineserver -k >/dev/null 2>&1 </dev/null || true
  windows_program=$(ls "$work"/windows/*/kelvara-piano.exe)
  printf '<Kelvara Options>\r\nmidiDevice=0\r\nmidiDeviceName=Built-in synthesiser\r\nshowKeyAssignment=false\r\n%s\r\n%s\r\n' \
    'whiteModel=true' '</Kelvara Options>' >"$(dirname "$windows_program")/options.cfg"
  windows_args=(--windows-program "$windows_program" --windows-floor "$windows_build/bench/kelvara-wasapi-floor.exe")
else
  say "no Windows build in '$windows_build' (run tests/win32/run.sh build/windows first): Linux programs only"
fi

measure() { # server name, rounds, curve
  say "measuring under $1, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'load at the start: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  "$harness" --program "$app/kelvara-piano" --soundfont "$soundfont" --work "$work/logs" \
    --peer-home "$peer_home" --peer-key "${PEER_KEY:-z}" --server "$1" --rounds "$2" --notes "$notes" --curve "$3" \
    "${windows_args[@]}"
  [[ ${#windows_args[@]} == 0 ]] || wineserver -k >/dev/null 2>&1 </dev/null || true
  printf 'load at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
}

# ---------------------------------------------------------------- PulseAudio

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  -L "module-null-sink sink_name=bench rate=48000 format=float32le channels=2" \
  -L "module-always-sink" >"$work/pulseaudio.log" 2>&1 &
started+=($!)
wait_for 100 pactl info || { say "pulseaudio did not start"; exit 1; }
pactl set-default-sink bench
measure "PulseAudio $(pactl info | sed -n 's/^Server Version: //p')" "$rounds" "$curve"
stop_started

# ---------------------------------------------------------------- PipeWire

if [[ $pipewire == 1 ]] && install_packages bench-pipewire; then
  rm -rf "${XDG_RUNTIME_DIR:?}"/*
  # The session manager talks over a session bus: one of our own.
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/dbus.log" 2>&1 &
  started+=($!)
  wait_for 50 test -S "$XDG_RUNTIME_DIR/bus"
  # The PulseAudio service listens where the PulseAudio server did, so every
  # program finds it the same way (PULSE_SERVER); its settings come from our
  # own HOME, none from the user's.
  mkdir -p "$HOME/.config/pipewire/pipewire-pulse.conf.d"
  printf 'pulse.properties = {\n    server.address = [ "unix:%s" ]\n}\n' "$work/pulse.sock" \
    >"$HOME/.config/pipewire/pipewire-pulse.conf.d/bench-socket.conf"
  rm -f "$work/pulse.sock"
  pipewire >"$work/pipewire.log" 2>&1 &
  started+=($!)
  wait_for 50 test -S "$XDG_RUNTIME_DIR/pipewire-0"
  wireplumber >"$work/wireplumber.log" 2>&1 &
  started+=($!)
  PIPEWIRE_LOG_SYSTEMD=false pipewire-pulse >"$work/pipewire-pulse.log" 2>&1 &
  started+=($!)
  # The session manager links new sinks a moment after they are made.
  if wait_for 100 test -S "$work/pulse.sock" && wait_for 100 pactl info &&
    pactl load-module module-null-sink sink_name=bench rate=48000 format=float32le channels=2 >/dev/null &&
    wait_for 100 sh -c 'pactl list short sources | grep -q "bench.monitor"' &&
    wait_for 50 pactl set-default-sink bench; then
    printf '\n'
    measure "$(pactl info | sed -n 's/^Server Name: //p')" "$pipewire_rounds" ""
  else
    say "PipeWire's PulseAudio server did not come up (see $work/pipewire-pulse.log)"
  fi
  stop_started
fi
say "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
