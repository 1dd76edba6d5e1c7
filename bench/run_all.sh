#!/usr/bin/env bash
# Every figure of bench/README.md in one run:
#   1. vat7-cli build of the period the lists select, on registers of 1,000,000 and
#      5,000,000 records over ten years (about 100 MB and 500 MB), beside `grep -c` of that
#      period's key on the same file: wall and CPU time (hyperfine, file in the page cache)
#      as ratios to grep's, and the peak memory (GNU time) of each, also on a register of
#      1,000 records;
#   2. the whole start-up: vat7-cli lists (the register read for the years, the months and
#      the corrections, as the window fills its lists) followed by that build, in the same
#      hyperfine run;
#   3. bench_build: BuildDeclaration and ReadRegister in process;
#   4. bench_preview: one preview painting of a full page at the window's height on a
#      1080-pixel screen, through the Qt canvas: the shipped form's pages of version 17
#      with the demo declaration, and a generated dense page of 500 lines;
#   5. vat7-cli batch over 1,000 generated client directories with one and with two jobs,
#      against a shell loop of vat7-cli build (bench/batch_bench.sh).
# Usage: bench/run_all.sh [BUILD_DIR] (default: build-bench, configured as Release). The
# registers, the dense page and the working directories are written once into
# $VAT7_BENCH_DIR (default BUILD_DIR/bench-data) and reused; nothing goes into the sources.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
data="${VAT7_BENCH_DIR:-$build/bench-data}"
date="14-12-2016"

bash "$root/scripts/setup"
(cd "$root" && cmake --preset bench -B "$build" >/dev/null)
cmake --build "$build" -j 2 --target vat7-cli bench_build bench_preview
cli="$build/bin/vat7-cli"

echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"

# Working directories as a user's: the demo's files, the shipped templates, a register.
mkdir -p "$data"
workdir() {  # NAME RECORDS
  local dir="$data/$1" register="$data/VAT-$1.7QM"
  [ -f "$register" ] || "$root/bench/make_register.sh" "$register" "$2"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    cp "$root"/examples/demo/* "$root"/forms/*.7TF "$dir"/
  fi
  ln -f "$register" "$dir/VAT.7QM" 2>/dev/null || cp "$register" "$dir/VAT.7QM"
}
workdir 1k 1000
workdir 1m 1000000
workdir 5m 5000000
[ -f "$data/dense.7TF" ] || "$root/bench/make_dense_page.sh" "$data/dense.7TF"

# The period the lists select at start-up (the last year, the last month of any year).
selected() { "$cli" --dir "$data/1m" --date "$date" lists 2>/dev/null | awk -v list="$1" '
  $1 == list { for (i = 2; i <= NF; i++) if (substr($i, 1, 1) == "*") print substr($i, 2) }'; }
year="$(selected BCrok)"
month="$(selected CCmie)"
key="^  ${year:2:2}$month"
echo "== period selected by the lists: $year-$month, key '$key'"

for size in 1m 5m; do
  dir="$data/$size"
  register="$dir/VAT.7QM"
  cat "$register" >/dev/null  # into the page cache
  echo "== $size register: $(stat -c %s "$register") bytes, $(wc -l <"$register") records," \
    "$(grep -c "$key" "$register") of $year-$month"
  runs=20
  [ "$size" = 5m ] && runs=10
  build_cmd="$cli --dir $dir --date $date build $year $month 00 17"
  hyperfine --warmup 2 --runs "$runs" --export-csv "$data/time-$size.csv" \
    -n grep "grep -c '$key' $register" \
    -n build "$build_cmd" \
    -n lists+build "$cli --dir $dir --date $date lists && $build_cmd" | tee "$data/hyperfine-$size.txt"
  # Ratios to grep: of the mean wall times, and of the mean CPU times (user + system),
  # which a busy machine disturbs less.
  awk -F, -v size="$size" '
    NR == 1 { next }
    { name[NR] = $1; mean[NR] = $2; sd[NR] = $3; cpu[NR] = $5 + $6 }
    $1 == "grep" { gm = $2; gc = $5 + $6 }
    END {
      printf "%-12s %22s %16s %10s %10s\n", size, "wall mean +- sd", "CPU user+sys", "wall/grep", "CPU/grep"
      for (i = 2; i <= NR; i++)
        printf "%-12s %12.1f +- %5.1f ms %13.1f ms %10.2f %10.2f\n", name[i], mean[i] * 1000,
               sd[i] * 1000, cpu[i] * 1000, mean[i] / gm, cpu[i] / gc
    }' "$data/time-$size.csv"
done

echo "== peak memory (maximum resident set size, KB)"
peak() {  # LABEL COMMAND...
  local log
  log="$(mktemp)"
  /usr/bin/time -f "%M" -o "$log" "${@:2}" >/dev/null 2>&1 || true
  printf "%-40s %8s\n" "$1" "$(tail -1 "$log")"
  rm -f "$log"
}
for size in 1k 1m 5m; do
  dir="$data/$size"
  peak "grep -c, $size register" grep -c "$key" "$dir/VAT.7QM"
  peak "vat7-cli build, $size register" "$cli" --dir "$dir" --date "$date" build "$year" "$month" 00 17
  peak "vat7-cli lists, $size register" "$cli" --dir "$dir" --date "$date" lists
done

echo "== BuildDeclaration in process"
for size in 1m 5m; do
  VAT7_BENCH_DIR="$data/$size" "$build/bin/bench_build" --benchmark_min_time=2
done

echo "== one preview painting"
VAT7_DENSE_PAGE="$data/dense.7TF" "$build/bin/bench_preview" --benchmark_min_time=2

# Instructions are counted the same however busy the machine is. The process paints at
# its start too (the window's start-up, one counting painting per page): a run that
# benchmarks nothing gives that part, which is taken off.
echo "== instructions per painting (callgrind)"
instructions() {  # FILTER -> instructions inside PaintPreview, and the iterations run
  local out log
  out="$(mktemp)"
  log="$(mktemp)"
  VAT7_DENSE_PAGE="$data/dense.7TF" valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect='vat7::PaintPreview*' "$build/bin/bench_preview" --benchmark_filter="$1" \
    --benchmark_min_time=0.000001 >"$log" 2>/dev/null || true
  echo "$(awk '/^(summary|totals):/ { print $2; exit }' "$out") $(awk '/real_time/ { print $6 }' "$log")"
  rm -f "$out" "$log"
}
read -r startup _ <<<"$(instructions NONE)"
for case in ShippedPage1/first ShippedPage1/repaint ShippedPage2/first ShippedPage2/repaint \
  DensePage/first DensePage/repaint; do
  read -r total iterations <<<"$(instructions "$case/")"
  awk -v c="$case" -v t="$total" -v s="$startup" -v n="$iterations" \
    'BEGIN { printf "%-22s %6.1f million\n", c, (t - s) / n / 1e6 }'
done

echo "== a whole office's month: vat7-cli batch against a loop of vat7-cli build"
"$root/bench/batch_bench.sh" "$cli" "$data"

echo "== machine: $(uptime | sed 's/.*load average/load average/')"
