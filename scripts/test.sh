#!/usr/bin/env bash
# Builds tessel twice, plain and with AddressSanitizer + UndefinedBehaviorSanitizer, and runs
# every test in both builds. Run scripts/setup.sh first on a new machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

for variant in plain sanitize; do
  dir="$top/build-test-$variant"
  options=(-DTESSEL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = sanitize ] && options+=(-DTESSEL_SANITIZE=ON)
  echo "=== $variant build ==="
  cmake -S "$top" -B "$dir" "${options[@]}"
  cmake --build "$dir" -j "$jobs"
  echo "=== $variant tests ==="
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
