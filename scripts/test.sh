#!/bin/sh
# Builds everything and runs every test. It shows how far the tests are, what
# failed with its output, the summary, and what was skipped and why; every
# test's line is in build/ctest.log.
set -eu
cd "$(dirname "$0")/.."
# The tests are asked for, whatever an earlier configure of build/ left in
# its cache: without GoogleTest alone they are not built.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDIDI_TESTS=ON
cmake --build build --parallel
if [ ! -f build/tests/CTestTestfile.cmake ]; then
  echo "the tests were not built: GoogleTest is missing (Debian's libgtest-dev)" >&2
  exit 1
fi
log=build/ctest.log
echo "Running the tests; each one's line goes to $log"
# A failed test's lines are shown as they come (its output follows its line),
# a passed or skipped one only as a count.
{
  status=0
  ctest --test-dir build --output-on-failure --timeout 120 --parallel "$(nproc)" || status=$?
  echo "$status" >build/ctest.status
} 2>&1 | tee "$log" | awk '
  /(Passed|Skipped) +[0-9.]+ sec$/ { done++; if (done % 200 == 0) printf "  %d tests done\n", done; next }
  /^ *[0-9]+\/[0-9]+ Test +#/ { failing = 1; print; next }
  /^ *Start +[0-9]+: / { next }
  /tests passed/ { failing = 0; summary = 1 }
  failing || summary { print }'
scripts/skipped.sh build
exit "$(cat build/ctest.status)"
