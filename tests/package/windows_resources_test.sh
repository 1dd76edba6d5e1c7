#!/usr/bin/env bash
# windows_resources_test.sh VERSION PUBLISHER WORK PROGRAM.exe...: what Explorer reads
# from each Windows program, read back with wrestool and icotool (icoutils), xmllint:
#   - the icon: one group of 32-bit images, 16 to 256 pixels;
#   - the version resource: product VAT-7, the project's VERSION, the publisher and the
#     copyright of packaging/copyright, the program's own original file name;
#   - the application manifest: well-formed, Windows 10/11, per-monitor DPI awareness
#     (PerMonitorV2), long paths, no elevation.
set -uo pipefail
version=$1 publisher=$2 work=$3
shift 3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
for program in "$@"; do
  name=$(basename "$program" .exe)
  # The icon Explorer shows: the first icon group.
  if ! wrestool -x --type=14 "$program" >"$work/$name.ico" 2>"$work/$name.err" || [ ! -s "$work/$name.ico" ]; then
    fail "$name: no icon group: $(cat "$work/$name.err")"
  else
    sizes=$(icotool -l "$work/$name.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p' | tr '\n' ' ')
    [ "$sizes" = "16 20 24 32 40 48 64 128 256 " ] || fail "$name: the icon's 32-bit images are \"$sizes\": $(icotool -l "$work/$name.ico")"
  fi

  # The version resource's strings: each key on a line (after its length fields), its
  # value on the next.
  wrestool -x --raw --type=16 "$program" | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '\n' | grep -v '^$' \
    >"$work/$name.version"
  value() { awk -v key="$1" 'found { print; exit } $0 ~ key "$" { found = 1 }' "$work/$name.version"; }
  expect() {
    local got
    got=$(value "$1")
    [ "$got" = "$2" ] || fail "$name: $1 is \"$got\", not \"$2\""
  }
  expect ProductName "VAT-7"
  expect ProductVersion "$version"
  expect CompanyName "$publisher"
  expect OriginalFilename "$name.exe"
  expect InternalName "$name"
  file_version=$(value FileVersion)
  [[ "$file_version" == "$version".* || "$file_version" == "$version" ]] ||
    fail "$name: FileVersion $file_version is not $version"
  [[ "$(value LegalCopyright)" == "© "[0-9]*" $publisher" ]] || fail "$name: LegalCopyright is \"$(value LegalCopyright)\""
  [[ "$(value FileDescription)" == "VAT-7 – "?* ]] || fail "$name: FileDescription is \"$(value FileDescription)\""
  grep -q '041504B0' "$work/$name.version" || fail "$name: the strings are not the Polish Unicode block"

  # The manifest (resource 1 of type 24).
  manifest="$work/$name.manifest"
  wrestool -x --raw --type=24 --name=1 "$program" >"$manifest"
  if ! xmllint --noout "$manifest" 2>"$work/$name.err"; then
    fail "$name: the manifest is not well-formed: $(cat "$work/$name.err")"
  fi
  for fact in '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' '>PerMonitorV2</dpiAwareness>' \
    '>true</longPathAware>' 'level="asInvoker"' "name=\"vat7.$name\""; do
    grep -qF "$fact" "$manifest" || fail "$name: the manifest lacks $fact"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "icon, version $version and manifest in: $*"
