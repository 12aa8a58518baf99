#!/usr/bin/env bash
# Sets up, builds and starts the alarm clock (it needs a desktop session).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMEZAMERUN_BUILD_TESTS=OFF
cmake --build "$build"

exec "$build/app/mezamerun"
