#!/usr/bin/env bash
# Sets up, builds with every warning an error and under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMEZAMERUN_WERROR=ON -DMEZAMERUN_SANITIZE=ON
cmake --build "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The Windows layers, cross-built with MinGW-w64 and tested under Wine.
scripts/test_windows.sh

# The fuzz targets: a separate clang build, each target run for a bounded
# time from its starting corpus and from what earlier runs here found. A
# crash, a sanitizer report or a broken rule fails the run and keeps the input.
fuzz=build/fuzz
fuzz_seconds=25
fuzz_targets=(int_conversion settings ini_document)
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMEZAMERUN_FUZZ=ON -DMEZAMERUN_WERROR=ON -DMEZAMERUN_WITH_GUI=OFF -DMEZAMERUN_BUILD_TESTS=OFF
cmake --build "$fuzz" --target "${fuzz_targets[@]/%/_fuzz}"
for target in "${fuzz_targets[@]}"; do
  work="$fuzz/runs/$target"
  mkdir -p "$work/corpus"
  if ! "$fuzz/tests/fuzz/${target}_fuzz" -max_total_time="$fuzz_seconds" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/corpus" "tests/fuzz/corpus/$target" >"$work/last.log" 2>&1; then
    tail -n 40 "$work/last.log"
    echo "fuzz $target: FAILED (the input is kept in $work/, the whole log in $work/last.log)" >&2
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/last.log")
  echo "fuzz $target: passed, ${executions:-?} executions in ${fuzz_seconds} s"
done

# The Debian package as a user gets it: built from a Release build, checked
# by Debian's validators and lintian, installed, run and purged again.
scripts/test_package.sh
