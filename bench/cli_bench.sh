#!/usr/bin/env bash
# kezo-cli against `wc -l` on the same generated log, in one run: several rounds, each timing
# `wc -l`, `kezo-cli summary` and `kezo-cli parse --json` back to back, so a noisy machine
# affects all three alike. Prints min and median seconds, MB/s and the ratio to `wc -l`, then
# the peak resident memory of `parse --json` (from /usr/bin/time -v).
#
#   bench/cli_bench.sh [--build build] [--mb 200] [--runs 5] [--keep FILE]
set -euo pipefail
build=build mb=200 runs=5 keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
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
done

python3 - "$bytes" "${times[wc]}" "${times[summary]}" "${times[parse]}" <<'PY'
import statistics, sys
size = int(sys.argv[1])
rows = dict(zip(["wc -l", "kezo-cli summary", "kezo-cli parse --json"],
                [sorted(float(x) / 1e9 for x in a.split()) for a in sys.argv[2:5]]))
base = rows["wc -l"]
print(f"log: {size / 1e6:.0f} MB, {len(base)} runs")
for name, t in rows.items():
    lo, med = t[0], statistics.median(t)
    print(f"{name:22} min {lo:7.3f} s ({size / lo / 1e6:6.0f} MB/s)  median {med:7.3f} s"
          f" ({size / med / 1e6:6.0f} MB/s)  x wc -l: {lo / base[0]:5.2f} min, {med / statistics.median(base):5.2f} median")
PY
/usr/bin/time -v "$cli" parse --json "$log" 2>"$work/time" >/dev/null
awk -F': ' '/Maximum resident/ {printf "kezo-cli parse --json peak RSS: %.1f MiB\n", $2 / 1024}' "$work/time"
