#!/usr/bin/env bash
# The Debian package installed, used and removed on a clean Debian 12, the way
# a user would:
#   1. a minimal Debian 12 root (debootstrap --variant=minbase) is made once
#      and kept as a tarball in the cache folder; each run unpacks a fresh
#      copy, so every run starts from the same clean system
#   2. `apt install ./kelvara-piano_VERSION_amd64.deb` there, with the
#      dependencies and recommends apt chooses
#   3. as an ordinary user: `/usr/bin/kelvara-piano --version`, then the
#      program on an X display of ours (Xvfb and openbox outside the root,
#      reached through the shared X socket): its window shows, Esc ends it
#      with 0 and its options.cfg lands in the user's configuration folder
#   4. `apt purge kelvara-piano`: every file the package installed is gone and
#      nothing else changed; then `apt autoremove --purge` brings the system
#      back to the fresh root
# Usage: tests/release/clean-install.sh DEB|BUILD_DIR
#   (a build folder: its kelvara-piano_VERSION_amd64.deb, made by cpack);
#   tests/release/clean-install.sh --mirrors prints the mirrors it would use
# Environment: KELVARA_CACHE_DIR (default ${XDG_CACHE_HOME:-~/.cache}/kelvara),
#   KELVARA_DEBIAN_MIRROR (default: the Debian mirror of this machine's apt
#   sources, /etc/apt/sources.list and sources.list.d/, which also give the
#   security archive).
# Packages that apt downloads are kept in the cache folder too and reused;
# delete the folder to measure a cold run.
set -euo pipefail
export LC_ALL=C

[ $# -eq 1 ] || { echo "usage: $0 DEB|BUILD_DIR|--mirrors" >&2; exit 2; }
fail() { echo "clean install: $*" >&2; exit 1; }
suite=bookworm

# shellcheck source=apt-sources.sh
source "$(dirname "$0")/apt-sources.sh"
# A Debian host's mirror serves every current release, also one its own
# sources do not name.
host_release=$( (. /etc/os-release && [ "${ID:-}" = debian ] && printf '%s' "${VERSION_CODENAME:-}") || true)
find_mirrors() {
  mirror=${KELVARA_DEBIAN_MIRROR:-$(apt_mirror_for "$suite" ${host_release:+"$host_release"} || true)}
  [ -n "$mirror" ] || fail "no Debian mirror among apt's sources: set KELVARA_DEBIAN_MIRROR"
  security=$(apt_mirror_for "$suite-security" ${host_release:+"$host_release-security"} || true)
}
# --mirrors: which mirrors a clean root would be made from, and nothing else.
if [ "$1" = --mirrors ]; then
  find_mirrors
  printf 'release: %s\nsecurity: %s\n' "$mirror" "${security:-(none)}"
  exit 0
fi

if [ -d "$1" ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
  deb=$(cd "$1" && pwd)/kelvara-piano_${version}_amd64.deb
else
  deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fi
[ -f "$deb" ] || { echo "clean install: no $1" >&2; exit 2; }
step() { printf -- '--- clean install: %s (%ss)\n' "$*" "$SECONDS"; }

# chroot, mount and apt need root.
if [ "$(id -u)" -ne 0 ]; then
  exec sudo -E "$0" "$deb"
fi

cache=${KELVARA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvara}/clean-root
tarball="$cache/$suite-minbase.tar"
archives="$cache/archives"
user_id=1000
mkdir -p "$cache" "$archives/partial"

# ------------------------------------------------------------- mounts and cleanup

mounts=()  # mount points, in the order they were made
# shellcheck source=program-window.sh
source "$(dirname "$0")/program-window.sh"

pids=()
root=""
work=""
mount_in_root() { # SOURCE TARGET [mount options...]
  local src=$1 dst=$2
  shift 2
  mkdir -p "$dst"
  mount "$@" "$src" "$dst"
  mounts+=("$dst")
}
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
  done
  mounts=()
}
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  unmount_all
  # Never delete through a mount that is still there (the download cache).
  if [ -n "$work" ] && [ -d "$work" ]; then
    if grep -qF " $work/" /proc/self/mounts; then
      echo "clean install: $work still has mounts; left in place" >&2
    else
      rm -rf --one-file-system "$work"
    fi
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The root is thrown away after the run: dpkg's syncs to disk, most of the
# cost of unpacking, would buy nothing.
apt_fast=(-o Dpkg::Options::=--force-unsafe-io)

# Runs a command inside the root as root, with a plain environment.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# ------------------------------------------------------------- the clean root, once

if [ ! -f "$tarball" ]; then
  find_mirrors
  step "making a minimal Debian 12 root with debootstrap from $mirror"
  work=$(mktemp -d "$cache/bootstrap.XXXXXX")
  root="$work/root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    fail "debootstrap failed: $(tail -n 20 "$work/debootstrap.log")"
  # What a user's Debian 12 has: the release, its updates and security.
  {
    printf 'deb %s %s main\n' "$mirror" "$suite" "$mirror" "$suite-updates"
    # Without a security archive in the host's sources the root goes without.
    [ -z "$security" ] || printf 'deb %s %s main\n' "$security" "$suite-security"
  } >"$root/etc/apt/sources.list"
  # No services are started inside the root.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod 755 "$root/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount_in_root proc "$root/proc" -t proc
  in_root apt-get update -qq >"$work/update.log" 2>&1 || fail "apt-get update failed: $(cat "$work/update.log")"
  in_root apt-get -y -qq dist-upgrade >"$work/upgrade.log" 2>&1 || fail "upgrade failed: $(cat "$work/upgrade.log")"
  in_root apt-get clean
  in_root useradd --create-home --uid "$user_id" --shell /bin/bash player
  unmount_all
  rm -f "$root/etc/resolv.conf"
  tar -C "$root" --numeric-owner -cf "$tarball.new" .
  mv "$tarball.new" "$tarball"
  rm -rf --one-file-system "$work"
  work=""
  step "root cached as $tarball ($(du -m "$tarball" | cut -f1) MB)"
fi

# ------------------------------------------------------------- a fresh copy

step "unpacking the clean root"
work=$(mktemp -d "$cache/run.XXXXXX")
root="$work/root"
mkdir "$root"
tar -C "$root" --numeric-owner -xf "$tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The root keeps the device nodes debootstrap made; this machine's /dev is
# not shared with it. Shared memory is the root's own, as a booted system's.
mount_in_root proc "$root/proc" -t proc
mount_in_root tmpfs "$root/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev
mount_in_root "$archives" "$root/var/cache/apt/archives" --bind
cp "$deb" "$root/tmp/"
package_file="/tmp/$(basename "$deb")"

# Every path of the root with its type, leaving out what apt, dpkg and the
# running system keep changing and what is not part of the system's files.
snapshot() {
  (cd "$root" && find . \( -path ./proc -o -path ./dev -o -path ./sys -o -path ./run -o -path ./tmp \
    -o -path ./home -o -path ./root -o -path ./var/cache -o -path ./var/log -o -path ./var/lib/apt \
    -o -path ./var/lib/dpkg -o -path ./etc/ld.so.cache -o -path ./etc/resolv.conf \) -prune \
    -o -printf '%y %p\n' | sort)
}

# Refreshes the package lists in the tarball (quick when the mirror has not
# changed) so that the dependencies can be found.
step "apt-get update"
in_root apt-get update -qq >"$work/update.log" 2>&1 || fail "apt-get update failed: $(cat "$work/update.log")"
snapshot >"$work/fresh"

# ------------------------------------------------------------- install

step "apt install ./$(basename "$deb")"
in_root apt install -y "${apt_fast[@]}" -o APT::Keep-Downloaded-Packages=true "$package_file" >"$work/install.log" 2>&1 ||
  fail "apt install failed: $(tail -n 30 "$work/install.log")"
grep -E '^(Need to get|After this operation)' "$work/install.log" | sed 's/^/    /' || true
in_root dpkg-query -W -f='${Status}' kelvara-piano | grep -q 'install ok installed' || fail "not installed"
snapshot >"$work/installed"
in_root dpkg -L kelvara-piano | sed 's|^|.|' | sort >"$work/owned"
for f in ./usr/bin/kelvara-piano ./usr/share/kelvara/styles.cfg; do
  grep -qxF "$f" "$work/owned" || fail "dpkg -L does not list $f"
done

# ------------------------------------------------------------- run it

# The user's command line inside the root: no shell or function between, so
# that a program started in the background keeps the process id xdotool
# finds its window by.
as_user=(chroot --userspec="$user_id:$user_id" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/player
  LANG=C.UTF-8)

step "kelvara-piano --version"
version=$(dpkg-deb -f "$deb" Version)
out=$("${as_user[@]}" /usr/bin/kelvara-piano --version 2>"$work/err") || fail "--version ended with $?: $(cat "$work/err")"
[ "$out" = "kelvara-piano $version" ] && [ ! -s "$work/err" ] || fail "--version printed '$out' '$(cat "$work/err")'"

step "the program on an X display"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display_number=$(head -1 "$work/display")
[ -n "$display_number" ] || fail "Xvfb did not start"
# The X socket, shared into the root as a desktop session would have it.
mount_in_root /tmp/.X11-unix "$root/tmp/.X11-unix" --bind
export DISPLAY=":$display_number"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

"${as_user[@]}" DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy JACK_NO_START_SERVER=1 /usr/bin/kelvara-piano \
  >"$work/out" 2>&1 &
piano=$!
pids+=("$piano")
wait_for_main_window "$piano" "$work/out"
end_with_escape "$piano" "$work/out"
[ ! -s "$work/out" ] || fail "the installed program printed: $(cat "$work/out")"
# /usr/bin is not the user's to write: the options go to the user's folder.
[ -f "$root/home/player/.config/kelvara/options.cfg" ] || fail "no ~/.config/kelvara/options.cfg after Esc"
[ ! -e "$root/usr/bin/options.cfg" ] || fail "options.cfg written beside the installed program"
echo "    window 980 x 290 shown with the focus; Esc ended it with 0; options in ~/.config/kelvara"
for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()

# ------------------------------------------------------------- remove

step "apt purge kelvara-piano"
in_root apt purge -y "${apt_fast[@]}" kelvara-piano >"$work/purge.log" 2>&1 || fail "apt purge failed: $(tail -n 30 "$work/purge.log")"
if in_root dpkg-query -W -f='${Status}' kelvara-piano 2>/dev/null | grep -q 'installed'; then
  fail "kelvara-piano still installed after purge"
fi
snapshot >"$work/purged"
paths() { sed 's/^. //' "$1" | sort; }
# Left behind: a path the package owned that is still there while no other
# package needs it (a shared folder such as /usr/share/applications stays).
leftover=$(comm -12 "$work/owned" <(paths "$work/purged") | while read -r p; do
  [ -d "$root/$p" ] && [ -n "$(in_root dpkg-query -S "${p#.}" 2>/dev/null)" ] || echo "$p"
done)
[ -z "$leftover" ] || fail "left after purge: $leftover"
# Purging changed nothing but the package's own files.
comm -13 "$work/installed" "$work/purged" >"$work/made"
[ ! -s "$work/made" ] || fail "purge made new paths: $(head -n 20 "$work/made")"
comm -23 "$work/installed" "$work/purged" >"$work/removed"
comm -23 <(paths "$work/removed") "$work/owned" >"$work/foreign"
[ ! -s "$work/foreign" ] || fail "purge removed paths the package did not own: $(head -n 20 "$work/foreign")"
echo "    $(grep -c . "$work/removed") paths removed, none left"

step "apt autoremove --purge"
in_root apt autoremove --purge -y "${apt_fast[@]}" >"$work/autoremove.log" 2>&1 ||
  fail "apt autoremove failed: $(tail -n 30 "$work/autoremove.log")"
snapshot >"$work/after"
diff "$work/fresh" "$work/after" >"$work/system.diff" ||
  fail "the system differs from the fresh root:
$(head -n 40 "$work/system.diff")"
echo "    the system is the fresh root again"
step "passed"
