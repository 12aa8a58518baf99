#!/usr/bin/env bash
# Sets up, builds and starts the alarm clock.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEZAMERUN_BUILD_TESTS=OFF
cmake --build "$build"

echo "The alarm's core is built, but the windows do not exist yet: there is nothing to start."
