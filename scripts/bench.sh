#!/usr/bin/env bash
# Measures the deliverables side by side with the unavoidable work, in the same run, and prints
# one ratio per line (ours / the baseline, with both times and the goal).
#
#   scripts/bench.sh [--quick]
#
# In-process work runs under Google Benchmark (median of repetitions); the setup program's
# start-up is timed over repeated whole-process runs, alternating with a minimal libglade
# program, both ended at their first mapped window by the same GTK module. --quick only checks
# that every benchmark runs (CI). A ratio over its goal is reported, not failed: a benchmark is
# not a test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# The plain build that scripts/test.sh leaves, with the benchmarks added: only they are built.
build="$top/build-test-plain"
quick=0
[ "${1:-}" = --quick ] && quick=1

cmake -S "$top" -B "$build" -DTESSEL_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target bench_store bench_policy exit_on_map glade_minimal \
  tessel_setup tessel_setup_data tessel-host tessel_policy rendal_printers >/dev/null

# The store on a real disk (the build folder), not a tmpfs, so that durable writes cost what
# they cost on a device.
mkdir -p "$build/bench-work"
work=$(mktemp -d -p "$build/bench-work")
# shellcheck source=scripts/sandbox.sh
. "$top/scripts/sandbox.sh"
sandbox_sysroot
sandbox_store
# Without local printers: asking the print system for its queues is the print system's cost.
"$build/host/tessel-host" set 1096 3 stConn.sRDPData.bLocalPrinters=0 >/dev/null
sandbox_xvfb

if [ "$quick" -eq 1 ]; then
  gbench=(--benchmark_min_time=0.01 --benchmark_repetitions=1)
  starts=2
else
  # Repetitions in random order, so that a busy moment of the machine falls on both sides alike.
  gbench=(--benchmark_min_time=0.2 --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
          --benchmark_report_aggregates_only=true)
  starts=20
fi
"$build/bench/bench_store" "${gbench[@]}" --benchmark_format=json >"$work/store.json" 2>/dev/null
"$build/bench/bench_policy" "${gbench[@]}" --benchmark_format=json >"$work/policy.json" 2>/dev/null

# Whole-process start-up (in the script below), alternating the two programs so that both see
# the same machine.
export GTK_MODULES="$build/bench/libexit_on_map.so" NO_AT_BRIDGE=1

python3 - "$work" "$build" "$starts" <<'PY'
import json, os, statistics, subprocess, sys, time
work, build, starts = sys.argv[1], sys.argv[2], int(sys.argv[3])
plugins = f"{build}/plugins"
programs = {
    "setup": ([f"{build}/tessel_setup/tessel_setup"], dict(os.environ, DOC_PLUGINS_PATH=plugins)),
    "minimal": ([f"{build}/bench/glade_minimal", f"{plugins}/tessel/tessel_setup.glade", "dialogsetup"],
                dict(os.environ)),
}

# Wall time from start to exit, and the CPU time the process used (user + system).
def run(argv, env):
    begin = time.perf_counter()
    # timeout(1) ends a program that never maps a window; its usage includes the program's.
    child = subprocess.Popen(["timeout", "30"] + argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - begin
    if status != 0:
        sys.exit(f"bench: {argv[0]} ended with status {status} before mapping a window")
    return wall, usage.ru_utime + usage.ru_stime

def times(name):
    found = {}
    for bench in json.load(open(f"{work}/{name}.json"))["benchmarks"]:
        if bench.get("aggregate_name", "median") != "median":
            continue
        if bench.get("error_occurred"):
            sys.exit(f"bench: {bench['run_name']}: {bench.get('error_message')}")
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[bench["time_unit"]]
        found[bench["run_name"]] = (bench["real_time"] * unit, bench["cpu_time"] * unit)
    return found

def show(seconds):
    for unit, scale in (("s", 1), ("ms", 1e3), ("us", 1e6), ("ns", 1e9)):
        if seconds * scale >= 1:
            return f"{seconds * scale:.3g} {unit}"
    return f"{seconds * 1e9:.3g} ns"

measured = times("store") | times("policy")
runs = {"setup": [], "minimal": []}
for _ in range(starts):
    for side, (argv, env) in programs.items():
        runs[side].append(run(argv, env))
for side, key in (("setup", "tessel_setup start-to-map"), ("minimal", "glade_minimal start-to-map")):
    measured[key] = tuple(statistics.median(run[i] for run in runs[side]) for i in (0, 1))

pairs = [
    ("ReadPolicy 4 KiB, last of four sources", "BM_ReadPolicy", "open+read+close 4 KiB", "BM_OpenReadClose", 2.0),
    ("WritePolicy 4 KiB", "BM_WritePolicy/real_time", "g_file_set_contents_full durable", "BM_GFileSetContentsDurable/real_time", 1.2),
    ("GetVDMFromPolicy", "BM_GetVDMFromPolicy/real_time", "XOpenDisplay+XCloseDisplay", "BM_XOpenCloseDisplay/real_time", 1.2),
    ("ApplyPolicy 1096 {4,5}", "BM_ApplyPolicy/real_time", "the two sed commands through system", "BM_SedThroughSystem/real_time", 1.1),
    ("tessel_setup start-to-map", "tessel_setup start-to-map", "minimal libglade program", "glade_minimal start-to-map", 1.3),
]
# The ratio is of wall time; the CPU-time ratio beside it shows what the process itself spent,
# which a busy machine disturbs less (it leaves out the X server's and the disk's share).
for ours, ours_key, base, base_key, goal in pairs:
    (wall, cpu), (base_wall, base_cpu) = measured[ours_key], measured[base_key]
    ratio = wall / base_wall
    verdict = "meets" if ratio <= goal else "MISSES"
    print(f"{ours} / {base}: {ratio:.2f}x ({show(wall)} vs {show(base_wall)}; goal {goal}x, {verdict}; "
          f"CPU {cpu / base_cpu:.2f}x)")
PY
