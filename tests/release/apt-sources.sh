# Sourced by clean-install.sh: the Debian mirror this machine's apt already
# uses, so that the clean system is made from the mirror the user chose (and
# the tree names none).
#
#   apt_entries FILE...        "URI SUITE" for each enabled binary ("deb")
#                              entry with the component main, one-line
#                              (.list) and deb822 (.sources); other archives
#                              (a vendor's "bookworm stable") lack main
#   apt_mirror_for SUITE...    the first URI serving one of the suites, tried
#                              in order, from the system's sources (or from
#                              APT_SOURCE_FILES, for tests); fails if none
# shellcheck shell=bash

apt_entries() {
  local file
  for file in "$@"; do
    [ -r "$file" ] || continue
    case $file in
      *.sources)
        # deb822: paragraphs of fields; a line starting with a space
        # continues the field above it.
        awk '
          function flush() {
            if (types ~ /(^|[ \t])deb([ \t]|$)/ && components ~ /(^|[ \t])main([ \t]|$)/ && tolower(enabled) != "no")
              for (u = 1; u <= split(uris, us, " "); u++)
                for (s = 1; s <= split(suites, ss, " "); s++) print us[u], ss[s]
            types = uris = suites = components = enabled = field = ""
          }
          /^#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ {
            if (field == "uris") uris = uris " " $0
            else if (field == "suites") suites = suites " " $0
            else if (field == "components") components = components " " $0
            next
          }
          {
            name = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
            field = name
            if (name == "types") types = value
            else if (name == "uris") uris = value
            else if (name == "suites") suites = value
            else if (name == "components") components = value
            else if (name == "enabled") { enabled = value; gsub(/[ \t]/, "", enabled) }
          }
          END { flush() }
        ' "$file"
        ;;
      *)
        # One line per entry: deb [options] URI SUITE COMPONENT...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" |
          awk '$1 == "deb" { for (c = 4; c <= NF; c++) if ($c == "main") { print $2, $3; next } }'
        ;;
    esac
  done
}

apt_mirror_for() {
  local files=() wanted uri suite
  if [ -n "${APT_SOURCE_FILES:-}" ]; then
    read -r -a files <<<"$APT_SOURCE_FILES"
  else
    files=(/etc/apt/sources.list)
    shopt -s nullglob
    files+=(/etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
  fi
  for wanted in "$@"; do
    while read -r uri suite; do
      if [ "$suite" = "$wanted" ]; then
        printf '%s\n' "${uri%/}"
        return 0
      fi
    done < <(apt_entries "${files[@]}")
  done
  return 1
}
