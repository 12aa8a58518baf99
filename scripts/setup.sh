#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is
# missing. Run as root, or as a user who may use sudo.
# Usage: setup.sh [bench]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  libgtest-dev
  g++-mingw-w64-x86-64-posix googletest wine wine64
  qt6-base-dev qt6-base-private-dev libpulse-dev libasound2-dev libxcb1-dev libxcb-screensaver0-dev libdbus-1-dev
  qt6-qpa-plugins qt6-wayland qt6-translations-l10n weston
  fonts-ipafont-gothic fonts-ipafont-mincho fonts-liberation
  # A Chinese font, which the tests need beside the Japanese ones: it would
  # draw kanji in Chinese forms wherever the program named no Japanese face.
  fonts-wqy-zenhei
  pulseaudio pulseaudio-utils libasound2-plugins
  dbus-daemon python3-dbusmock at-spi2-core python3-pyatspi faketime
  dpkg-dev file desktop-file-utils appstream lintian man-db groff-base xvfb openbox xdotool x11-utils inotify-tools
  libcap2-bin
)

# Optional groups, named on the command line: `bench` adds what
# scripts/bench.sh needs (a virtual X server and window manager, X tools to
# watch and drive the windows, a fake clock, a private sound server and
# session bus, perf to count wake-ups).
for group in "$@"; do
  case "$group" in
    bench) packages+=(xvfb openbox xdotool faketime x11-utils procps pulseaudio pulseaudio-utils dbus-daemon linux-perf) ;;
    *) echo "setup.sh: unknown package group '$group' (known: bench)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
