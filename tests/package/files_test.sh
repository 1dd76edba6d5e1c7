#!/usr/bin/env bash
# files_test.sh SOURCE BINARY VERSION APPSTREAM_ID DESKTOP_FILE_VALIDATE APPSTREAMCLI MAN XMLLINT:
# the launcher, the AppStream metadata, the icon and the manual pages of packaging/
# (SOURCE; the configured metadata and pages in BINARY) pass their checkers without a
# word, and the newest release the metadata and the changelog name is the project's
# VERSION.
set -uo pipefail
source=$1 binary=$2 version=$3 id=$4 desktop_file_validate=$5 appstreamcli=$6 man=$7 xmllint=$8

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# check NAME COMMAND...: the command must succeed and say nothing.
check() {
  local name=$1
  shift
  local said
  said=$("$@" 2>&1)
  local status=$?
  [ "$status" -eq 0 ] && [ -z "$said" ] || fail "$name (status $status): $said"
}

for launcher in vat7.desktop vat7-biuro.desktop; do
  check "desktop-file-validate $launcher" "$desktop_file_validate" "$source/$launcher"
done
grep -qx 'Exec=vat7 --biuro' "$source/vat7-biuro.desktop" || fail "vat7-biuro.desktop does not start vat7 --biuro"
# The metadata as installed, beside the launcher and the icon it refers to; pedantic
# remarks count as failures too.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/usr/share/metainfo" "$tree/usr/share/applications" "$tree/usr/share/icons/hicolor/scalable/apps"
cp "$binary/$id.metainfo.xml" "$tree/usr/share/metainfo/"
cp "$source/vat7.desktop" "$source/vat7-biuro.desktop" "$tree/usr/share/applications/"
cp "$source/vat7.svg" "$tree/usr/share/icons/hicolor/scalable/apps/"
said=$("$appstreamcli" validate-tree --no-net --pedantic "$tree" 2>&1)
status=$?
[ "$status" -eq 0 ] && ! grep -q '^ *[EWIP]: ' <<<"$said" || fail "appstreamcli validate-tree (status $status): $said"
check "xmllint vat7.svg" "$xmllint" --noout "$source/vat7.svg"
for page in vat7.1 vat7-cli.1; do
  [ -f "$binary/$page" ] || { fail "no configured $page in $binary"; continue; }
  # man prints the page to /dev/null; groff's warnings and man's own go to standard error.
  said=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 "$man" --warnings -E UTF-8 -l "$binary/$page" 2>&1 >/dev/null)
  [ -z "$said" ] || fail "man --warnings $page: $said"
  grep -q "^\.TH [^ ]* 1 \"[^\"]*\" \"vat7 $version\"" "$binary/$page" || fail "$page does not name vat7 $version"
done

release=$(grep -o '<release version="[^"]*"' "$binary/$id.metainfo.xml" | head -1 | cut -d'"' -f2)
[ "$release" = "$version" ] || fail "the metadata's newest release is \"$release\", the project is $version"
entry=$(head -1 "$source/changelog" | sed -n 's/^vat7 (\([^)]*\)).*/\1/p')
[ "$entry" = "$version" ] || fail "the changelog's newest entry is \"$entry\", the project is $version"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "launcher, metadata, icon and manual pages clean; version $version throughout"
