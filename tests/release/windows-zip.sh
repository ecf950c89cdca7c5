# The Windows download, sourced by tests/win32/run.sh (which sets $wine,
# $build, $out, DISPLAY and the helpers fail, start_program, expect_exit):
#   1. `cpack` makes kelvara-piano-VERSION-win64.zip, holding exactly the
#      program, the help page, styles.cfg, LICENSE.txt and README.txt in one
#      folder, and the SoundFont folder: TimGM6mb.sf2 as Debian ships it,
#      with its copyright, the GPL-2 and a read-me; LICENSE.txt is the
#      project's LICENSE
#   2. the program's resources read back with wrestool and icotool: an icon
#      group with every size from 16 to 256, whose pictures are the ones drawn
#      from the SVG, and a VERSIONINFO with the project's version in its
#      numbers and its strings
#   3. the unzipped program, started under Wine from its own folder, shows its
#      window with that icon, ends on Esc with 0 and keeps options.cfg beside
#      itself

check_windows_zip() {
  local version zip folder dir exe
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || fail "zip: no project version in the build's cache"
  zip="$build/kelvara-piano-$version-win64.zip"
  folder="kelvara-piano-$version-win64"
  rm -f "$zip"
  (cd "$build" && cpack -G ZIP >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "zip: cpack failed"; }
  [ -f "$zip" ] || fail "zip: cpack made no $(basename "$zip")"

  local expected files
  expected=$(printf '%s\n' "$folder/Help/Kelvara Virtual Piano Keyboard.html" "$folder/LICENSE.txt" "$folder/README.txt" \
    "$folder/kelvara-piano.exe" "$folder/styles.cfg" "$folder/SoundFont/TimGM6mb.sf2" \
    "$folder/SoundFont/COPYRIGHT.txt" "$folder/SoundFont/GPL-2.txt" "$folder/SoundFont/README.txt" | LC_ALL=C sort)
  files=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
  [ "$files" = "$expected" ] || fail "zip: files differ:
$(diff <(echo "$expected") <(echo "$files") || true)"
  dir="$out/unzipped"
  rm -rf "$dir"
  unzip -q "$zip" -d "$dir"
  cmp -s "$dir/$folder/LICENSE.txt" "$top/LICENSE" || fail "zip: LICENSE.txt is not the project's LICENSE"
  cmp -s "$dir/$folder/SoundFont/TimGM6mb.sf2" /usr/share/sounds/sf2/TimGM6mb.sf2 ||
    fail "zip: SoundFont/TimGM6mb.sf2 is not Debian's"
  cmp -s "$dir/$folder/SoundFont/COPYRIGHT.txt" /usr/share/doc/timgm6mb-soundfont/copyright ||
    fail "zip: SoundFont/COPYRIGHT.txt is not the SoundFont's copyright file"
  echo "zip: $(basename "$zip") holds exactly: $(echo "$files" | sed "s|^$folder/||" | paste -sd, | sed 's/,/, /g')"
  exe="$dir/$folder/kelvara-piano.exe"

  # ---- the icon
  local res="$out/resources" sizes
  rm -rf "$res"
  mkdir -p "$res"
  wrestool -x --type=group_icon "$exe" >"$res/program.ico" || fail "zip: the program has no icon group"
  [ -s "$res/program.ico" ] || fail "zip: the program has no icon group"
  sizes=$(icotool -l "$res/program.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | paste -sd' ')
  [ "$sizes" = "16x16 24x24 32x32 48x48 64x64 128x128 256x256" ] || fail "zip: icon sizes are '$sizes'"
  icotool -x -o "$res" "$res/program.ico" || fail "zip: the icon's pictures cannot be read"
  local size picture differ
  for size in 16 32 256; do
    picture=$(ls "$res"/program_*_"${size}x${size}x32.png")
    differ=$(compare -metric AE "$build/windows-resources/icon-$size.png" "$picture" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "zip: the ${size}-pixel icon is not the one drawn from the SVG ($differ pixels differ)"
  done

  # ---- VERSIONINFO: the fixed numbers after the 0xFEEF04BD signature, then
  # the strings (UTF-16) as key and value, one after the other.
  wrestool -x --raw --type=version "$exe" >"$res/version.bin" || fail "zip: the program has no VERSIONINFO"
  local at numbers major minor patch
  at=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$res/version.bin" | head -1 | cut -d: -f1)
  [ -n "$at" ] || fail "zip: VERSIONINFO without its fixed part"
  # dwFileVersionMS, dwFileVersionLS, dwProductVersionMS, dwProductVersionLS
  # as 16-bit words, low half first.
  numbers=$(od -An -tu2 -j $((at + 8)) -N16 "$res/version.bin" | xargs)
  IFS=. read -r major minor patch <<<"$version"
  [ "$numbers" = "$minor $major 0 $patch $minor $major 0 $patch" ] ||
    fail "zip: VERSIONINFO numbers are '$numbers' for $version"
  local strings key value
  strings=$(strings -el "$res/version.bin")
  while IFS='|' read -r key value; do
    grep -A1 -xF "$key" <<<"$strings" | tail -n 1 | grep -qxF "$value" ||
      fail "zip: VERSIONINFO $key is not '$value': $(grep -A1 -xF "$key" <<<"$strings" | tail -n 1)"
  done <<EOF
ProductName|Kelvara Virtual Piano Keyboard
FileDescription|Kelvara Virtual Piano Keyboard
ProductVersion|$version
FileVersion|$version
LegalCopyright|Copyright (c) 2026 The Kelvara developers
OriginalFilename|kelvara-piano.exe
EOF
  echo "zip: icon $sizes (pictures as drawn from the SVG); VERSIONINFO $version with product name, description, copyright"

  # ---- the unzipped program
  local id ids window="" X Y WIDTH HEIGHT
  rm -f "$dir/$folder/options.cfg"
  start_program unzipped "$exe"
  for _ in $(seq 150); do
    ids=$(xdotool search --onlyvisible --classname 'kelvara-piano.exe' 2>/dev/null || true)
    for id in $ids; do
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
      if [ "${WIDTH:-}" = 980 ] && [ "${HEIGHT:-}" = 290 ]; then window=$id; fi
    done
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "zip: the unzipped program showed no 980 x 290 window"
  # Wine hands the window's icon to the X desktop as width, height and ARGB
  # pixels; its 32-pixel picture must be ours (alpha left out: Wine may
  # premultiply the colours at the transparent edge).
  xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= //; s/, /\n/g' >"$res/wm-icon"
  local shown drawn
  shown=$(awk 'BEGIN { i = 1 } { v[i++] = $1 } END {
      for (j = 1; j < i; j += 2 + v[j] * v[j + 1]) if (v[j] == 32 && v[j + 1] == 32) {
        for (k = 0; k < 1024; k++) { p = v[j + 2 + k]; if (int(p / 16777216) == 255) printf "%06X\n", p % 16777216 }
        exit } }' "$res/wm-icon")
  drawn=$(convert "$build/windows-resources/icon-32.png" -depth 8 txt:- |
    awk '/^[0-9]/ { c = $3; gsub(/[#]/, "", c); if (substr(c, 7, 2) == "FF") print substr(c, 1, 6) }')
  [ -n "$shown" ] || fail "zip: the window has no 32-pixel icon (_NET_WM_ICON: $(head -c 200 "$res/wm-icon"))"
  [ "$shown" = "$drawn" ] || fail "zip: the window's icon is not the program's ($(wc -l <<<"$shown") opaque pixels shown, $(wc -l <<<"$drawn") drawn)"
  sleep 0.3
  xdotool key Escape
  expect_exit unzipped 0
  [ -f "$dir/$folder/options.cfg" ] || fail "zip: no options.cfg beside the unzipped program after Esc"
  echo "zip: the unzipped program shows its window with its icon, Esc ends it with 0, options.cfg beside it"
}
