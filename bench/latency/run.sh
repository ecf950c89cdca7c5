#!/usr/bin/env bash
# Key-to-MIDI latency of kelvara-piano and of jack-keyboard in one session,
# and kelvara-piano's start-up time, memory and idle wakeups.
#
#   bench/latency/run.sh [BUILD_DIR]      (default: build/ in the source tree)
#
# Sets up everything it needs on a private display and a private JACK server,
# and takes it all down again: missing Debian packages (scripts/deps.sh bench), the build of kelvara-piano and kelvara-latency, Xvfb with
# openbox, jackd with the dummy driver (48 kHz, 64 frames). The program runs
# from a copy in a temporary folder with an options.cfg of its own.
#
# Environment: PRESSES (200), IDLE_SECONDS (10), KEEP=1 keeps the temporary
# folder with the logs and result files; SCALES, e.g. "1 2", measures our
# program's keys again at each further pixel scale (KELVARA_SCALE) in the
# same session, printed beside the figures at the first; COMPARE_PROGRAM
# names another build's kelvara-piano (for example one configured with
# -DKELVARA_CAPTURE=OFF) whose keys are measured in the same session and
# compared with ours.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${1:-$source_dir/build}
presses=${PRESSES:-200}
idle_seconds=${IDLE_SECONDS:-10}
read -r -a scales <<<"${SCALES:-1}"
for s in "${scales[@]}"; do
  [[ $s =~ ^[123]$ ]] || { printf 'SCALES holds 1, 2 or 3, not "%s"\n' "$s" >&2; exit 2; }
done
largest=1
for s in "${scales[@]}"; do ((s > largest)) && largest=$s; done

# shellcheck source-path=SCRIPTDIR source=../common.sh
source "$source_dir/bench/common.sh"

install_packages bench
build_harness kelvara-latency

# ---------------------------------------------------------------- environment

begin_work kelvara-latency
# A screen that holds the main window at the largest scale asked for.
start_display "$((1280 * largest))" "$((1024 * largest))"

start_jack kelvara-latency

# The program and what it reads beside it, in a folder of its own.
app=$work/app
copy_program "$app"

say "display $DISPLAY, JACK server $jack_name, load: $(cut -d' ' -f1-3 /proc/loadavg)"

# ---------------------------------------------------------------- measurements

# Our program on the recorder's JACK input: start-up, idle, memory, keys;
# at scale s its window and the menu label's place are s times larger.
measure_ours() {
  local s=$1 label=$2 results=$3 log=$4 dir=${5:-$app}
  KELVARA_SCALE=$s "$harness" measure --label "$label" --results "$results" --log "$log" \
    --options-dir "$dir" --device jack --startup --main-size "$((980 * s))x$((290 * s))" \
    --menu-at "$((72 * s)),$((29 * s))" \
    --idle-seconds "$idle_seconds" --menu-idle-seconds "$idle_seconds" --key r --note 60 --presses "$presses" \
    --quit-key Escape -- "$dir/kelvara-piano"
}
first_scale=${scales[0]}
ours_label=kelvara-piano
((first_scale == 1)) || ours_label="kelvara-piano at ${first_scale}x"
measure_ours "$first_scale" "$ours_label" "$work/ours.results" "$work/ours.log"

# The reference in the same session: its output connected to the recorder.
"$harness" measure --label jack-keyboard --results "$work/reference.results" --log "$work/reference.log" \
  --idle-seconds "$idle_seconds" --connect-output jack-keyboard:midi_out --key z --note 60 --presses "$presses" \
  -- jack-keyboard

# The floor: a bare X window handing its keys to a JACK output at once.
"$harness" measure --label floor --results "$work/floor.results" --log "$work/floor.log" \
  --idle-seconds 0 --connect-output latency-floor:out --key r --note 60 --presses "$presses" --quit-key Escape \
  -- "$harness" floor-client r

"$harness" compare "$work/ours.results" "$work/reference.results" "$work/floor.results"

if [[ -n ${COMPARE_PROGRAM:-} ]]; then
  other=$work/other
  mkdir -p "$other"
  cp "$COMPARE_PROGRAM" "$other/kelvara-piano"
  for f in styles.cfg Help; do
    [[ -e $build_dir/$f ]] && cp -r "$build_dir/$f" "$other/"
  done
  measure_ours "$first_scale" "$COMPARE_PROGRAM" "$work/other.results" "$work/other.log" "$other"
  "$harness" compare "$work/ours.results" "$work/other.results"
fi

# The further scales, against the first: the same keys, larger pictures.
for s in "${scales[@]:1}"; do
  measure_ours "$s" "kelvara-piano at ${s}x" "$work/ours-${s}x.results" "$work/ours-${s}x.log"
  "$harness" compare "$work/ours-${s}x.results" "$work/ours.results"
done

# Our program on the built-in synthesiser, whose SoundFont loads during the
# splash: start-up, idle and memory; no sound device is needed.
KELVARA_SCALE=$first_scale SDL_AUDIODRIVER=dummy "$harness" measure --label "kelvara-piano (Midi Mapper)" --results "$work/mapper.results" \
  --log "$work/mapper.log" --options-dir "$app" --device mapper --startup \
  --main-size "$((980 * first_scale))x$((290 * first_scale))" \
  --settle-ms 2000 --idle-seconds "$idle_seconds" --presses 0 --quit-key Escape \
  -- "$app/kelvara-piano"

say "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
