#!/usr/bin/env bash
# vat7-cli batch against a shell loop of vat7-cli build, in one run:
#   - 1,000 generated client directories (bench/make_clients.sh, a register of 300 records
#     each), the month 2016-12: the loop runs one `vat7-cli build 2016 12 00 17` per
#     directory (the selection the batch makes there), the batch one process for all, with
#     --jobs 1 and --jobs 2;
#   - throughput (directories per second of wall time), CPU time, the batch's speed-up with
#     the second processor and its throughput as a multiple of the loop's;
#   - peak memory (maximum resident set size, GNU time) of the batch at 250 and at 1,000
#     directories, and of one build of the loop.
# The files are read once before the timing, so every run finds them in the page cache.
# Each batch run is repeated RUNS times (default 3) and the fastest is shown; the loop
# runs once.
# Usage: bench/batch_bench.sh VAT7_CLI DATA_DIR (COUNT=n for another number of directories)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:?usage: batch_bench.sh VAT7_CLI DATA_DIR}"
data="${2:?usage: batch_bench.sh VAT7_CLI DATA_DIR}"
runs="${RUNS:-3}"
date="14-01-2017"
count="${COUNT:-1000}"

clients="$data/clients"
"$root/bench/make_clients.sh" "$clients" "$count" 300
mapfile -t all < <(cd "$clients" && ls -d client-* | head -n "$count")
quarter=("${all[@]:0:$((count / 4))}")
cat "$clients"/client-*/* >/dev/null

echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"
echo "== $count client directories, $(wc -l <"$clients/client-0001/VAT.7QM") register records each"

measure() {  # LABEL DIRS COMMAND... -> one line of figures; the fastest of the runs
  local label="$1" dirs="$2" log best="" line
  shift 2
  log="$(mktemp)"
  local repeat="$runs"
  [ "$label" = loop ] && repeat=1
  for ((r = 0; r < repeat; r++)); do
    (cd "$clients" && /usr/bin/time -f "%e %U %S %M" -o "$log" "$@" >/dev/null 2>&1) || true
    line="$(tail -1 "$log")"
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x, " "); split(b, y, " "); exit !(x[1] < y[1]) }'; then
      best="$line"
    fi
  done
  rm -f "$log"
  echo "$label $dirs $best"
}

loop() {
  for d in "$@"; do "$cli" --dir "$d" --date "$date" build 2016 12 00 17 >/dev/null 2>&1; done
}
export -f loop
export cli date

results="$(mktemp)"
{
  measure loop "$count" bash -c 'loop "$@"' loop "${all[@]}"
  measure "batch --jobs 1" "$count" "$cli" --date "$date" batch 2016 12 --jobs 1 "${all[@]}"
  measure "batch --jobs 2" "$count" "$cli" --date "$date" batch 2016 12 --jobs 2 "${all[@]}"
  measure "batch --jobs 1" "$((count / 4))" "$cli" --date "$date" batch 2016 12 --jobs 1 "${quarter[@]}"
  measure "batch --jobs 2" "$((count / 4))" "$cli" --date "$date" batch 2016 12 --jobs 2 "${quarter[@]}"
  measure "one build" 1 "$cli" --dir client-0001 --date "$date" build 2016 12 00 17
} >"$results"

awk -v count="$count" '
  { label = $1; for (i = 2; i <= NF - 5; i++) label = label " " $i
    n = $(NF - 4); wall = $(NF - 3); cpu = $(NF - 2) + $(NF - 1); rss = $NF
    key = label "/" n; W[key] = wall; N[key] = n
    rows[++lines] = sprintf("%-16s %6d %9.2f %9.2f %10.1f %9.2f %10d", label, n, wall, cpu,
                            wall > 0 ? n / wall : 0, n > 0 ? cpu / n * 1000 : 0, rss) }
  END {
    printf "%-16s %6s %9s %9s %10s %9s %10s\n", "", "dirs", "wall s", "CPU s", "dirs/s", "CPU ms/dir", "peak KB"
    for (i = 1; i <= lines; i++) print rows[i]
    loop = W["loop/" count]; one = W["batch --jobs 1/" count]; two = W["batch --jobs 2/" count]
    printf "batch --jobs 1 throughput: %.1f times the loop'"'"'s\n", loop / one
    printf "batch --jobs 2 throughput: %.1f times the loop'"'"'s\n", loop / two
    printf "speed-up of --jobs 2 over --jobs 1: %.2f\n", one / two
  }' "$results"
rm -f "$results"
echo "== machine: $(uptime | sed 's/.*load average/load average/')"
