#!/usr/bin/env bash
# window_opens_dir.sh PROGRAM DIR: starts the window PROGRAM offscreen as
# "PROGRAM ../NAME" from an empty folder beside DIR (NAME is DIR's last part; a launcher
# likewise starts the program in some other folder than the one it opens) and waits
# until its start-up has written a declaration into DIR. Fails when nothing is written
# there within two minutes, when anything is written into the current directory instead,
# or when the program ends by itself.
set -uo pipefail
program=$1 dir=$2

cwd=$(mktemp -d "$(dirname "$dir")/cwd.XXXXXX")
marker="$cwd/.started"
touch "$marker"
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$cwd"
}
trap cleanup EXIT
arg="../$(basename "$dir")"
(cd "$cwd" && QT_QPA_PLATFORM=offscreen exec "$program" "$arg") >"$cwd/.log" 2>&1 &
pid=$!
written=""
for _ in $(seq 1 600); do
  written=$(find "$dir" -maxdepth 1 -name '*.XML' -newer "$marker" -print -quit)
  [ -n "$written" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: $program $arg ended before writing anything: $(cat "$cwd/.log")" >&2
    pid=""
    exit 1
  fi
  sleep 0.2
done
if [ -z "$written" ]; then
  echo "FAIL: $program $arg wrote no declaration into $dir" >&2
  exit 1
fi
stray=$(find "$cwd" -mindepth 1 ! -name .started ! -name .log -print -quit)
if [ -n "$stray" ]; then
  echo "FAIL: $program $arg wrote into its current directory: $stray" >&2
  exit 1
fi
echo "$program $arg wrote $(basename "$written") into $dir"
