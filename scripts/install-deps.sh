#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: installs only what is missing and refreshes the package lists only then.
# `install-deps.sh fuzz` adds what the libFuzzer targets need.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  libicu-dev nlohmann-json3-dev libssl-dev libsystemd-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zsh zip unzip
  # Selection capture and the application: Qt 6 Widgets, X11 extensions, AT-SPI, HTML parsing,
  # HTTP, zip archives, the Secret Service, text shaping off the main thread, JavaScriptCore.
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  libx11-dev libx11-xcb-dev libxcb1-dev libxtst-dev libxfixes-dev libxres-dev libxkbcommon-dev libxcursor-dev adwaita-icon-theme
  libatspi2.0-dev libglib2.0-dev libxml2-dev libcurl4-openssl-dev libzip-dev libsecret-1-dev libharfbuzz-dev
  libjavascriptcoregtk-4.1-dev
  # Tests of platform code: a private X server, window manager, session bus and keyring; GTK 3
  # for a fixture application; hyperfine for whole-process timings.
  xvfb xauth x11-utils openbox xcompmgr xdotool xclip dbus dbus-x11 at-spi2-core gnome-keyring
  libgtk-3-dev hyperfine
  # A clipboard manager that runs headless, for the clipboard tests.
  parcellite
  # An XEmbed system tray that runs under Xvfb, for the tray icon's tests and benchmark.
  trayer
  # Opening reply links and folders for the user.
  xdg-utils
  # Word completion (the spell checker and its US English word list) and the top-level domains
  # the link detector accepts for bare domain names.
  libhunspell-dev hunspell-en-us publicsuffix
  # A journal of the tests' own for the log dump (systemd-journald, journalctl, logger), and
  # GIO's launcher for the desktop entry's test.
  systemd bsdutils libglib2.0-bin
  # The first page of a PDF result file, rendered for the result card's preview.
  libpoppler-qt6-dev
  # Installing and packaging: the icon's fixed sizes drawn from its SVG, the desktop entry's
  # and the AppStream metadata's validators, CPack's Debian package (file, dpkg-shlibdeps) and
  # its check.
  librsvg2-bin desktop-file-utils appstream file dpkg-dev lintian
  # Define and Translate: dictd databases (GCIDE, WordNet) read through zlib, dictzip for the
  # tests' own databases, the language recognizer (CLD2), and Apertium with its English-Spanish
  # pair.
  zlib1g-dev dict-gcide dict-wn dictzip libcld2-dev apertium apertium-eng-spa
)
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    echo "install-deps: not root; run as root: apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
else
  SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
# Wait for another package manager run instead of failing on its lock.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
