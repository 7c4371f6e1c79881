#!/usr/bin/env bash
# Builds every libFuzzer target in fuzz/ with clang and runs each for a while (default 60 s),
# starting from its committed seed corpus fuzz/corpus/<target>/. New inputs go to a scratch
# corpus, so the committed one changes only by hand. Fails when any target finds something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"
dir="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"

# A target is a source in fuzz/ that defines the libFuzzer entry point.
mapfile -t targets < <(grep -l 'LLVMFuzzerTestOneInput' "$top"/fuzz/*.cpp | xargs -n1 basename | sed 's/\.cpp$//')
[ "${#targets[@]}" -gt 0 ] || { echo "fuzz.sh: no targets in fuzz/" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  echo "=== $target ($seconds s)"
  [ -x "$dir/fuzz/$target" ] || { echo "fuzz.sh: $target is not built (missing from fuzz/CMakeLists.txt?)" >&2; exit 1; }
  seeds="$top/fuzz/corpus/$target"
  if [ -d "$seeds" ]; then
    echo "seeds: $(find "$seeds" -type f | wc -l) files in fuzz/corpus/$target"
  else
    echo "fuzz.sh: warning: $target has no seed corpus in fuzz/corpus/$target" >&2
    seeds=
  fi
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if (cd "$work" && "$dir/fuzz/$target" -max_len=4200 -max_total_time="$seconds" -timeout=25 \
        -print_final_stats=1 "$work/$target" ${seeds:+"$seeds"} >"$log" 2>&1); then
    grep -E '^(INFO: seed corpus|Done|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
  else
    tail -n 60 "$log" >&2
    echo "fuzz.sh: $target found a fault (the input is in $dir/crashes)" >&2
    mkdir -p "$dir/crashes"
    cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$dir/crashes/" 2>/dev/null || true
    exit 1
  fi
done
echo "fuzz.sh: ${#targets[@]} targets ran $seconds s each and found nothing"
