#!/usr/bin/env bash
# Soak: random play on kelvara-piano for a long time (30 minutes by default)
# under a private display, with "Midi Mapper" (the built-in synthesiser) on a
# PulseAudio null sink and a JACK MIDI sink as the two output devices, the
# JACK server stopped and started once half-way. Prints the notes the sink
# saw (every note-on ended?), whether the program crashed, its RssAnon after
# one minute and at the end, its descriptors and threads at the start and the
# end, and its threads' wakeups per second while idle at the end.
#
#   bench/soak/run.sh [BUILD_DIR]      (default: build/ in the source tree)
#
# Environment: SOAK_SECONDS (1800), SEED (1), KEEP=1 keeps the temporary
# folder with the program's log and the results file.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${1:-$source_dir/build}
seconds=${SOAK_SECONDS:-1800}
seed=${SEED:-1}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { printf 'SOAK_SECONDS is a whole number of seconds\n' >&2; exit 2; }

# shellcheck source-path=SCRIPTDIR source=../common.sh
source "$source_dir/bench/common.sh"

install_packages bench
build_harness kelvara-soak

begin_work kelvara-soak
start_display 1280 1024

# Nothing of the user's: a runtime folder, home and sound server of our own.
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$work/pulse.sock
unset SDL_AUDIODRIVER KELVARA_AUDIO_FRAMES KELVARA_SOUNDFONT JACK_DEFAULT_SERVER

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/pulse.sock" \
  -L "module-null-sink sink_name=soak rate=48000 format=float32le channels=2" \
  -L "module-always-sink" >"$work/pulseaudio.log" 2>&1 &
started+=($!)
wait_for 100 pactl info || { say "pulseaudio did not start"; exit 1; }
pactl set-default-sink soak

app=$work/app
copy_program "$app"

say "display $DISPLAY, $seconds s, seed $seed, load: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
"$harness" --folder "$app" --jack "kelvara-soak-$$" --seconds "$seconds" --seed "$seed" \
  --results "$work/soak.results" || status=$?
say "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -s $app/program.log ]]; then
  say "the program's output:"
  tail -n 40 "$app/program.log" >&2
fi
exit "$status"
