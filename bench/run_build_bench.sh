#!/usr/bin/env bash
# The declaration build on a register of 1,000,000 records over ten years (about 100 MB):
#   1. vat7-cli build of a month beside `grep -c` of the same month's period key on the
#      same file (hyperfine, file in the page cache);
#   2. the peak memory of both (GNU time), and of vat7-cli on a register of 1,000
#      records, to show that memory does not grow with the file;
#   3. bench_build: BuildDeclaration alone, in process, with its throughput.
# Usage: bench/run_build_bench.sh [BUILD_DIR] (default: build). The register is written
# once into $VAT7_BENCH_DIR (default /tmp/vat7-bench) and reused.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
work="${VAT7_BENCH_DIR:-/tmp/vat7-bench}"
small="$work/small"

bash "$root/scripts/setup"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target vat7-cli bench_build
cli="$build/cli/vat7-cli"

mkdir -p "$work" "$small"
[ -f "$work/VAT.7QM" ] || "$root/bench/make_register.sh" "$work/VAT.7QM"
[ -f "$small/VAT.7QM" ] || "$root/bench/make_register.sh" "$small/VAT.7QM" 1000
cat "$work/VAT.7QM" >/dev/null  # into the page cache
ls -l "$work/VAT.7QM"
echo "records of 2016-09: $(grep -c '^  1609' "$work/VAT.7QM")"

echo "== time"
hyperfine -N --warmup 3 --runs 20 \
  "grep -c '^  1609' $work/VAT.7QM" \
  "$cli --dir $work --date 14-12-2016 build 2016 09 00 17"

echo "== peak memory (maximum resident set size)"
peak() { /usr/bin/time -f "%M KB  $1" "${@:2}" >/dev/null 2>/tmp/vat7-bench-time.$$ || true; tail -1 /tmp/vat7-bench-time.$$; }
peak "grep -c, 100 MB register" grep -c '^  1609' "$work/VAT.7QM"
peak "vat7-cli build, 100 MB register" "$cli" --dir "$work" --date 14-12-2016 build 2016 09 00 17
peak "vat7-cli build, 1,000 records" "$cli" --dir "$small" --date 14-12-2016 build 2016 09 00 17
rm -f /tmp/vat7-bench-time.$$

echo "== BuildDeclaration in process"
VAT7_BENCH_DIR="$work" "$build/bench/bench_build" --benchmark_min_time=2
