#!/usr/bin/env bash
# sign_test.sh SOURCE_DIR MINGW_GCC WORK: scripts/windows-sign with a throw-away
# certificate made here by openssl. A small Windows program (built by MINGW_GCC) and an
# installer (scripts/windows-msi over a staged folder of two files; skipped without wixl)
# are signed; osslsigncode verifies both against the certificate with SHA-256 digests.
# Without VAT7_SIGN_PFX nothing changes; a wrong password fails and leaves the file as
# it was; a signed file changed afterwards no longer verifies.
set -uo pipefail
source=$1 gcc=$2 work=$3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/stage"
cd "$work" || exit 1
printf 'int main(void) { return 0; }\n' >program.c
"$gcc" -o program.exe program.c || { echo "FAIL: $gcc" >&2; exit 1; }
files=(program.exe)
if command -v wixl >/dev/null && command -v wixl-heat >/dev/null; then
  cp program.exe stage/vat7.exe
  printf 'CZYTAJ\r\n' >stage/CZYTAJ.txt
  rsvg-convert --width 32 --height 32 "$source/packaging/vat7.svg" -o icon.png &&
    icotool --create --output=vat7.ico icon.png || fail "no icon for the installer"
  bash "$source/scripts/windows-msi" stage vat7.ico 1.0 "vat7 test" program.msi || fail "windows-msi"
  files+=(program.msi)
else
  echo "wixl not installed: only the program is signed"
fi

# The certificate: a self-signed one for code signing, its .pfx under a password with a
# letter outside ASCII, given only in a file.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=VAT-7 test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null || fail "openssl req"
printf 'zażółć 7\n' >password
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.pfx -passout file:password || fail "openssl pkcs12"

for file in "${files[@]}"; do cp "$file" "unsigned-$file"; done
said=$(env -u VAT7_SIGN_PFX bash "$source/scripts/windows-sign" "${files[@]}" 2>&1) || fail "unsigned run: $said"
for file in "${files[@]}"; do
  cmp -s "$file" "unsigned-$file" || fail "$file changed without a certificate"
  ! osslsigncode verify -in "$file" -CAfile cert.pem >/dev/null 2>&1 || fail "$file verifies unsigned"
done

printf 'wrong\n' >wrong-password
if VAT7_SIGN_PFX=signer.pfx VAT7_SIGN_PASSWORD_FILE=wrong-password bash "$source/scripts/windows-sign" program.exe \
  >/dev/null 2>&1; then
  fail "signing with a wrong password succeeded"
fi
cmp -s program.exe unsigned-program.exe || fail "a failed signing changed program.exe"
[ ! -e program.exe.signed ] || fail "a failed signing left program.exe.signed"

VAT7_SIGN_PFX=signer.pfx VAT7_SIGN_PASSWORD_FILE=password bash "$source/scripts/windows-sign" "${files[@]}" ||
  fail "signing"
for file in "${files[@]}"; do
  verified=$(osslsigncode verify -in "$file" -CAfile cert.pem 2>&1)
  status=$?
  [ "$status" -eq 0 ] || fail "$file does not verify: $verified"
  grep -q 'Message digest algorithm *: SHA256' <<<"$verified" || fail "$file: not SHA-256: $verified"
  grep -q 'Subject: /CN=VAT-7 test signer' <<<"$verified" || fail "$file: another signer: $verified"
done

# A byte of the signed program changed (in its DOS stub, which the signature covers).
cp program.exe tampered.exe
printf 'X' | dd of=tampered.exe bs=1 seek=78 conv=notrunc 2>/dev/null
! osslsigncode verify -in tampered.exe -CAfile cert.pem >/dev/null 2>&1 || fail "a changed program still verifies"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "signed and verified: ${files[*]}"
