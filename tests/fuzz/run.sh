#!/usr/bin/env bash
# Runs the file-reader fuzz targets for 80 seconds in total: the one through
# real files (with the options' round trip on disk) for 20 s, the one from
# memory (many times as many inputs) for 40 s, both from corpora seeded with
# the small valid files in seeds/, and the SoundFont reader and synthesiser
# for 20 s from seeds-sf2/ (a tiny font the engine's tests build). Usage: run.sh BUILD_DIR (a build
# configured with clang and -DKELVARA_FUZZ=ON). Fails on a crash, a hang, a
# leak or a sanitizer report; the log then ends up on the screen.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

# fuzz TARGET SECONDS [SEED_FOLDER]
fuzz() {
  local target="$build/fuzz/$1" corpus="$build/fuzz/corpus-$1" log="$build/fuzz/$1.log"
  mkdir -p "$corpus"
  cp "$here/${3:-seeds}"/* "$corpus"/
  if ! "$target" "$corpus" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 -max_len=12000 \
       -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzzing $1 found a problem; the input is in $artifacts" >&2
    exit 1
  fi
  echo "$1:"
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
}

fuzz file_readers_fuzz 20
fuzz memory_readers_fuzz 40
fuzz soundfont_fuzz 20 seeds-sf2
