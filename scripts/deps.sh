#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need, if any is missing.
set -euo pipefail
packages=(
  cmake ninja-build pkg-config g++ make
  g++-mingw-w64-x86-64-posix mingw-w64 directx-headers-dev googletest
  wine wine64 xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic
  libstb-dev vulkan-validationlayers
)
# The software Vulkan driver comes from Debian's backports: the release's own (Mesa 22) has no
# descriptor indexing, without which Wine's Direct3D 12 binds no descriptor table (no texture reads).
mesa_min=25
backports=/etc/apt/sources.list.d/velosari-backports.sources

# The backports source is the release's own main source with the suite <release>-backports: the same
# URIs and signing key, read from the machine's apt configuration (deb822 .sources files or one-line
# .list entries), so that this script names no package server of its own.
backports_source() {
  . /etc/os-release
  local suite=$VERSION_CODENAME found
  found=$(
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # One stanza per blank-line-separated block; print "URIs|Signed-By" of a deb stanza for the release.
      awk -v suite="$suite" '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && uris != "")
            print uris "|" key
          types = ""; suites = ""; uris = ""; key = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]*#/ { next }
        tolower($1) == "types:" { sub(/^[^:]*:[ \t]*/, ""); types = $0 }
        tolower($1) == "suites:" { sub(/^[^:]*:[ \t]*/, ""); suites = $0 }
        tolower($1) == "uris:" { sub(/^[^:]*:[ \t]*/, ""); uris = $0 }
        tolower($1) == "signed-by:" { sub(/^[^:]*:[ \t]*/, ""); key = $0 }
        END { flush() }' "$f"
    done
    # One-line form: deb [options] URI suite components...
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v suite="$suite" '
        $1 == "deb" {
          opts = ""; i = 2
          if ($2 ~ /^\[/) { while (i <= NF) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } i++ } }
          if ($(i + 1) == suite) {
            key = ""
            if (match(opts, /signed-by=[^] ]*/)) key = substr(opts, RSTART + 10, RLENGTH - 10)
            print $i "|" key
          }
        }'
  )
  found=$(printf '%s\n' "$found" | sed -n 1p)
  if [ -z "$found" ]; then
    echo "No apt source for the release '$suite' is configured on this machine, so its backports" >&2
    echo "source cannot be derived; add the release's source to apt and run this again." >&2
    return 1
  fi
  local uris=${found%%|*} key=${found#*|}
  printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\n' "$uris" "$suite"
  [ -z "$key" ] || printf 'Signed-By: %s\n' "$key"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
mesa=$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || true)
need_mesa=0
[ "${mesa%%.*}" -ge "$mesa_min" ] 2>/dev/null || need_mesa=1

if [ ${#missing[@]} -gt 0 ] || [ $need_mesa -eq 1 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if [ $need_mesa -eq 1 ] && [ ! -f "$backports" ]; then
    line=$(backports_source) || exit 1
    echo "$line" | $SUDO tee "$backports" >/dev/null
  fi
  $SUDO apt-get update
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "${missing[@]}"
  fi
  if [ $need_mesa -eq 1 ]; then
    . /etc/os-release
    echo "Installing the software Vulkan driver from ${VERSION_CODENAME}-backports"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y \
      -t "${VERSION_CODENAME}-backports" mesa-vulkan-drivers
  fi
fi
