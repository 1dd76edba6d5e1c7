#!/usr/bin/env bash
# Writes COUNT client working directories for benchmarks into OUT_DIR, as a bookkeeping
# office keeps them: "client-0001" and so on, each with a taxpayer file "Pod.7QM", a
# register "VAT.7QM" of RECORDS records (default 300) over the twelve months of 2016, and
# the shipped form templates (hard links to one copy). Code page 1250 text with CR LF; the
# content is fixed by the seed, so every run writes the same directories. Directories
# already there are kept.
#   bench/make_clients.sh OUT_DIR COUNT [RECORDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:?usage: make_clients.sh OUT_DIR COUNT [RECORDS]}"
count="${2:?usage: make_clients.sh OUT_DIR COUNT [RECORDS]}"
records="${3:-300}"

mkdir -p "$out/.forms"
for form in "$root"/forms/*.7TF; do
  [ -f "$out/.forms/$(basename "$form")" ] || cp "$form" "$out/.forms/"
done

for ((n = 1; n <= count; n++)); do
  dir="$out/$(printf 'client-%04d' "$n")"
  [ -f "$dir/VAT.7QM" ] && continue
  mkdir -p "$dir"
  for form in "$out"/.forms/*.7TF; do
    ln -f "$form" "$dir/" 2>/dev/null || cp "$form" "$dir/"
  done
  awk -v client="$n" -v records="$records" -v dir="$dir" 'BEGIN {
    seed = 20160914 + client * 7919
    # The taxpayer: a person or a company, a valid-looking NIP, a tax office of the list.
    nip = sprintf("%03d%07d", 100 + client % 900, next_int(10000000))
    taxpayer = dir "/Pod.7QM"
    printf "  NIP = %s\r\n", nip > taxpayer
    if (client % 3 == 0) {
      printf "  pno = X\r\n  PNa = Firma Handlowa %04d Sp. z o.o.\r\n  Reg = %09d\r\n", client,
             next_int(1000000000) > taxpayer
    } else {
      printf "  Naz = Klient%04d\r\n  PIm = Jan\r\n  DUr = 01-02-1970\r\n", client > taxpayer
    }
    printf "  KUS = 1471\r\n  oTe = 22 600 %02d %02d\r\n", client % 100, next_int(100) > taxpayer
    close(taxpayer)

    types = "SSSSSSZZZH"
    sales = "ABCDEFGHIJKLMNOPQRST"
    purchases = "ABCDEFGHMNOPQRUVW"
    hcodes = "ABCDEFGHKLO"
    register = dir "/VAT.7QM"
    for (i = 0; i < records; i++) {
      month = int(i * 12 / records) + 1
      type = substr(types, next_int(10) + 1, 1)
      if (type == "S") codes = sales; else if (type == "Z") codes = purchases; else codes = hcodes
      code = substr(codes, next_int(length(codes)) + 1, 1)
      net = next_int(2000000)
      vat = int(net * 23 / 100)
      printf "  16%02d%s%-7s%s%15s%15s%15s%-15s%15s %-9s\r\n", month, type, sprintf("FV%05d", i),
             code, amount(net), amount(vat), next_int(4) == 0 ? amount(int(vat * 9 / 10)) : "",
             sprintf("Kontrahent %04d", next_int(10000)),
             next_int(4) == 0 ? amount(int(net * 9 / 10)) : "", sprintf("poz.%05d", i) > register
    }
    close(register)
  }
  # Park and Miller minimal standard generator: exact in double precision.
  function next_int(n) {
    seed = (seed * 16807) % 2147483647
    return seed % n
  }
  # Grosze as a register amount: decimal comma, "." between thousands.
  function amount(grosze,   units, text) {
    units = int(grosze / 100)
    text = sprintf("%d", units)
    if (units >= 1000) text = sprintf("%d.%03d", int(units / 1000), units % 1000)
    return sprintf("%s,%02d", text, grosze % 100)
  }'
done
