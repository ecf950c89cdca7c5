#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer on the desktop backend and runs them
# all: the unit and component tests, and the end-to-end ones, whose threads
# are the real program's (the splash's painter, the page toucher, the
# desktop's loader, the synthesiser's loader and sound stream, JACK's
# process callback, the shell's reaper). Every process, the programs the
# end-to-end tests start included, writes its reports to a file of its own
# under a folder of its own in /tmp (kept when there are reports); any report
# fails the stage and is shown.
# Usage: run.sh BUILD_DIR (configured and built here; the benchmarks and the
# package are left out).
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
jobs=$(nproc)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Optimised: the end-to-end tests measure the program against the wall clock,
# and ThreadSanitizer alone makes it several times slower.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_WERROR=ON \
  -DKELVARA_BACKEND=sdl -DKELVARA_BENCH=OFF -DKELVARA_SANITIZE=thread "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
build=$(cd "$build" && pwd)

# Some end-to-end tests run the program as another user, who must be able to
# write its reports and read the suppressions: both live in a folder of
# their own outside the checkout, which may be closed to other users (a
# clone in a folder from mktemp is).
logs=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-tsan.XXXXXX")
chmod 1777 "$logs"
cp "$here/suppressions.txt" "$logs/suppressions.txt"
chmod 644 "$logs/suppressions.txt"
# A report does not stop its process: the test goes on and every report of
# the run is collected. The exit code still tells (66) when one was made.
export TSAN_OPTIONS="log_path=$logs/report suppressions=$logs/suppressions.txt halt_on_error=0 second_deadlock_stack=1"

# A case that was renamed would lose its label without a word: each name in
# the labels must be a case of the tree.
cases=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/  # .*//')
labelled=$(find "$build" -name tsan_labels.cmake -exec sed -n 's/^set_tests_properties(\[==\[\(.*\)\]==\].*/\1/p' {} +)
stale=0
while IFS= read -r name; do
  if [ -n "$name" ] && ! grep -qxF -- "$name" <<<"$cases"; then
    echo "a ThreadSanitizer label names no test: $name" >&2
    stale=1
  fi
done <<<"$labelled"
[ "$stale" -eq 0 ] || exit 1

# The cases that need more than one try at this stage's speed, or cannot run
# at it, carry a label set beside each, with its reason (kelvara_tsan in
# tests/CMakeLists.txt): "tsan-slow" gets two more tries when it misses a
# wall-clock limit, "tsan-skip" is left out. Everything else runs once; a
# report from any try still fails the stage below.
status=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -LE '^tsan-(slow|skip)$' || status=$?
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:3 -L '^tsan-slow$' \
  || status=$?

shopt -s nullglob
reports=("$logs"/report.*)
if [ ${#reports[@]} -gt 0 ]; then
  for r in "${reports[@]}"; do
    printf '\n--- %s\n' "$(basename "$r")"
    cat "$r"
  done
  count=$(cat "${reports[@]}" | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "ThreadSanitizer: $count report(s) from ${#reports[@]} process(es); see $logs" >&2
  exit 1
fi
rm -rf "$logs"
if [ "$status" -ne 0 ]; then
  echo "a test failed under ThreadSanitizer" >&2
  exit "$status"
fi
echo "ThreadSanitizer: no reports"
