#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need, if any is missing.
set -euo pipefail
packages=(
  cmake ninja-build pkg-config g++ make
  g++-mingw-w64-x86-64-posix mingw-w64 directx-headers-dev googletest
  wine wine64 mesa-vulkan-drivers xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic
  libstb-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
