#!/usr/bin/env bash
# The robustness bars, each a pass or a fail:
#   leaks  valgrind memcheck over COUNT (1000) calls of every library entry point: no memory
#          error, 0 bytes definitely or indirectly lost;
#   rss    the resident size of a process calling GetVDMFromPolicy and ApplyPolicy 20,000
#          times each stays flat over the second 10,000 calls;
#   soak   the store soak (writers killed at random, two writers at once).
#
#   scripts/robustness.sh [--build DIR] [leaks|rss|soak]...     (default: all three)
#
# The build directory (default build-test-plain, as scripts/test.sh leaves it) is configured
# and the driver built when needed. Everything runs in a scratch store and system root, with a
# private Xvfb for the entry points that open the display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-test-plain"
calls=${TESSEL_ROBUST_CALLS:-1000}
rss_calls=${TESSEL_ROBUST_RSS_CALLS:-20000}
# Growth allowed over the second half of the calls: less than two bytes a call, where a leak of
# even one allocation a call would be 16 bytes or more.
rss_slack_kib=${TESSEL_ROBUST_RSS_SLACK_KIB:-16}
bars=()
while [ $# -gt 0 ]; do
  case $1 in
  --build) build=${2:?--build needs a directory}; shift 2 ;;
  leaks|rss|soak) bars+=("$1"); shift ;;
  *) echo "usage: $0 [--build DIR] [leaks|rss|soak]..." >&2; exit 2 ;;
  esac
done
[ "${#bars[@]}" -gt 0 ] || bars=(leaks rss soak)

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build" -DTESSEL_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tessel_calls tessel-host >/dev/null
driver="$build/robust/tessel_calls"

work=$(mktemp -d)

# shellcheck source=scripts/sandbox.sh
. "$top/scripts/sandbox.sh"
sandbox_sysroot
sandbox_xvfb

failed=0

# Bytes lost of one kind in a valgrind log, 0 when the summary has no such line.
lost() { grep -o "$1 lost: [0-9,]* bytes" "$2" | tail -n 1 | tr -dc 0-9 || true; }

# One entry point under valgrind, in its own store (the entries write and delete records), so
# that entries can run side by side. Prints the entry's line; the full log on a failure.
leak_check() {
  local entry=$1 index=$2 log="$work/valgrind-$2.log" status=0 definite indirect errors
  export TESSEL_POLICY_STORE="$work/store-$index"
  sandbox_store
  valgrind --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --error-exitcode=9 --log-file="$log" \
    "$driver" "$entry" "$calls" >/dev/null || status=$?
  definite=$(lost definitely "$log"); indirect=$(lost indirectly "$log")
  errors=$(grep -o 'ERROR SUMMARY: [0-9]*' "$log" | tr -dc 0-9)
  printf '%-42s definitely lost %s B, indirectly lost %s B, errors %s\n' \
    "$entry" "${definite:-0}" "${indirect:-0}" "${errors:-?}"
  if [ "$status" -ne 0 ]; then
    cat "$log"
    return 1
  fi
}

bar_leaks() {
  echo "=== leaks: valgrind memcheck, $calls calls of each entry point"
  local entry index=0 slots pids=() pid
  slots=$(nproc)
  mkdir -p "$work/leaks"
  while read -r entry; do
    index=$((index + 1))
    # Xvfb is a job of this shell too: wait for a checker, never for it.
    while [ "$(jobs -rp | grep -cvx "$xvfb_pid")" -ge "$slots" ]; do sleep 0.2; done
    ( leak_check "$entry" "$index" >"$work/leaks/$index.out" 2>&1 || touch "$work/leaks/$index.failed" ) &
    pids+=($!)
  done < <("$driver" --list)
  for pid in "${pids[@]}"; do wait "$pid"; done
  for index in $(seq "$index"); do
    cat "$work/leaks/$index.out"
    [ ! -e "$work/leaks/$index.failed" ] || failed=1
  done
}

bar_rss() {
  echo "=== rss: resident size over $rss_calls calls (allowed growth over the second half: $rss_slack_kib KiB)"
  local entry first last
  for entry in GetVDMFromPolicy ApplyPolicy; do
    sandbox_store
    "$driver" "$entry" "$rss_calls" --rss-every $((rss_calls / 10)) >"$work/rss.out"
    # The first half is the warm-up (caches, the display connection, the loader, the
    # allocator's arenas settling in one step or two); the second half must stay flat.
    first=$(awk -v half=$((rss_calls / 2)) '$1 == "rss" && $3 >= half {print $4; exit}' "$work/rss.out")
    last=$(awk '$1 == "rss" {v = $4} END {print v}' "$work/rss.out")
    printf '%-18s RSS %s KiB after %d calls, %s KiB after %d calls: %+d KiB\n' "$entry" "$first" \
      $((rss_calls / 2)) "$last" "$rss_calls" $((last - first))
    if [ $((last - first)) -gt "$rss_slack_kib" ]; then
      failed=1
      cat "$work/rss.out" >&2
    fi
  done
}

# The soak is a ctest of the store (label "soak"); scripts/test.sh runs it with every test.
bar_soak() {
  echo "=== soak: the store under killed and concurrent writers"
  cmake --build "$build" -j "$(nproc)" >/dev/null
  ctest --test-dir "$build" -L soak --output-on-failure --no-tests=error || failed=1
}

for bar in "${bars[@]}"; do "bar_$bar"; done
if [ "$failed" -ne 0 ]; then
  echo "robustness: a bar failed" >&2
  exit 1
fi
echo "robustness: every bar passed (${bars[*]})"
