#!/usr/bin/env bash
# Builds everything and runs every test:
#   0. every C++ file as .clang-format formats it
#   1. the program, tests and benchmarks with warnings as errors; all tests
#      (unit, component, end-to-end under Xvfb)
#   1b. the Debian package of the release build (build/run), checked and run;
#       its desktop entry and software-centre metadata validated; the package
#       installed, run and purged on a clean Debian 12 (tests/release/)
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#   2b. every test, end-to-end included, under ThreadSanitizer
#   3. the file-reader fuzz target (clang, libFuzzer) for a bounded time
#   4. the Windows build (mingw-w64) with its tests under Wine
# Build folders live under build/ and are reused by later runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/deps.sh" test

stage() { printf '\n=== %s\n' "$*"; }

# Compiler cache: the four builds below share most of their sources with the
# last run's.
launcher=()
if command -v ccache >/dev/null; then
  # Paths relative to the checkout, so another clone hits the same entries.
  export CCACHE_BASEDIR="$top" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

stage "source formatting"
"$top/scripts/check-format.sh"

stage "build and test"
cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARA_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build "$top/build/test" -j "$jobs"
ctest --test-dir "$top/build/test" -j "$jobs" --output-on-failure --timeout 300

stage "Debian package"
cmake -S "$top" -B "$top/build/run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$top/build/run" -j "$jobs" --target kelvara-piano
"$top/tests/package/run.sh" "$top/build/run"
"$top/tests/release/metadata.sh" "$top/build/run"
"$top/tests/release/clean-install.sh" "$top/build/run"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELVARA_WERROR=ON \
  -DKELVARA_BACKEND=headless -DKELVARA_BENCH=OFF -DKELVARA_SANITIZE=address,undefined "${launcher[@]}" >/dev/null
cmake --build "$top/build/asan" -j "$jobs"
ctest --test-dir "$top/build/asan" -j "$jobs" --output-on-failure --timeout 600 -LE e2e

stage "all tests under ThreadSanitizer"
"$top/tests/tsan/run.sh" "$top/build/tsan"

if [ -d "$top/tests/fuzz" ]; then
  stage "fuzzing the file readers"
  cmake -S "$top" -B "$top/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKELVARA_BACKEND=headless \
    -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF -DKELVARA_FUZZ=ON "${launcher[@]}" >/dev/null
  cmake --build "$top/build/fuzz" -j "$jobs"
  "$top/tests/fuzz/run.sh" "$top/build/fuzz"
fi

if [ -f "$top/cmake/mingw-w64.cmake" ] && [ -x "$top/tests/win32/run.sh" ]; then
  stage "Windows build under Wine"
  # The Linux build above already made the headless snapshot tool that the
  # Windows picture is compared with.
  KELVARA_SNAPSHOT="$top/build/test/kelvara-snapshot" \
    "$top/tests/win32/run.sh" "$top/build/windows"
fi

stage "all tests passed"
