#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehavior-
# Sanitizer, and runs each for a bounded time (seconds, default 60) from the
# seed corpus in fuzz/corpus/. New inputs go to build-fuzz/corpus/, findings
# to build-fuzz/findings/.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  -DDIDI_FUZZ=ON -DDIDI_TESTS=OFF -DDIDI_DOS=OFF -DDIDI_STATIC=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build build-fuzz --parallel
mkdir -p build-fuzz/findings
for target in key_decoder dialogue locator packet; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "== fuzz_$target: $seconds s"
  build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" \
    "build-fuzz/corpus/$target" "fuzz/corpus/$target" 2>&1 |
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|Done [0-9]+ runs|==[0-9]+==ERROR|SUMMARY)' || true
  if ls "build-fuzz/findings/$target-"* >/dev/null 2>&1; then
    echo "fuzz_$target found a fault:" build-fuzz/findings/$target-*
    exit 1
  fi
done
