#!/usr/bin/env bash
# Builds the module and the C++ tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs both suites under them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-sanitize

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLIN_SANITIZE=ON -DMORLIN_BUILD_TESTS=ON
cmake --build "$build" --parallel "$(node scripts/build-jobs.js)"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --test-dir "$build" --output-on-failure -j 8

# Node.js itself is not built with the sanitizer: its runtime has to be loaded
# first, and leaks of the host at exit are not ours to report.
LD_PRELOAD="$(g++ -print-file-name=libasan.so)" \
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
MORLIN_SOURCEMAP_MODULE="$PWD/$build/morlin_sourcemap.node" \
MORLIN_TEST_SANITIZED=1 \
  node --test node/test/
