#!/usr/bin/env bash
# Builds the piano (release build in build/run) and starts it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" run
cmake -S "$top" -B "$top/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF >/dev/null
cmake --build "$top/build/run" --target kelvara-piano
exec "$top/build/run/kelvara-piano" "$@"
