#!/usr/bin/env bash
# vat7-cli send against each hostile answer of the gateway's local stand-in, on a fresh
# copy of the demo working directory each (December 2016, form 17, signed with the
# stand-in's PKCS#12 key; digits with the authorization data): the exit status, the wall
# time and the program's own processor time (GNU time, user + system). The chunks
# scenario writes every answer as one-byte chunks (at least 80,000 of them); trickle and
# endlessbody never finish their answer, so the request's deadline ends them: they run with
# VAT7_GATEWAY_TIMEOUT_MS (default 3000) as that deadline, the others with the program's own.
# Usage: bench/hostile_answers_bench.sh BUILD_DIR DATA_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: hostile_answers_bench.sh BUILD_DIR DATA_DIR}" && pwd)"
data="${2:?usage: hostile_answers_bench.sh BUILD_DIR DATA_DIR}"
deadline_ms="${DEADLINE_MS:-3000}"
mkdir -p "$data"
data="$(cd "$data" && pwd)"
cli="$build/bin/vat7-cli"

state="$data/standin"
rm -rf "$state"
mkdir -p "$state"
/usr/bin/python3 "$root/tests/support/gateway_standin/standin.py" --state "$state" >"$data/standin.out" 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true; wait "$standin" 2>/dev/null || true' EXIT
for _ in $(seq 600); do [ -f "$state/ready.json" ] && break; sleep 0.1; done
[ -f "$state/ready.json" ] || { cat "$data/standin.out" >&2; exit 1; }
ready() { /usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$state/ready.json" "$1"; }
port=$(ready port)
ca=$(ready ca)
p12=$(ready p12)
password=$(ready p12_password)

echo "== machine: $(nproc) processors, $(uptime | sed 's/.*load average/load average/')"
printf '%-12s %5s %9s %12s  %s\n' scenario exit "wall s" "program s" "the request's deadline"
for scenario in ok chunks trickle endlessbody empty200 html fault norefid digits upofalse upootherref upobroken; do
  dir="$data/work-$scenario"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$root"/examples/demo/*.7QM "$root"/examples/demo/*.7TD "$root"/forms/*.7TF "$dir/"
  env=()
  bound="120 s (the program's)"
  case "$scenario" in
    trickle | endlessbody)
      env=("VAT7_GATEWAY_TIMEOUT_MS=$deadline_ms")
      bound="$deadline_ms ms (VAT7_GATEWAY_TIMEOUT_MS)"
      ;;
  esac
  if [ "$scenario" = digits ]; then
    signing=(--authorization)
    secret="48213,57"
  else
    signing=(--pkcs12 "$p12")
    secret="$password"
  fi
  set +e
  env "${env[@]}" /usr/bin/time -f "%e %U %S" -o "$data/time.txt" "$cli" --dir "$dir" --date 14-01-2017 \
    send 2016 12 00 17 "${signing[@]}" --gateway "https://127.0.0.1:$port/$scenario/uslugi/dokumenty" \
    --ca "$ca" --wait 20 <<<"$secret" >"$data/out-$scenario.txt" 2>"$data/err-$scenario.txt"
  status=$?
  set -e
  tail -n 1 "$data/time.txt" | {
    read -r wall user sys
    printf '%-12s %5s %9s %12s  %s\n' "$scenario" "$status" "$wall" \
      "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')" "$bound"
  }
done
