# Sourced by the benchmarks' run.sh scripts (bench/*/run.sh): what each of
# them needs to build its harness and to set up a private session and take it
# down again. The script sets source_dir and build_dir before it sources this.
#
#   say TEXT...              a line on stderr
#   install_packages SET     scripts/deps.sh SET, its output on stderr
#   quietly COMMAND...       quiet when it works; its last words and exit 1 when not
#   build_harness NAME       configures build_dir when needed and builds
#                            kelvara-piano and bench/NAME; sets program, harness
#   begin_work NAME          a temporary folder $work, removed at exit with
#                            everything started (KEEP=1 keeps it)
#   started+=(PID)           ended at exit, or by stop_started, newest first
#   wait_for TENTHS CMD...   waits at most TENTHS tenths of a second for CMD
#   start_display W H        Xvfb (W x H) with openbox; exports DISPLAY
#   copy_program DIR         kelvara-piano and what it reads beside it, into DIR
# shellcheck shell=bash disable=SC2154

say() { printf '%s\n' "$*" >&2; }

install_packages() {
  "$source_dir/scripts/deps.sh" "$1" >&2
}

quietly() {
  local out
  if ! out=$("$@" 2>&1); then
    printf '%s\n' "$out" | tail -n 30 >&2
    say "failed: $*"
    exit 1
  fi
}

build_harness() {
  if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    quietly cmake -S "$source_dir" -B "$build_dir" -G Ninja
  fi
  quietly cmake --build "$build_dir" --target kelvara-piano "$1" -j2
  program=$build_dir/kelvara-piano
  harness=$build_dir/bench/$1
  [[ -x $program && -x $harness ]] || { say "build did not produce kelvara-piano and $1"; exit 1; }
}

started=()
display_pids=()
# Ends what started holds, newest first: SIGTERM, up to three seconds, SIGKILL.
stop_started() {
  local pid i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    pid=${started[i]}
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  started=()
}
# The display goes last: whatever ran on it ends first.
end_session() {
  stop_started
  started=("${display_pids[@]}")
  stop_started
  if [[ ${KEEP:-0} == 1 ]]; then say "kept: $work"; else rm -rf "$work"; fi
}

begin_work() {
  work=$(mktemp -d -t "$1.XXXXXX")
  trap end_session EXIT
  trap 'exit 130' INT TERM
}

wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

start_display() {
  # Xvfb picks a free display number itself and writes it out once it listens.
  Xvfb -displayfd 3 -screen 0 "$1x$2x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  display_pids+=($!)
  wait_for 100 test -s "$work/display" || { say "Xvfb did not start"; exit 1; }
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  wait_for 100 xdpyinfo || { say "Xvfb does not answer on $DISPLAY"; exit 1; }
  # Now and then openbox finds no display this early: a second try.
  local try
  for try in 1 2; do
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    display_pids+=($!)
    wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' && break
    [[ $try == 2 ]] && { say "openbox did not start"; exit 1; }
  done
  return 0
}

# A JACK server of the session's own on the dummy driver (48 kHz, 64 frames),
# made the default; named after $1.
start_jack() {
  jack_name=$1-$$
  export JACK_DEFAULT_SERVER=$jack_name JACK_NO_START_SERVER=1
  jackd -n "$jack_name" -d dummy -r 48000 -p 64 >"$work/jackd.log" 2>&1 &
  started+=($!)
  wait_for 100 jack_lsp || { say "jackd did not start"; exit 1; }
}

copy_program() {
  mkdir -p "$1"
  cp "$program" "$1/"
  local f
  for f in styles.cfg Help; do
    [[ -e $build_dir/$f ]] && cp -r "$build_dir/$f" "$1/"
  done
  return 0
}
