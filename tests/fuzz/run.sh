#!/usr/bin/env bash
# Runs the file-reader fuzz target for 60 seconds in total, from a corpus
# seeded with the small valid files in seeds/. Usage: run.sh BUILD_DIR
# (a build configured with clang and -DKELVARA_FUZZ=ON). Fails on a crash,
# a hang, a leak or a sanitizer report; the log then ends up on the screen.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
target="$build/fuzz/file_readers_fuzz"
corpus="$build/fuzz/corpus"
artifacts="$build/fuzz/artifacts"
log="$build/fuzz/fuzz.log"
mkdir -p "$corpus" "$artifacts"
cp "$here"/seeds/* "$corpus"/

if ! "$target" "$corpus" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=12000 \
     -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
  tail -n 60 "$log"
  echo "fuzzing found a problem; the input is in $artifacts" >&2
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
