#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing citybus need,
# only those that are missing. Uses sudo when not root.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git python3
  libsqlite3-dev sqlite3 nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  openjdk-17-jdk-headless
  libsdl2-dev libimgui-dev libgl-dev libgl1-mesa-dri fonts-wqy-microhei xvfb xauth
  libpng-dev zlib1g-dev
  clang libclang-rt-14-dev  # the fuzz preset: clang and its libFuzzer runtime
  xdg-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
