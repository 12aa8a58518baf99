#!/usr/bin/env bash
# Cross-builds the toolkit-free core and the Windows layers (the settings file
# through the private profile functions, the alarm sound through PlaySoundA,
# keeping the machine awake) with MinGW-w64, and runs their tests under Wine.
# Part of scripts/test.sh; runs alone too.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/mingw
cmake -S . -B "$build" -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake -DMEZAMERUN_WERROR=ON \
  -DMEZAMERUN_WITH_GUI=OFF -DCMAKE_CROSSCOMPILING_EMULATOR=wine
cmake --build "$build"

# A Wine prefix of the run's own, made afresh and removed at the end, so no
# earlier run's files (a settings file in its Windows directory) count. Console
# programs need no display; without one, Wine also asks nothing while it makes
# the prefix. Mono and Gecko are left out: nothing here needs them.
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/mezamerun-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

# One Wine server for the whole run, started before the prefix is made: one
# started and ended with each test could be leaving just as the next test
# comes, which then fails unheard. Wine's own services, started with the
# prefix, stay with it and keep no test's output open. While it makes the
# prefix, Wine notes that it has no 32-bit part and no working directory yet:
# both harmless here.
wineserver --persistent
wine wineboot --init
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
