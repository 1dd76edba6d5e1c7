#!/usr/bin/env bash
# office_window_drive.sh PROGRAM OFFICE YEAR MONTH [SHOT.png]: starts "PROGRAM --biuro
# OFFICE" on an X server of its own (Xvfb, 1920x1080) and drives it as a user does, with
# the keyboard: Alt+P presses "Przygotuj deklaracje"; once the run has written the
# declarations, Enter opens the first row in the main window. Fails unless the run writes
# the XML file of every client whose row can be ready, the main window opens on the first
# client and writes its declaration of YEAR-MONTH again, and the office window is still
# there. With SHOT.png, the screen after the run is saved there.
# The office's month chooser starts on the month before today's, so YEAR-MONTH is that.
set -uo pipefail
if [ -z "${DISPLAY:-}" ] || [ "${VAT7_DRIVE_INNER:-}" != 1 ]; then
  VAT7_DRIVE_INNER=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
program=$1 office=$2 year=$3 month=$4 shot=${5:-}
export QT_QPA_PLATFORM=xcb
home=$(mktemp -d)
export HOME="$home" XDG_CONFIG_HOME="$home/.config"  # the folder used last stays the test's
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$home/log" ] && cat "$home/log" >&2
  exit 1
}

"$program" --biuro "$office" >"$home/log" 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^VAT-7 Biuro$' | head -1)
[ -n "$window" ] || fail "no office window"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

# The clients with a register of the month and a form template: their files are written.
expected=0
for dir in "$office"/*/; do
  [ -f "$dir/VAT.7QM" ] && grep -aq "^  ${year:2:2}$month" "$dir/VAT.7QM" 2>/dev/null &&
    ls "$dir" | grep -q '\.7TF$' && [ -z "$(find "$dir" -maxdepth 1 -type d -name 'VAT-7(*')" ] &&
    expected=$((expected + 1))
done
[ "$expected" -gt 0 ] || fail "no client of $year-$month in $office"
xdotool key --clearmodifiers alt+p
written=0
for _ in $(seq 1 300); do
  written=$(find "$office" -mindepth 2 -maxdepth 2 -type f -name "VAT-7(*)-$year-$month-*.XML" | wc -l)
  [ "$written" -ge "$expected" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the office window ended during the run"
  sleep 0.2
done
[ "$written" -ge "$expected" ] || fail "the run wrote $written of $expected declarations"
sleep 1  # the last rows into the table
[ -n "$shot" ] && import -window "$window" "$shot"

first=$(ls -d "$office"/*/ | while read -r d; do
  [ -f "$d/Pod.7QM" ] || [ -f "$d/VAT.7QM" ] || ls "$d" | grep -q '^VAT-7-.*\.7TD$' && echo "$d"
done | sort | head -1)
marker="$home/before-open"
touch "$marker"
sleep 1
xdotool key --clearmodifiers Return
opened=$(timeout 30 xdotool search --sync --name '^Deklaracja VAT-7' | head -1)
[ -n "$opened" ] || fail "Enter on the first row opened no main window"
again=""
for _ in $(seq 1 150); do
  again=$(find "$first" -maxdepth 1 -name "VAT-7(*)-$year-$month-*.XML" -newer "$marker" -print -quit)
  [ -n "$again" ] && break
  sleep 0.2
done
[ -n "$again" ] || fail "the main window wrote no declaration of $year-$month in $first"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
xdotool search --name '^VAT-7 Biuro$' >/dev/null || fail "the office window is gone"
echo "vat7 --biuro: $written declarations written; the first row opened in the main window wrote $(basename "$again")"
