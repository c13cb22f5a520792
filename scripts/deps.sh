#!/usr/bin/env bash
# Installs every Debian package the build, the game and the tests need, if any is missing.
set -euo pipefail
packages=(
  cmake ninja-build pkg-config g++ make
  g++-mingw-w64-x86-64-posix mingw-w64 directx-headers-dev googletest
  wine wine64 xvfb xdotool x11-utils imagemagick fonts-ipafont-gothic
  libstb-dev
)
# The software Vulkan driver comes from Debian's backports: the release's own (Mesa 22) has no
# descriptor indexing, without which Wine's Direct3D 12 binds no descriptor table (no texture reads).
mesa_min=25
backports=/etc/apt/sources.list.d/velosari-backports.list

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
    . /etc/os-release
    echo "deb http://deb.debian.org/debian ${VERSION_CODENAME}-backports main" | $SUDO tee "$backports" >/dev/null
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
