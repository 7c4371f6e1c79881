#!/usr/bin/env bash
# Builds the whole tree for the host's 32-bit x86 (i386 multiarch libraries, -m32) and runs every
# test in it, the GUI tests under their own Xvfb included. Run scripts/setup.sh first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="${1:-$top/build-i386}"
jobs=$(nproc)

cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i386-linux-gnu.cmake" \
  -DTESSEL_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dir" -j "$jobs"
# Everything built must really be 32-bit: a stray 64-bit object would make the run prove nothing.
wrong=$(find "$dir" -type f \( -name '*.so' -o -perm -u+x \) -exec file {} + |
        grep 'ELF 64-bit' || true)
if [ -n "$wrong" ]; then
  echo "64-bit objects in the i386 build:" >&2
  echo "$wrong" >&2
  exit 1
fi
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
