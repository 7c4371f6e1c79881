#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while (default 60 s each).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
dir="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF
cmake --build "$dir" -j "$(nproc)" --target fuzz_store_file fuzz_readers fuzz_credrule fuzz_netcred
for target in fuzz_store_file fuzz_readers fuzz_credrule fuzz_netcred; do
  echo "=== $target ($seconds s) ==="
  # Committed seeds are read, never written: new inputs go to the build tree.
  corpus=()
  if [ -d "$top/fuzz/corpus/$target" ]; then
    mkdir -p "$dir/corpus/$target"
    corpus=("$dir/corpus/$target" "$top/fuzz/corpus/$target")
  fi
  "$dir/fuzz/$target" -max_len=4200 -max_total_time="$seconds" "${corpus[@]}"
done
