#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s each).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
dir="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF
cmake --build "$dir" -j "$(nproc)" --target fuzz_store_file fuzz_readers
for target in fuzz_store_file fuzz_readers; do
  echo "=== $target ($seconds s) ==="
  "$dir/fuzz/$target" -max_len=4200 -max_total_time="$seconds"
done
