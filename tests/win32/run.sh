#!/usr/bin/env bash
# The Windows build and its tests under Wine:
#   tests/win32/run.sh BUILD_DIR
#
#   1. cross-compiles everything with mingw-w64 into BUILD_DIR;
#   2. checks that kelvara-piano.exe needs no DLL beyond Windows' own;
#   3. starts Xvfb, openbox and a Wine prefix kept in BUILD_DIR/wine;
#   4. runs every unit test program under Wine, then the backend's own tests;
#   5. smoke tests: the window demo (keys, mouse, pop-up focus, presenting),
#      then kelvara-piano.exe itself, its window compared with the Linux
#      headless picture (kelvara-snapshot; KELVARA_SNAPSHOT names a built
#      one, else it is built in BUILD_DIR/linux); then on a desktop at 200 %;
#   6. the download: kelvara-piano-VERSION-win64.zip, its files, the
#      program's icon and VERSIONINFO, the unzipped program under Wine
#      (tests/release/windows-zip.sh);
#   7. the unzipped program's built-in synthesiser heard through a PulseAudio
#      server of its own: middle C within 100 ms of the key (synth.sh).
#
# Pictures and logs go to BUILD_DIR/smoke.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
top=$(cd "$(dirname "$0")/../.." && pwd)
here="$top/tests/win32"
mkdir -p "$1"
build=$(cd "$1" && pwd)
out="$build/smoke"
rm -rf "$out"
mkdir -p "$out"

step() { printf -- '--- %s (%ss)\n' "$*" "$SECONDS"; }
fail() { printf 'FAILED: %s\n' "$*" >&2; exit 1; }

# ------------------------------------------------------------- build

step "cross build (mingw-w64)"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DCMAKE_PROJECT_kelvara_INCLUDE="$here/CrossGoogleTest.cmake" \
  -DKELVARA_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

exe="$build/kelvara-piano.exe"
[ -f "$exe" ] || fail "no kelvara-piano.exe"

step "imports of kelvara-piano.exe"
# DLLs that every Windows installation has.
system_dlls='^(kernel32|user32|gdi32|winmm|shell32|ole32|oleaut32|advapi32|comdlg32|comctl32|shlwapi|msvcrt|ws2_32|version|imm32|api-ms-win-[a-z0-9-]+)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "$imports" | tr '\n' ' '; echo
while read -r dll; do
  [[ "$dll" =~ $system_dlls ]] || fail "kelvara-piano.exe needs $dll"
done <<<"$imports"

# ------------------------------------------------------------- Wine and a display

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || wine=$(command -v wine)
wineserver=$(command -v wineserver)

export WINEPREFIX="$build/wine"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installers for a fresh prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

pids=()
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

step "Xvfb and openbox"
rm -f "$out/display"
Xvfb -displayfd 5 -screen 0 2560x1600x24 -nolisten tcp 5>"$out/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.05; done
[ -s "$out/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$out/display")"
openbox >/dev/null 2>&1 &
pids+=($!)

# The marker names the set-up below; a prefix from an older set-up is made anew.
prefix_marker="$WINEPREFIX/.kelvara-prefix-2"
if [ ! -f "$prefix_marker" ]; then
  step "new Wine prefix"
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -u >/dev/null 2>&1 </dev/null
  "$wineserver" -w
  # Without the fonts a fresh prefix answers "Tahoma" with another font.
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  wine_reg() { "$wine" reg "$@" >/dev/null 2>&1 </dev/null; }
  # No sound card here: no audio driver, and no messages about it.
  wine_reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f
  # A crashing test ends instead of waiting in Wine's debugger.
  wine_reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f
  "$wineserver" -w
  touch "$prefix_marker"
fi
# A server that outlives each program, started away from any pipe, so that
# no Wine process keeps a caller's output open. One left from an earlier run
# of this prefix would know another display: it goes first.
"$wineserver" -k >/dev/null 2>&1 </dev/null || true
"$wineserver" -p >/dev/null 2>&1 </dev/null
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null || true
# Silent again should an earlier run have stopped while the synthesiser's
# check (synth.sh) had lifted this.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /t REG_SZ /d '' /f >/dev/null 2>&1 </dev/null

winpath() { "$wine" winepath -w "$1" 2>/dev/null </dev/null | tr -d '\r'; }

# ------------------------------------------------------------- unit tests

step "unit tests under Wine"
export KELVARA_SOURCE_DIR KELVARA_OUT_DIR
KELVARA_SOURCE_DIR=$(winpath "$top")
mkdir -p "$out/pictures"
KELVARA_OUT_DIR=$(winpath "$out/pictures")
failed=()
for t in "$build"/tests/*_tests.exe; do
  name=$(basename "$t" .exe)
  if (cd "$build/tests" && timeout 300 "$wine" "$t" --gtest_brief=1 >"$out/$name.log" 2>&1 </dev/null); then
    printf '%-20s %s\n' "$name" "$(grep -E '^\[  PASSED  \]' "$out/$name.log" || true)"
  else
    printf '%-20s FAILED\n' "$name"
    grep -E 'Failure|FAILED|Expected|Which is|Value of|Actual' "$out/$name.log" | head -40 || true
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || fail "unit tests: ${failed[*]}"

# ------------------------------------------------------------- smoke tests

# Waits until the file holds a line matching the pattern (or the time runs out).
wait_for_line() {
  local file=$1 pattern=$2 tries=${3:-150}
  for _ in $(seq "$tries"); do
    grep -qE "$pattern" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The colour of one screen pixel of a screenshot, as RRGGBB.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p'; }

# shellcheck source=tests/win32/smoke.sh
. "$here/smoke.sh"

step "window demo"
smoke_demo

# The Linux headless picture of the program's main window, for comparison.
snapshot=${KELVARA_SNAPSHOT:-}
if [ -z "$snapshot" ]; then
  step "Linux headless snapshot tool"
  cmake -S "$top" -B "$build/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BACKEND=headless \
    -DKELVARA_TESTS=OFF -DKELVARA_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build/linux" -j "$(nproc)" --target kelvara-snapshot
  snapshot="$build/linux/kelvara-snapshot"
fi

step "kelvara-piano.exe"
smoke_program

step "kelvara-piano.exe at 200 %"
smoke_scaled

step "the Windows download (zip)"
# shellcheck source=tests/release/windows-zip.sh
. "$top/tests/release/windows-zip.sh"
check_windows_zip

step "the built-in synthesiser, heard"
# shellcheck source=tests/win32/synth.sh
. "$here/synth.sh"
check_windows_synth

step "all Windows tests passed"
