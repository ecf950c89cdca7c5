#!/usr/bin/env bash
# The Debian package, built from a release build and checked as a user would
# meet it:
#   1. `cpack -G DEB` makes kelvara-piano_VERSION_amd64.deb
#   2. its control fields: the run-time libraries dpkg-shlibdeps cannot see
#      (SDL2, FluidSynth, the Tahoma-metric font) are there, the SoundFont
#      recommended
#   3. its file list: the program, help page, styles, desktop entry, icon,
#      software-centre metadata, manual page, copyright and changelog, and
#      nothing else
#   4. extracted with dpkg-deb -x into a scratch folder: --help and --version
#      print and exit 0, another argument is one line on stderr and exit 2;
#      started under Xvfb the program shows its window and Esc ends it with 0
#   5. lintian: no errors (its warnings are printed)
# Usage: tests/package/run.sh BUILD_DIR   (a configured release build)
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "package test: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
app_id=$(sed -n 's/^KELVARA_APP_ID:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$app_id" ] || fail "no KELVARA_APP_ID in $build/CMakeCache.txt"
deb="$build/kelvara-piano_${version}_amd64.deb"
rm -f "$deb"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-package.XXXXXX")
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || fail "cpack failed: $(cat "$scratch/cpack.log")"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"

# shellcheck source=../release/program-window.sh
source "$(dirname "$0")/../release/program-window.sh"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# ---------------------------------------------------------------- control fields
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() { [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', not '$2'"; }
expect_field Package kelvara-piano
expect_field Version "$version"
expect_field Architecture amd64
expect_field Section sound
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | head -1)" = "virtual piano keyboard for MIDI" ] || fail "Description: $(field Description)"
# The package names of a relation field, one a line, versions left out.
names() { field "$1" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//'; }
# Opened at run time, and the libraries linked (found by dpkg-shlibdeps).
for p in libsdl2-2.0-0 libfluidsynth3 fonts-wine librtmidi6 libjack-jackd2-0 libasound2 libfreetype6 \
  libfontconfig1 libx11-6 libstdc++6 libc6; do
  names Depends | grep -qxF "$p" || fail "Depends lacks $p: $(field Depends)"
done
names Recommends | grep -qxF fluid-soundfont-gm || fail "Recommends: $(field Recommends)"

# ---------------------------------------------------------------- file list
expected_files="./usr/bin/kelvara-piano
./usr/share/applications/$app_id.desktop
./usr/share/doc/kelvara-piano/changelog.gz
./usr/share/doc/kelvara-piano/copyright
./usr/share/icons/hicolor/scalable/apps/kelvara-piano.svg
./usr/share/kelvara/Help/Kelvara Virtual Piano Keyboard.html
./usr/share/kelvara/styles.cfg
./usr/share/man/man1/kelvara-piano.1.gz
./usr/share/metainfo/$app_id.metainfo.xml"
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
[ "$files" = "$expected_files" ] || fail "files differ:
$(diff <(echo "$expected_files") <(echo "$files") || true)"
dpkg-deb --fsys-tarfile "$deb" | tar -tv | awk '$2 != "root/root" { exit 1 }' || fail "a file not owned by root"
gzip -t <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/kelvara-piano.1.gz) ||
  fail "the manual page is not gzip"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/kelvara-piano.1.gz | zcat |
  grep -q "^\.TH KELVARA-PIANO 1 .*kelvara-piano $version" || fail "the manual page lacks its title line"

# ---------------------------------------------------------------- extracted
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/kelvara-piano"
[ -x "$program" ] || fail "no program after extracting"

run_args() { # ARGS...: sets out, err, rc; no display, so no window could open
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >"$scratch/out" 2>"$scratch/err"
  rc=$?
  set -e
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}
run_args --version
[ "$rc" = 0 ] && [ "$out" = "kelvara-piano $version" ] && [ -z "$err" ] || fail "--version: $rc '$out' '$err'"
run_args --help
[ "$rc" = 0 ] && grep -q '^Usage: kelvara-piano' <<<"$out" && [ -z "$err" ] || fail "--help: $rc '$out' '$err'"
run_args --no-such-option
[ "$rc" = 2 ] && [ -z "$out" ] && [ "$(wc -l <"$scratch/err")" = 1 ] &&
  grep -q -- "--no-such-option" <<<"$err" || fail "unknown argument: $rc '$out' '$err'"

# Under a display of our own, with a window manager.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
display=":$(head -1 "$scratch/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"
export DISPLAY=$display
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

mkdir -p "$scratch/home"
env -u XDG_CONFIG_HOME -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER HOME="$scratch/home" \
  JACK_DEFAULT_SERVER=kelvara-package-absent JACK_NO_START_SERVER=1 SDL_AUDIODRIVER=dummy \
  "$program" >"$scratch/out" 2>"$scratch/err" &
piano=$!
pids+=("$piano")

wait_for_main_window "$piano" "$scratch/err"
end_with_escape "$piano" "$scratch/err"
[ -z "$(cat "$scratch/out" "$scratch/err")" ] || fail "the program printed: $(cat "$scratch/out" "$scratch/err")"
[ -f "$root/usr/bin/options.cfg" ] || fail "no options.cfg written at the normal end"

# ---------------------------------------------------------------- lintian
lintian_args=(--tag-display-limit 0)
[ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
set +e
lintian "${lintian_args[@]}" "$deb" >"$scratch/lintian" 2>&1
set -e
grep '^[EW]: ' "$scratch/lintian" | sed 's/^/lintian: /' || true
if grep -q '^E: ' "$scratch/lintian"; then fail "lintian reports errors"; fi
echo "package test: $(basename "$deb") passed ($(grep -c '^W: ' "$scratch/lintian" || true) lintian warnings)"
