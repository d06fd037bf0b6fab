#!/usr/bin/env bash
# kezo-cli against `wc -l` on the same generated log, in one run: several rounds, each timing
# `wc -l`, `kezo-cli summary` and `kezo-cli parse --json` back to back, so a noisy machine
# affects all three alike. Prints min and median seconds, MB/s and the ratio to `wc -l`, then
# the peak resident memory of `parse --json` (from /usr/bin/time -v). With --baseline, another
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
bytes=$(stat -c %s "$log")

seconds() {  # wall nanoseconds of one run of the command, output discarded
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

declare -A times
for ((r = 0; r < runs; r++)); do
  cat "$log" >/dev/null  # the file in the page cache for every command alike
  times[wc]+="$(seconds wc -l "$log") "
  times[summary]+="$(seconds "$cli" summary "$log") "
  times[parse]+="$(seconds "$cli" parse --json "$log") "
  if [ -n "$baseline" ]; then
    times[oldsummary]+="$(seconds "$baseline" summary "$log") "
    times[oldparse]+="$(seconds "$baseline" parse --json "$log") "
  fi
done

python3 - "$bytes" "${times[wc]}" "${times[summary]}" "${times[parse]}" \
  "${times[oldsummary]:-}" "${times[oldparse]:-}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
names = ["wc -l", "kezo-cli summary", "kezo-cli parse --json", "baseline summary",
         "baseline parse --json"]
rows = {name: sorted(float(x) / 1e9 for x in a.split())
        for name, a in zip(names, sys.argv[2:7]) if a.strip()}
base = rows["wc -l"]
print(f"log: {size / 1e6:.0f} MB, {len(base)} runs")
for name, t in rows.items():
    lo, med = t[0], statistics.median(t)
    print(f"{name:22} min {lo:7.3f} s ({size / lo / 1e6:6.0f} MB/s)  median {med:7.3f} s"
          f" ({size / med / 1e6:6.0f} MB/s)  x wc -l: {lo / base[0]:5.2f} min, {med / statistics.median(base):5.2f} median")
for command in ["summary", "parse --json"]:
    if f"baseline {command}" in rows:
        new, old = rows[f"kezo-cli {command}"], rows[f"baseline {command}"]
        print(f"kezo-cli {command} x baseline: {new[0] / old[0]:5.2f} min,"
              f" {statistics.median(new) / statistics.median(old):5.2f} median")
PY
/usr/bin/time -v "$cli" parse --json "$log" 2>"$work/time" >/dev/null
awk -F': ' '/Maximum resident/ {printf "kezo-cli parse --json peak RSS: %.1f MiB\n", $2 / 1024}' "$work/time"
