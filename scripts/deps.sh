#!/usr/bin/env bash
# Installs the Debian packages a set of build steps needs, once: packages that
# are already installed are not asked for again.
#   scripts/deps.sh run    what building and playing the program needs
#   scripts/deps.sh test   that, plus everything the test command uses
#   scripts/deps.sh bench  that, plus what the benchmarks (bench/*/run.sh)
#                          measure with
#   scripts/deps.sh bench-pipewire
#                          PipeWire's PulseAudio server alone, for the second
#                          pass of bench/synth/run.sh
set -euo pipefail

run_packages=(
  cmake ninja-build g++ pkg-config ccache
  libsdl2-dev libfreetype-dev libfontconfig-dev
  librtmidi-dev libfluidsynth-dev libpulse-dev libjack-jackd2-dev libasound2-dev libx11-dev
  fonts-wine fluid-soundfont-gm
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev locales
  xvfb openbox xdotool x11-utils x11-xserver-utils x11-xkb-utils imagemagick libxtst-dev
  jackd2 sox fluidsynth timgm6mb-soundfont python3-mido
  dpkg-dev file lintian
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  pulseaudio pulseaudio-utils
  librsvg2-bin icoutils zip unzip appstream desktop-file-utils debootstrap
)
bench_packages=(
  libxdamage-dev jack-keyboard
  vmpk
)
bench_pipewire_packages=(
  pipewire pipewire-pulse wireplumber dbus-daemon
)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  bench-pipewire) wanted=("${bench_pipewire_packages[@]}") ;;
  *) echo "usage: $0 run|test|bench|bench-pipewire" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
# jackd2 asks about real-time priority; the default answer is fine.
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
