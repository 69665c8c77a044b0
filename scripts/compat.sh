#!/usr/bin/env bash
# `make compat`: installs the applications it drives (Debian packages, only what is missing),
# builds Velloq in Release and runs scripts/compat.py against each application. Not part of
# `make test`: it needs large applications and takes minutes. Extra arguments name applications.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(gedit gnome-text-editor kate emacs-gtk chromium xterm alacritty
  xinput xclip xdotool x11-utils xvfb openbox dbus at-spi2-core coreutils fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "compat: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

bash scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVELLOQ_TESTS=OFF >/dev/null
cmake --build build/release -j "${JOBS:-$(nproc)}" --target velloq
python3 scripts/compat.py build/release/Sources/QuorinAction/velloq "$@"
