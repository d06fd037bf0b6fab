#!/usr/bin/env bash
# kezo-cli against `wc -l` on the same generated log, in one run: several rounds, each timing
# `wc -l`, `kezo-cli summary` and `kezo-cli parse --json` back to back, so a noisy machine
# affects all three alike. Prints min and median seconds (wall and CPU), MB/s and the ratio to
# `wc -l`, then the peak resident memory of `parse --json` (from /usr/bin/time -v). With
# --baseline, another
# kezo-cli (a copy of an earlier build) is timed in the same rounds, and the ratios against it
# are printed too.
#
#   bench/cli_bench.sh [--build build] [--mb 200] [--runs 5] [--keep FILE] [--baseline CLI]
set -euo pipefail
build=build mb=200 runs=5 keep= baseline=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
cli=$build/cli/kezo-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=${keep:-$work/combat_2024-01-01_20_00_00_000000.txt}
[ -s "$log" ] || KEZO_BENCH_MB=$mb KEZO_BENCH_WRITE=$log "$build/bench/kezo-bench"

# Each round runs every command once, back to back; wall time and CPU time (user + system, from
# the child's resource usage) are both kept: on a busy machine a process may get a fraction of a
# core, and then the CPU time says more than the wall time.
python3 - "$log" "$runs" "$cli" "$baseline" <<'PY'
import os, statistics, subprocess, sys, time
log, runs, cli, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
size = os.path.getsize(log)
commands = {"wc -l": ["wc", "-l", log],
            "kezo-cli summary": [cli, "summary", log],
            "kezo-cli parse --json": [cli, "parse", "--json", log]}
if baseline:
    commands["baseline summary"] = [baseline, "summary", log]
    commands["baseline parse --json"] = [baseline, "parse", "--json", log]

def run(argv):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=null)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv} failed")
    return wall, usage.ru_utime + usage.ru_stime

walls = {name: [] for name in commands}
cpus = {name: [] for name in commands}
for _ in range(runs):
    with open(log, "rb") as f:  # the file in the page cache for every command alike
        while f.read(1 << 24):
            pass
    for name, argv in commands.items():
        wall, cpu = run(argv)
        walls[name].append(wall)
        cpus[name].append(cpu)

print(f"log: {size / 1e6:.0f} MB, {runs} runs")
for title, table in (("wall", walls), ("CPU (user + system)", cpus)):
    print(f"-- {title}")
    base = sorted(table["wc -l"])
    for name, t in table.items():
        t = sorted(t)
        lo, med = t[0], statistics.median(t)
        print(f"{name:22} min {lo:7.3f} s ({size / lo / 1e6:6.0f} MB/s)  median {med:7.3f} s"
              f" ({size / med / 1e6:6.0f} MB/s)  x wc -l: {lo / base[0]:5.2f} min,"
              f" {med / statistics.median(base):5.2f} median")
    for command in ["summary", "parse --json"]:
        if f"baseline {command}" in table:
            new = sorted(table[f"kezo-cli {command}"])
            old = sorted(table[f"baseline {command}"])
            print(f"kezo-cli {command} x baseline: {new[0] / old[0]:5.2f} min,"
                  f" {statistics.median(new) / statistics.median(old):5.2f} median")
PY
/usr/bin/time -v "$cli" parse --json "$log" 2>"$work/time" >/dev/null
awk -F': ' '/Maximum resident/ {printf "kezo-cli parse --json peak RSS: %.1f MiB\n", $2 / 1024}' "$work/time"
