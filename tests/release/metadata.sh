#!/usr/bin/env bash
# What desktops and software centres read, checked as `cmake --install` lays
# it out:
#   1. the desktop entry, named after the program's reverse-DNS id:
#      desktop-file-validate has nothing to say
#   2. the AppStream metainfo of the same id: `appstreamcli validate
#      --pedantic` passes; the only note left is the one explained below
#   3. the metainfo agrees with the build: its launchable is the installed
#      desktop entry, the binary it provides is installed, its release is the
#      project version, its licences are MIT
#   4. the same tree through `appstreamcli validate-tree`, which reads the
#      metainfo and the desktop entry together
# Usage: tests/release/metadata.sh BUILD_DIR   (a configured Linux build)
set -euo pipefail
build=$(cd "$1" && pwd)
fail() { echo "metadata test: $*" >&2; exit 1; }

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cached CMAKE_PROJECT_VERSION)
app_id=$(cached KELVARA_APP_ID)
[ -n "$version" ] && [ -n "$app_id" ] || fail "no version or KELVARA_APP_ID in $build/CMakeCache.txt"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvara-metadata.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/usr"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$scratch/install.log")"
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -f "$desktop" ] || fail "no share/applications/$app_id.desktop"
[ -f "$metainfo" ] || fail "no share/metainfo/$app_id.metainfo.xml"
others=$(find "$prefix/share/applications" "$prefix/share/metainfo" -type f ! -path "$desktop" ! -path "$metainfo")
[ -z "$others" ] || fail "other desktop entries or metainfo files: $others"

# ---------------------------------------------------------------- desktop entry
out=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
echo "metadata test: desktop-file-validate $(basename "$desktop"): no remarks"

# ---------------------------------------------------------------- AppStream
# The program's only address is under the reserved .example domain, which the
# validator's list of top-level domains lacks: it calls the id "maybe not
# reverse-DNS" (an info note). Everything else must be clean. No network: the
# homepage does not exist yet, and the result must not depend on the mirror of
# the day.
explained='^ *I: [^ ]+ cid-maybe-not-rdns '
validate() { # appstreamcli ARGS...: fails on an error or an unexplained note
  local out rc=0
  out=$(appstreamcli "$@" 2>&1) || rc=$?
  echo "$out" | sed 's/^/    /'
  [ "$rc" = 0 ] || fail "appstreamcli $1 failed ($rc)"
  if echo "$out" | grep -E '^ *[EWIP]: ' | grep -vqE "$explained"; then
    fail "appstreamcli $1: notes beyond the explained one"
  fi
}
validate validate --pedantic --no-net "$metainfo"
validate validate-tree --pedantic --no-net "$scratch"

# The metainfo's values against the build.
value() { # TAG [ATTRIBUTE]: the text (or the attribute) of each such element
  if [ $# -eq 1 ]; then
    sed -n "s|.*<$1[^>]*>\\([^<]*\\)</$1>.*|\\1|p" "$metainfo"
  else
    sed -n "s|.*<$1 [^>]*$2=\"\\([^\"]*\\)\".*|\\1|p" "$metainfo"
  fi
}
[ "$(value id)" = "$app_id" ] || fail "metainfo id '$(value id)', not $app_id"
[ "$(value launchable)" = "$app_id.desktop" ] || fail "launchable '$(value launchable)'"
[ "$(value binary)" = kelvara-piano ] && [ -x "$prefix/bin/kelvara-piano" ] ||
  fail "provided binary '$(value binary)' is not the installed program"
[ "$(value release version)" = "$version" ] || fail "release '$(value release version)', not $version"
[ -n "$(value release date)" ] || fail "the release has no date"
[ "$(value metadata_license)" = MIT ] && [ "$(value project_license)" = MIT ] ||
  fail "licences '$(value metadata_license)' '$(value project_license)'"
grep -q '<content_rating type="oars-1.1"' "$metainfo" || fail "no OARS content rating"
echo "metadata test: $app_id passed (release $version)"
