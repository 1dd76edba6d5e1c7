#!/usr/bin/env bash
# The Debian package as it would be installed, in a scratch root instead of /:
#   deb_test.sh CPACK BUILD_DIR CLI SOURCE_DIR VERSION APPSTREAM_ID WORK WINDOW_CHECK
# CPACK builds the package of BUILD_DIR into WORK; dpkg-deb extracts it. The installed
# vat7-cli must find the schema and the form templates below the scratch root (no path
# of the build machine is compiled in), lay the templates with init, and write the same
# XML files, standard output and messages as the build tree's companion CLI.
set -uo pipefail
cpack=$1 build=$2 cli=$3 source=$4 version=$5 appstream_id=$6 work=$7 window_check=$8

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb="$work/out/vat7_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls "$work/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# The control fields: the version, and dependencies that dpkg-shlibdeps found.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6printsupport6 libxml2 libstdc++6 qt6-qpa-plugins; do
  [[ ",$depends" == *[,\ ]$dependency[\ ,]* || ",$depends" == *[,\ ]$dependency ]] ||
    fail "Depends lacks $dependency: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }

# The layout.
for path in usr/bin/vat7 usr/bin/vat7-cli usr/share/vat7/schemas/vat7_17.xsd \
  usr/share/vat7/schemas/etd_2016_01_25.xsd \
  'usr/share/vat7/forms/VAT-7(16)-1.7TF' 'usr/share/vat7/forms/VAT-7(16)-2.7TF' \
  'usr/share/vat7/forms/VAT-7(17)-1.7TF' 'usr/share/vat7/forms/VAT-7(17)-2.7TF' \
  usr/share/applications/vat7.desktop usr/share/applications/vat7-biuro.desktop usr/share/icons/hicolor/scalable/apps/vat7.svg \
  "usr/share/metainfo/$appstream_id.metainfo.xml" usr/share/man/man1/vat7.1.gz usr/share/man/man1/vat7-cli.1.gz \
  usr/share/doc/vat7/copyright usr/share/doc/vat7/changelog.gz; do
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done
for program in vat7 vat7-cli; do
  [ -x "$root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
stray=$(cd "$root" && find . -type f ! -path './usr/bin/*' ! -path './usr/share/*' | head -5)
[ -z "$stray" ] || fail "files outside /usr/bin and /usr/share: $stray"

installed="$root/usr/bin/vat7-cli"
[ "$("$installed" --version)" = "vat7-cli $version" ] || fail "--version says $("$installed" --version)"

# The demo twice: one laid out by the installed init, one with the templates of the
# source tree; then the same builds in both. The folder's name has Polish letters and a
# blank.
ours="$work/installed/Księgi Łódź"
theirs="$work/build-tree/Księgi Łódź"
mkdir -p "$ours" "$theirs"
cp "$source"/examples/demo/* "$ours/"
cp "$source"/examples/demo/* "$source"/forms/*.7TF "$theirs/"
(cd "$work" && "$installed" init "installed/Księgi Łódź") >"$work/init.out" 2>"$work/init.err" ||
  fail "init in the demo: $(cat "$work/init.err")"
printf 'laid %s\n' 'VAT-7(16)-1.7TF' 'VAT-7(16)-2.7TF' 'VAT-7(17)-1.7TF' 'VAT-7(17)-2.7TF' >"$work/init.expected"
cmp -s "$work/init.out" "$work/init.expected" || fail "init said: $(cat "$work/init.out")"

n=0
run_both() {
  n=$((n + 1))
  "$installed" --dir "$ours" --date 14-01-2017 "$@" >"$work/$n.ours.out" 2>"$work/$n.ours.err"
  local status=$?
  "$cli" --dir "$theirs" --date 14-01-2017 "$@" >"$work/$n.theirs.out" 2>"$work/$n.theirs.err"
  local expected=$?
  [ "$status" = "$expected" ] || fail "$*: exit status $status, the build tree's $expected"
  cmp -s "$work/$n.ours.out" "$work/$n.theirs.out" || fail "$*: standard output differs"
  cmp -s "$work/$n.ours.err" "$work/$n.theirs.err" ||
    fail "$*: messages differ:$(diff "$work/$n.ours.err" "$work/$n.theirs.err")"
  if grep -q 'nie sprawdzony' "$work/$n.ours.err"; then
    fail "$*: the installed program did not find the schema: $(cat "$work/$n.ours.err")"
  fi
}
run_both lists
for period in "2016 11 00" "2016 12 00" "2016 12 01"; do
  for form in 16 17; do
    # shellcheck disable=SC2086
    run_both build $period $form
  done
done
written=0
for file in "$theirs"/*.XML; do
  name=$(basename "$file")
  written=$((written + 1))
  cmp -s "$file" "$ours/$name" || fail "$name differs from the build tree's"
done
[ "$written" -eq 6 ] || fail "the build tree's companion wrote $written XML files, not 6"
diff <(cd "$ours" && ls) <(cd "$theirs" && ls) >/dev/null || fail "the two working directories hold different files"

# init into an empty folder, then again over the laid templates with one edited.
empty="$work/empty"
mkdir -p "$empty"
(cd "$empty" && "$installed" init) >"$work/empty.out" 2>&1 || fail "init in an empty folder: $(cat "$work/empty.out")"
cmp -s "$work/empty.out" "$work/init.expected" || fail "init in an empty folder said: $(cat "$work/empty.out")"
for file in "$source"/forms/*.7TF; do
  cmp -s "$file" "$empty/$(basename "$file")" || fail "init laid $(basename "$file") with other bytes"
done
printf 'edited\r\n' >"$empty/VAT-7(17)-1.7TF"
"$installed" init "$empty" >"$work/again.out" 2>&1 || fail "init again: $(cat "$work/again.out")"
printf 'left %s (already there)\n' 'VAT-7(16)-1.7TF' 'VAT-7(16)-2.7TF' 'VAT-7(17)-1.7TF' 'VAT-7(17)-2.7TF' |
  cmp -s - "$work/again.out" || fail "init again said: $(cat "$work/again.out")"
[ "$(cat "$empty/VAT-7(17)-1.7TF")" = $'edited\r' ] || fail "init overwrote an edited template"

# The installed window opens the demo given as its argument.
bash "$window_check" "$root/usr/bin/vat7" "$ours" || fail "the installed window"

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "the package installs, finds its files below $root and builds as the build tree does"
