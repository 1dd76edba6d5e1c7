#!/usr/bin/env bash
# vat7-cli certificates over 5 SoftHSM2 tokens with 10 certificates each (every one with
# its key), the SoftHSM2 module registered with p11-kit by a module configuration under a
# HOME of the benchmark's own (p11-kit reads none for root, which finds the same module
# registered by the softhsm2 package), timed by hyperfine (2 warm-up runs, 20 runs).
# The tokens are made once in DATA_DIR/certificates and reused.
# Usage: bench/certificates_bench.sh VAT7_CLI DATA_DIR
set -euo pipefail
cli="$(realpath "${1:?usage: certificates_bench.sh VAT7_CLI DATA_DIR}")"
data="${2:?usage: certificates_bench.sh VAT7_CLI DATA_DIR}/certificates"
module="$(ls /usr/lib/softhsm/libsofthsm2.so /usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so 2>/dev/null | head -1)"
export SOFTHSM2_CONF="$data/softhsm2.conf"
export HOME="$data/home"
if [ ! -f "$data/ready" ]; then
  rm -rf "$data"
  mkdir -p "$data/tokens" "$data/keys" "$HOME/.config/pkcs11/modules"
  printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$data/tokens" >"$SOFTHSM2_CONF"
  printf 'module: %s\n' "$module" >"$HOME/.config/pkcs11/modules/vat7-bench.module"
  for t in 1 2 3 4 5; do
    softhsm2-util --init-token --free --label "bench-$t" --so-pin 13579 --pin 246810 >/dev/null
    for c in $(seq -w 1 10); do
      k="$data/keys/$t-$c"
      openssl req -x509 -newkey rsa:2048 -nodes -keyout "$k.key" -out "$k.pem" -days 365 \
        -subj "/C=PL/O=Biuro $t/CN=Podpis $t-$c" -addext basicConstraints=critical,CA:FALSE 2>/dev/null
      openssl pkcs8 -topk8 -nocrypt -in "$k.key" -out "$k.p8"
      openssl x509 -in "$k.pem" -outform DER -out "$k.der"
      softhsm2-util --import "$k.p8" --token "bench-$t" --label "k$c" --id "$c" --pin 246810 >/dev/null
      pkcs11-tool --module "$module" --token-label "bench-$t" --login --pin 246810 \
        --write-object "$k.der" --type cert --id "$c" >/dev/null 2>&1
    done
  done
  touch "$data/ready"
fi
listed="$("$cli" certificates | wc -l)"
echo "certificates listed: $listed (expected 50)"
[ "$listed" -eq 50 ]
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 2 --runs 20 "$cli certificates"
