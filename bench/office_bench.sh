#!/usr/bin/env bash
# The office window against vat7-cli batch, in one run, on the same client folders
# (bench/make_clients.sh, a register of 300 records each), the month 2016-12, two worker
# threads each:
#   - throughput (folders per second of wall time) of `vat7-cli batch --jobs 2` and of the
#     office window (bench_office: the window on the offscreen platform, its table
#     holding every row), and the window's as a share of the batch's;
#   - the longest pause of the window's event loop during the run (a 1 ms timer);
#   - peak memory (maximum resident set size, GNU time) of the window at 250 and at
#     COUNT folders.
# Each run is repeated RUNS times (default 3); the fastest is shown.
# Usage: bench/office_bench.sh BUILD_DIR DATA_DIR (COUNT=n for another number of folders)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: office_bench.sh BUILD_DIR DATA_DIR}" && pwd)"
data="${2:?usage: office_bench.sh BUILD_DIR DATA_DIR}"
mkdir -p "$data"
data="$(cd "$data" && pwd)"
runs="${RUNS:-3}"
count="${COUNT:-1000}"
cli="$build/bin/vat7-cli"
office="$build/bin/bench_office"

make_office() {  # DIR N: N client folders (hard links into the generated ones)
  local dir="$1" n="$2"
  [ -d "$dir" ] && [ "$(ls "$dir" | wc -l)" -eq "$n" ] && return
  rm -rf "$dir"
  mkdir -p "$dir"
  for c in $(cd "$data/clients" && ls -d client-* | head -n "$n"); do
    mkdir "$dir/$c"
    ln "$data/clients/$c"/* "$dir/$c/"
  done
}

"$root/bench/make_clients.sh" "$data/clients" "$count" 300
make_office "$data/office-$count" "$count"
make_office "$data/office-250" 250
cat "$data/clients"/client-*/* >/dev/null

echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"
best_batch="" best_window="" pause=0 rss_250=0 rss_all=0
for ((r = 0; r < runs; r++)); do
  mapfile -t dirs < <(cd "$data/office-$count" && ls -d client-*)
  start=$(date +%s.%N)
  (cd "$data/office-$count" && "$cli" --date 14-01-2017 batch 2016 12 --jobs 2 "${dirs[@]}" >/dev/null 2>"$data/batch.err") || [ ! -s "$data/batch.err" ] || { cat "$data/batch.err" >&2; exit 1; }
  end=$(date +%s.%N)
  batch=$(awk -v a="$start" -v b="$end" -v n="$count" 'BEGIN { printf "%.1f", n / (b - a) }')
  line=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$data/time.log" "$office" "$data/office-$count" 2)
  rss_all=$(tail -1 "$data/time.log")
  read -r _ shown ready seconds window ms <<<"$line"
  echo "run $((r + 1)): batch $batch folders/s; window $window folders/s, $shown rows shown ($ready ready), longest pause $ms ms, peak $rss_all KiB"
  [ "$shown" -eq "$count" ] || { echo "office_bench: the table shows $shown rows of $count" >&2; exit 1; }
  if [ -z "$best_batch" ] || awk -v a="$batch" -v b="$best_batch" 'BEGIN { exit !(a > b) }'; then best_batch=$batch; fi
  if [ -z "$best_window" ] || awk -v a="$window" -v b="$best_window" 'BEGIN { exit !(a > b) }'; then best_window=$window; fi
  [ "$ms" -gt "$pause" ] && pause=$ms
done
QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$data/time.log" "$office" "$data/office-250" 2 >/dev/null
rss_250=$(tail -1 "$data/time.log")
echo "== $count folders: batch --jobs 2 $best_batch folders/s, window $best_window folders/s" \
  "($(awk -v a="$best_window" -v b="$best_batch" 'BEGIN { printf "%.0f", 100 * a / b }') % of the batch)"
echo "== longest pause of the window's event loop: $pause ms (of every run)"
echo "== peak memory of the window: 250 folders $rss_250 KiB, $count folders $rss_all KiB"
