#!/usr/bin/env bash
# MIDI in -> MIDI out latency of kelvara-piano (a sender plays into
# "Kelvara Piano:MIDI in", a recorder listens at "Kelvara Piano:MIDI out"),
# beside a floor client (JACK callback -> ring buffer -> thread -> ring buffer
# -> output callback) and jack-keyboard, which passes its input to its output,
# all in one session; then a burst of notes through kelvara-piano, and its
# idle wakeups with and without a sender connected.
#
#   bench/latency/midi-in.sh [BUILD_DIR]      (default: build/ in the source tree)
#
# Sets up Xvfb with openbox and jackd with the dummy driver (48 kHz, 64
# frames), and takes them down again. Environment: NOTES (1000), BURST (500
# notes in one second), IDLE_SECONDS (10), SEED (1), KEEP=1 keeps the
# temporary folder with the logs and result files.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${1:-$source_dir/build}
notes=${NOTES:-1000}
burst=${BURST:-500}
idle_seconds=${IDLE_SECONDS:-10}
seed=${SEED:-1}

# shellcheck source-path=SCRIPTDIR source=../common.sh
source "$source_dir/bench/common.sh"

install_packages bench
build_harness kelvara-latency

begin_work kelvara-midi-in
start_display 1280 1024

start_jack kelvara-midi-in

# Our program sends on its own JACK port, which the recorder connects to.
app=$work/app
copy_program "$app"
printf '<Kelvara Options>\r\nmidiDevice=0\r\nmidiDeviceName=Kelvara Piano (JACK port)\r\n</Kelvara Options>\r\n' \
  >"$app/options.cfg"

say "display $DISPLAY, JACK server $jack_name, load: $(cut -d' ' -f1-3 /proc/loadavg)"

has_port() { jack_lsp | grep -qx "$1"; }

# Runs the measurement, then ends the program measured.
through() {
  local label=$1 in=$2 out=$3 pid=$4
  shift 4
  "$harness" through --label "$label" --in "$in" --out "$out" --notes "$notes" --seed "$seed" \
    --results "$work/$label.results" "$@"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

(cd "$app" && SDL_AUDIODRIVER=dummy exec ./kelvara-piano) >"$work/piano.log" 2>&1 &
piano=$!
started+=($piano)
wait_for 150 has_port "Kelvara Piano:MIDI in" || { say "no port Kelvara Piano:MIDI in"; exit 1; }
sleep 1
through kelvara-piano "Kelvara Piano:MIDI in" "Kelvara Piano:MIDI out" "$piano" \
  --burst "$burst" --pid "$piano" --idle-seconds "$idle_seconds" --window 980x290

"$harness" midi-floor >"$work/floor.log" 2>&1 &
floor=$!
started+=($floor)
wait_for 100 has_port "midi-floor:in" || { say "the floor client did not start"; exit 1; }
through midi-floor "midi-floor:in" "midi-floor:out" "$floor" --burst "$burst"

jack-keyboard >"$work/jack-keyboard.log" 2>&1 &
reference=$!
started+=($reference)
wait_for 100 has_port "jack-keyboard:midi_in" || { say "jack-keyboard did not start"; exit 1; }
sleep 1
through jack-keyboard "jack-keyboard:midi_in" "jack-keyboard:midi_out" "$reference" --burst "$burst"

say "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
