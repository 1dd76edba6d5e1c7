#!/usr/bin/env bash
# The office window filing a month against the gateway's local stand-in (scenario
# delay100: every answer after 100 ms, the receipt ready at the first question), on fresh
# copies of the client folders of bench/make_clients.sh (300 register records each), the
# month 2016-12:
#   - the time from "Wyślij gotowe" to the run's end for COUNT clients (default 500),
#     against the ideal of COUNT x 2 requests x 100 ms / 4 requests at once;
#   - the longest pause of the window's event loop during the run (a 1 ms timer);
#   - peak memory at 100 and at COUNT clients: the program's own (VmHWM) and, by GNU time,
#     the largest of it and the stand-in it starts; the program's processor time from the
#     press (and per declaration);
#   - the TLS handshakes of the run (new connections: one per worker when the connections
#     are kept).
# Every run files folders of its own (hard links of the clients' files, the filing's
# files new), so each starts with nothing filed.
# Usage: bench/office_filing_bench.sh BUILD_DIR DATA_DIR (COUNT=n, SCENARIO=delayN)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: office_filing_bench.sh BUILD_DIR DATA_DIR}" && pwd)"
data="${2:?usage: office_filing_bench.sh BUILD_DIR DATA_DIR}"
mkdir -p "$data"
data="$(cd "$data" && pwd)"
count="${COUNT:-500}"
scenario="${SCENARIO:-delay100}"
bench="$build/bin/bench_office_filing"

fresh_office() {  # DIR N: the first N ready clients, nothing prepared or filed in them
  local dir="$1" n="$2"
  rm -rf "$dir"
  mkdir -p "$dir"
  for c in $(head -n "$n" "$data/ready.txt"); do
    mkdir "$dir/$c"
    ln "$data/clients/$c"/*.7QM "$data/clients/$c"/*.7TF "$dir/$c/"
  done
}

# About half the generated clients' declarations are ready (the others' random registers
# leave positions the schema requires empty): twice as many are generated, and vat7-cli
# batch picks the ready ones once.
generated=$((2 * count + 200))
"$root/bench/make_clients.sh" "$data/clients" "$generated" 300
if [ ! -s "$data/ready.txt" ] || [ "$(wc -l <"$data/ready.txt")" -lt "$count" ]; then
  mapfile -t dirs < <(cd "$data/clients" && ls -d client-*)
  (cd "$data/clients" && "$build/bin/vat7-cli" --date 14-01-2017 batch 2016 12 --jobs 2 --csv "$data/ready.csv" \
    "${dirs[@]}" >/dev/null 2>&1) || true
  awk -F';' 'NR > 1 && $11 == "gotowa" { sub(/^\xef\xbb\xbf/, "", $1); print $1 }' "$data/ready.csv" >"$data/ready.txt"
fi
[ "$(wc -l <"$data/ready.txt")" -ge "$count" ] || { echo "office_filing_bench: fewer than $count ready clients" >&2; exit 1; }
echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"
for n in 100 "$count"; do
  fresh_office "$data/filing-$n" "$n"
  line=$(QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$data/time.log" "$bench" "$data/filing-$n" "$scenario" 2>"$data/bench.err") ||
    { cat "$data/bench.err" >&2; exit 1; }
  read -r _ accepted ready seconds ms when own cpu ui handshakes timer <<<"$line"
  program=$(awk -v c="$cpu" -v t="$timer" 'BEGIN { printf "%.2f", c - t }')
  ms_per=${scenario#delay}
  ideal=$(awk -v n="$ready" -v d="$ms_per" 'BEGIN { printf "%.1f", n * 2 * d / 1000 / 4 }')
  goal=$(awk -v n="$ready" -v d="$ms_per" 'BEGIN { printf "%.1f", n * 2 * d / 1000 / 4 / 0.8 }')
  echo "== $n clients ($ready of them ready): $accepted accepted in $seconds s (ideal $ideal s: two requests of $ms_per ms per client, four at once; 80 % of it: $goal s)," \
    "longest pause $ms ms (ended $when ms after the press); the program's own peak $own KiB and $cpu s of processor" \
    "from the press ($ui s on the window's thread), $(awk -v c="$cpu" -v n="$ready" 'BEGIN { printf "%.2f", c * 1000 / n }') ms of processor" \
    "per declaration; of it the 1 ms timer that measures the pauses about $timer s, the program without it" \
    "$program s, $(awk -v c="$program" -v n="$ready" 'BEGIN { printf "%.2f", c * 1000 / n }') ms per declaration;" \
    "TLS handshakes: ${handshakes:-?}; peak with the stand-in $(tail -1 "$data/time.log") KiB"
  [ "$accepted" -eq "$ready" ] || { echo "office_filing_bench: $accepted of $ready accepted" >&2; exit 1; }
done
