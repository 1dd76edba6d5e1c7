#!/usr/bin/env bash
# The office window's "UPO do PDF" for COUNT clients (default 500): the time from the
# press to the run's end, and the longest pause of the window's event loop (a 1 ms timer)
# meanwhile. The clients are copies of the demo, each with an accepted receipt.
# Usage: bench/office_upo_pdf_bench.sh BUILD_DIR DATA_DIR (COUNT=n)
set -euo pipefail
build="$(cd "${1:?usage: office_upo_pdf_bench.sh BUILD_DIR DATA_DIR}" && pwd)"
data="${2:?usage: office_upo_pdf_bench.sh BUILD_DIR DATA_DIR}"
count="${COUNT:-500}"
mkdir -p "$data"
echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"
read -r _ written clients seconds ms when idle < <(QT_QPA_PLATFORM=offscreen "$build/bin/bench_office_upo_pdf" "$data/office" "$count")
echo "== $clients clients: $written receipts' pages written in $seconds s (goal: under 10 s), longest pause $ms ms (goal: 50 ms; ended $when ms after the press); the idle window before the press: longest pause $idle ms"
echo "== machine after: $(uptime | sed 's/.*load average/load average/')"
