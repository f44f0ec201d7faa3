#!/bin/sh
# Builds everything and runs every test; ends with what was skipped and why.
set -eu
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel
status=0
ctest --test-dir build --output-on-failure --timeout 120 --parallel "$(nproc)" || status=$?
scripts/skipped.sh build
exit $status
