#!/bin/sh
# How ctest starts a Windows program: wine with the program and its arguments.
#
#   wine-run.sh WINE PROGRAM [ARGUMENT...]
#
# Now and then wine fails to start a program at all: the status is non-zero and the
# program has printed nothing, not even the first line every test and every vat7-cli
# command prints; at most wine has said something of its own ("wine client error:0:
# recvmsg: Connection reset by peer" when it lost its server). Such a start is logged to
# VAT7_WINE_LOG (when set) and made once more; a program that did start and then failed
# is never started again. The output of
# both streams is held until the program ends, then passed on unchanged, byte for byte.
#
# VAT7_DLL_PATH: colon-separated Unix folders of the DLLs the programs load, given to
# wine as WINEPATH (Windows names on drive Z:, separated by semicolons).
if [ -n "${VAT7_DLL_PATH:-}" ]; then
  WINEPATH="$(printf '%s' "$VAT7_DLL_PATH" | tr '/:' '\\;' | sed 's/\(^\|;\)\\/\1Z:\\/g')"
  export WINEPATH
fi
out="$(mktemp)" || exit 125
err="$(mktemp)" || { rm -f "$out"; exit 125; }
trap 'rm -f "$out" "$err"' EXIT
trap 'exit 143' TERM INT

"$@" >"$out" 2>"$err"
status=$?
# Only wine's own lines on standard error: the program itself printed nothing.
only_wine() { ! grep -q -v -E '^($|wine client error|wine: |[0-9a-f]+:err:)' "$err"; }
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && only_wine; then
  if [ -n "${VAT7_WINE_LOG:-}" ]; then
    printf '%s: status %s without any output of the program (%s), started again: %s\n' \
      "$(date '+%Y-%m-%d %H:%M:%S')" "$status" "$(head -c 200 "$err" | tr '\n' ' ')" "$*" >>"$VAT7_WINE_LOG"
  fi
  "$@" >"$out" 2>"$err"
  status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
