#!/usr/bin/env bash
# Writes a register file "VAT.7QM" for benchmarks: RECORDS records (default 1,000,000)
# spread evenly over the 120 months of 2007 to 2016, in period order, about 100 bytes a
# line, code page 1250 text with CR LF. The content is fixed by the seed, so every run
# writes the same file.
#   bench/make_register.sh OUT_FILE [RECORDS]
set -euo pipefail
out="${1:?usage: make_register.sh OUT_FILE [RECORDS]}"
records="${2:-1000000}"

awk -v records="$records" 'BEGIN {
  seed = 20160914
  types = "SSSSSSZZZH"
  sales = "ABCDEFGHIJKLMNOPQRST#"
  purchases = "ABCDEFGHMNOPQRUVW#"
  hcodes = "ABCDEFGHKLO#"
  for (i = 0; i < records; i++) {
    period = int(i * 120 / records)
    year = 7 + int(period / 12)
    month = period % 12 + 1
    type = substr(types, next_int(10) + 1, 1)
    if (type == "S") codes = sales; else if (type == "Z") codes = purchases; else codes = hcodes
    # "#" records are rare, as in a real register
    code = substr(codes, next_int(length(codes) - 1) + 1, 1)
    if (next_int(5000) == 0) code = "#"
    net = next_int(2000000)
    vat = int(net * 23 / 100)
    line = sprintf("  %02d%02d%s%-7s%s%15s%15s%15s%-15s%15s %-9s", year, month, type,
                   sprintf("FV%05d", i % 100000), code, amount(net), amount(vat),
                   next_int(4) == 0 ? amount(int(vat * 9 / 10)) : "",
                   sprintf("Kontrahent %04d", next_int(10000)),
                   next_int(4) == 0 ? amount(int(net * 9 / 10)) : "",
                   sprintf("poz.%05d", next_int(100000)))
    printf "%s\r\n", line
  }
}
# Park and Miller minimal standard generator: exact in double precision.
function next_int(n) {
  seed = (seed * 16807) % 2147483647
  return seed % n
}
# Grosze as a register amount: decimal comma, and "." or " " between thousands.
function amount(grosze,   units, text, sep) {
  units = int(grosze / 100)
  text = sprintf("%d", units)
  sep = (grosze % 3 == 0) ? " " : "."
  if (units >= 1000) text = sprintf("%d%s%03d", int(units / 1000), sep, units % 1000)
  return sprintf("%s,%02d", text, grosze % 100)
}' > "$out"
