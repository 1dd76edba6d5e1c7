#!/usr/bin/env bash
# Writes a dense form template page for benchmarks of the drawing: LINES command lines
# (default 500, as many as a page holds) over the page's 560 by 370 units, code page 1250
# with CR LF. Rows of 14 units, each with a coloured band, eight text cells and its rule
# lines, until the lines run out: per row one "K" band (and every other row a small box,
# some with colour words of fewer than six digits), eight cells of every text letter
# (labels, field references of the declaration with their empty-table text, long texts
# that only fit in a small face), one "L" rule and two "G" column lines. The content is
# fixed, so every run writes the same page.
#   bench/make_dense_page.sh OUT_FILE [LINES]
set -euo pipefail
out="${1:?usage: make_dense_page.sh OUT_FILE [LINES]}"
lines="${2:-500}"

LC_ALL=C awk -v lines="$lines" 'BEGIN {
  n = 0
  letters = "TPCtpcTP"
  # Polish letters in code page 1250: l-stroke, o-acute, z-dot, s-acute, e-ogonek, a-ogonek
  words[0] = "Dostawa towar\363w"
  words[1] = "\234wiadczenie us\263ug"
  words[2] = "podatek nale\277ny"
  words[3] = "kwota podatku naliczonego"
  words[4] = "nabycie wewn\271trzwsp\363lnotowe"
  words[5] = "eksport towar\363w"
  words[6] = "korekta podatku"
  words[7] = "nadwy\277ka podatku"
  for (row = 0; n < lines; row++) {
    top = (row * 14) % 560
    emit(sprintf("K %03d %03d %03d %03d %s", top, top + 13, 2, 368, (row % 2) ? "E8E8E8" : "FFF4E0"))
    if (row % 2 == 0)
      emit(sprintf("K %03d %03d %03d %03d %s", top + 2, top + 11, 240, 300, (row % 4) ? "C4" : "B4B4B4"))
    for (col = 0; col < 8; col++) {
      letter = substr(letters, col + 1, 1)
      left = 3 + col * 46
      right = left + 44
      field = 8 + (row * 8 + col) % 81
      if (col % 4 == 1)       # a field reference, with the text shown while no table is loaded
        text = sprintf(".K%02d. 0,00", field)
      else if (col == 6)      # far too long for its cell: shrinks into the small face
        text = sprintf("%d. %s, %s, %s i %s", field, words[row % 8], words[(row + 3) % 8],
                       words[(row + 5) % 8], words[(row + 6) % 8])
      else
        text = sprintf("%d. %s", field, words[(row + col) % 8])
      emit(sprintf("%s %03d %03d %03d %03d %s", letter, top + 4, top + 9, left, right, text))
    }
    emit(sprintf("L %03d %03d %03d %03d", top + 13, top + 13, 2, 368))
    emit(sprintf("G %03d %03d %03d %03d", top, top + 13, 49, 49))
    emit(sprintf("G %03d %03d %03d %03d", top, top + 13, 233, 233))
  }
}
function emit(line) {
  if (n >= lines) return
  printf "%s\r\n", line
  n++
}' > "$out"
