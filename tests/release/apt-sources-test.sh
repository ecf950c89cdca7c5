#!/usr/bin/env bash
# apt-sources.sh on sample apt sources: the Debian mirror found among
# vendors' archives, disabled and source-only entries, in both formats.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=apt-sources.sh
source "$here/apt-sources.sh"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
expect() { # WHAT EXPECTED FILES SUITE...
  local what=$1 expected=$2 files=$3 got
  shift 3
  got=$(APT_SOURCE_FILES=$files apt_mirror_for "$@") || got="(none)"
  if [ "$got" != "$expected" ]; then
    printf 'FAIL %s: expected %s, got %s\n' "$what" "$expected" "$got" >&2
    failures=$((failures + 1))
  fi
}

# One-line format: a vendor's archive for the same release comes first but
# has no main; options in brackets, comments and source entries are skipped.
cat >"$dir/sources.list" <<'EOF'
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/vendor.gpg] https://vendor.example/linux/debian bookworm stable
deb-src http://source-only.example/debian bookworm main
deb [ arch=amd64 ] http://mirror-one.example/debian/ bookworm main contrib # the release
deb http://mirror-one.example/debian bookworm-updates main
deb http://security-one.example/debian-security bookworm-security main
EOF
expect "one-line release" http://mirror-one.example/debian "$dir/sources.list" bookworm
expect "one-line security" http://security-one.example/debian-security "$dir/sources.list" bookworm-security

# deb822: a disabled paragraph first, several URIs and suites, a field
# continued on the next line, field names in any case.
cat >"$dir/debian.sources" <<'EOF'
Types: deb
URIs: http://disabled.example/debian
Suites: bookworm
Components: main
Enabled: no

# The release and its updates.
Types: deb-src deb
uris: http://mirror-two.example/debian
 http://mirror-three.example/debian
Suites: bookworm
  bookworm-updates
Components: contrib
 main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://source-only.example/debian
Suites: bookworm-security
Components: main

Types: deb
URIs: http://security-two.example/debian-security
Suites: bookworm-security
Components: main
EOF
expect "deb822 release" http://mirror-two.example/debian "$dir/debian.sources" bookworm
expect "deb822 updates" http://mirror-two.example/debian "$dir/debian.sources" bookworm-updates
expect "deb822 security" http://security-two.example/debian-security "$dir/debian.sources" bookworm-security

# A newer Debian whose sources name only its own release: its mirror, tried
# second, serves ours too.
cat >"$dir/trixie.sources" <<'EOF'
Types: deb
URIs: http://mirror-four.example/debian
Suites: trixie trixie-updates
Components: main
EOF
expect "the host's own release, tried second" http://mirror-four.example/debian "$dir/trixie.sources" bookworm trixie
expect "the suites in their order, whatever the files' order" http://mirror-one.example/debian \
  "$dir/trixie.sources $dir/sources.list" bookworm trixie

# No Debian archive at all, or no readable file: nothing found.
expect "no Debian entry" "(none)" "$dir/sources.list" trixie
expect "no file" "(none)" "$dir/missing.list" bookworm

[ "$failures" -eq 0 ] || exit 1
echo "apt sources: all cases passed"
