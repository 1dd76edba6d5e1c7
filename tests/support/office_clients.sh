#!/usr/bin/env bash
# office_clients.sh OUT YEAR MONTH: an office's folder of 20 client folders with every kind
# of result the month YEAR-MONTH can have, for the office window's tests and screenshots:
# 13 persons and companies with registers of the month (version 17 or 16; most of them
# ready, a few whose amounts the schema rejects), 2 with an unknown tax office (rejected
# by the schema), 2 without the month, 2 errors (a folder where the XML file belongs, no
# form template), 1 register that opens but cannot be read; and 2 folders without
# declaration data, which are no clients. Files in code page 1250 (ASCII here) with CR LF.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:?usage: office_clients.sh OUT YEAR MONTH}"
year="${2:?usage: office_clients.sh OUT YEAR MONTH}"
month="${3:?usage: office_clients.sh OUT YEAR MONTH}"
yymm="${year:2:2}$month"
other="$(printf '%02d' $(((10#${year:2:2} + 99) % 100)))$month"  # the year before

lines() {  # FILE LINE... : the lines with CR LF
  local file="$1"
  shift
  printf '%s\r\n' "$@" >"$file"
}
templates() {  # DIR VERSION...
  local dir="$1" version page
  shift
  for version in "$@"; do
    for page in 1 2; do cp "$root/forms/VAT-7($version)-$page.7TF" "$dir/"; done
  done
}
person() {  # DIR SURNAME NAME OFFICE
  lines "$1/Pod.7QM" "  NIP = 725-180-11-$((RANDOM % 90 + 10))" "  Naz = $2" "  PIm = $3" "  DUr = 12-05-1978" \
    "  KUS = $4" "  oTe = 18 264 51 37"
}
company() {  # DIR NAME OFFICE
  lines "$1/Pod.7QM" "  NIP = 526000$((RANDOM % 9000 + 1000))" "  pno = X" "  PNa = $2" "  Reg = 012345678" \
    "  KUS = $3"
}
amount() {  # WHOLE: "12.345,00"
  awk -v n="$1" 'BEGIN { s = sprintf("%d", n); out = ""
    while (length(s) > 3) { out = "." substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
    print s out ",00" }'
}
register() {  # DIR PERIOD SALES PURCHASES (whole units; 23 % tax on both)
  lines "$1/VAT.7QM" "  ${2}S       A       $(amount "$3")         $(amount $(($3 * 23 / 100)))" \
    "  ${2}Z       A       $(amount "$4")         $(amount $(($4 * 23 / 100)))"
}
client() {  # NAME: a new client folder, its path on standard output
  mkdir -p "$out/$1"
  printf '%s' "$out/$1"
}

mkdir -p "$out"
RANDOM=2016
i=0
for name in "Kowalska Anna" "Nowak Jan" "Wiśniewski Piotr" "Wójcik Maria" "Kamińska Ewa" "Lewandowski Adam" \
  "Zielińska Ola" "Szymański Jan" "Woźniak Zofia" "Dąbrowski Marek"; do
  i=$((i + 1))
  d=$(client "$(printf '%02d' $i) ${name}")
  person "$d" "KLIENT$i" "JAN" 1228
  register "$d" "$yymm" $((i * 3100 + i * 7)) $((i * 2000))
  templates "$d" 16 17
done
for name in "Piekarnia Łan" "Hurtownia Zbyt" "Usługi Remontowe"; do
  i=$((i + 1))
  d=$(client "$(printf '%02d' $i) ${name}")
  company "$d" "FIRMA $i SP. Z O.O." 1471
  register "$d" "$yymm" $((i * 5000)) $((i * 9500))
  templates "$d" 16
done
for n in 1 2; do
  i=$((i + 1))
  d=$(client "$(printf '%02d' $i) Urząd nieznany $n")
  person "$d" "NIEZNANY$n" "JAN" 9999
  register "$d" "$yymm" 1000 100
  templates "$d" 17
done
for n in 1 2; do
  i=$((i + 1))
  d=$(client "$(printf '%02d' $i) Bez miesiąca $n")
  person "$d" "STARY$n" "JAN" 1228
  register "$d" "$other" 1000 100
  templates "$d" 17
done
i=$((i + 1))
d=$(client "$(printf '%02d' $i) Katalog zamiast XML")
person "$d" "KATALOG" "JAN" 1228
register "$d" "$yymm" 1000 100
templates "$d" 17
mkdir -p "$d/VAT-7(17)-$year-$month-00.XML"
i=$((i + 1))
d=$(client "$(printf '%02d' $i) Bez wzoru")
person "$d" "BEZWZORU" "JAN" 1228
register "$d" "$yymm" 1000 100
i=$((i + 1))
d=$(client "$(printf '%02d' $i) Rejestr nieczytelny")
person "$d" "NIECZYTELNY" "JAN" 1228
templates "$d" 17
ln -sf /proc/self/mem "$d/VAT.7QM"
mkdir -p "$out/archiwum" "$out/skany"
lines "$out/skany/faktura.txt" "skan"
