#!/usr/bin/env bash
# windows_deps_test.sh SOURCE_DIR WORK: scripts/windows-deps with its cache and its
# archive folder in WORK, over tiny finished folders packed as the script packs them.
# dpkg-query and apt-get are stand-ins on PATH: every package counts as installed in
# version 1.0-1+b1 (but the compiler, $FAKE_VERSION when set), and a call of apt-get (the first step of a build:
# the source package lists) is recorded and fails, so nothing is fetched or built.
#   - Qt is keyed by the installed Qt's version, libxml2, OpenSSL and curl by the versions
#     pinned in the script: another installed libssl-dev, libxml2-dev or
#     libcurl4-openssl-dev gives the same keys;
#   - an archive of another key is ignored, with a message, and the library is built
#     (apt-get reached) or, with --no-build, named as one it would build;
#   - archives of the right keys are unpacked and nothing is built; the text files that
#     named the folder where it was packed name it where it now is;
#   - a damaged archive (a byte changed, cut short, no checksum, another folder inside)
#     stops the script with a message naming it, before any build, with nothing unpacked;
#   - --pack makes archives that a second cache takes; the key changes with a configure
#     option and with nothing else (curl's also with OpenSSL's, which it is built against).
set -uo pipefail
source=$1 work=$2

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/bin" "$work/archives"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
case "$2" in
  *Status*) echo "install ok installed" ;;
  *) case "$3" in
       g++-mingw-w64-*) echo "1.0-1+b1" ;;
       *) echo "${FAKE_VERSION:-1.0-1+b1}" ;;
     esac ;;
esac
EOF
cat >"$work/bin/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"$work/apt-get.log"
exit 1
EOF
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get"

# deps CACHE ARCHIVES ARGUMENT...: the script's output in $work/out, its status in status.
deps() {
  local cache="$1" archives="$2"
  shift 2
  rm -f "$work/apt-get.log"
  PATH="$work/bin:$PATH" VAT7_WINDOWS_DEPS="$cache" VAT7_WINDOWS_ARCHIVES="$archives" \
    bash "$source/scripts/windows-deps" "$@" >"$work/out" 2>&1
  status=$?
}
said() { grep -qF -- "$1" "$work/out"; }
built() { [ -s "$work/apt-get.log" ]; }

cache="$work/cache"
deps "$cache" "$work/archives" --paths
[ "$status" -eq 1 ] || fail "--paths on an empty cache: status $status, not 1"
declare -A key
names=(QT_PREFIX LIBXML2_PREFIX OPENSSL_PREFIX CURL_PREFIX)
declare -A pinned=([QT_PREFIX]="qt-1.0-1_b1" [LIBXML2_PREFIX]="libxml2-2.9.14_dfsg-1.3_deb12u6"
  [OPENSSL_PREFIX]="openssl-3.0.20-1_deb12u2" [CURL_PREFIX]="curl-7.88.1-10_deb12u15")
for name in "${names[@]}"; do
  line="$(grep "^$name=" "$work/out")" || { fail "--paths prints no $name"; continue; }
  key[$name]="$(basename "${line#*=}")"
  [ "$(dirname "${line#*=}")" = "$cache" ] || fail "$name is not in the cache: $line"
  case "${key[$name]}" in
    "${pinned[$name]}"-mingw-1.0-1_b1-options-??????????) ;;
    *) fail "$name's key is not ${pinned[$name]}-mingw-<compiler>-options-<digest>: ${key[$name]}" ;;
  esac
done
qt="${key[QT_PREFIX]}" xml="${key[LIBXML2_PREFIX]}" ssl="${key[OPENSSL_PREFIX]}" curl="${key[CURL_PREFIX]}"

echo "== another installed version: the pinned libraries keep their keys, Qt follows"
FAKE_VERSION=3.0.99-1 deps "$cache" "$work/archives" --paths
for name in "${names[@]}"; do
  k="$(basename "$(sed -n "s/^$name=//p" "$work/out")")"
  case "$name" in
    QT_PREFIX) [ "$k" != "${key[$name]}" ] || fail "Qt's key does not follow the installed Qt: $k" ;;
    *) [ "$k" = "${key[$name]}" ] ||
      fail "$name's key follows an installed package: $k, not ${key[$name]}" ;;
  esac
done

# folder DIR KEY: a finished library folder as the build leaves it, a text file in it
# naming the folder where it was built.
folder() {
  mkdir -p "$1/$2/lib/pkgconfig" "$1/$2/bin"
  printf 'prefix=/where/it/was/built/%s\nLibs: -L/where/it/was/built/%s/lib -lx\n' "$2" "$2" >"$1/$2/lib/pkgconfig/x.pc"
  printf 'MZ\0\0/where/it/was/built/%s\0' "$2" >"$1/$2/bin/x.dll"
  echo "$2 built" >"$1/$2/complete"
}
# archive KEY [FOLDER]: KEY.tar.xz (holding FOLDER, default KEY) and its checksum.
archive() {
  local folder_name="${2:-$1}"
  rm -rf "$work/staging"
  folder "$work/staging" "$folder_name"
  tar -C "$work/staging" -cJf "$work/archives/$1.tar.xz" "$folder_name"
  (cd "$work/archives" && sha256sum "$1.tar.xz" >"$1.tar.xz.sha256")
}

echo "== archives of other keys: ignored, the library built"
other_options="${qt%-options-*}-options-0123456789"
old_style="${qt%-options-*}"
archive "$other_options"
archive "$old_style"
deps "$cache" "$work/archives" --no-build
[ "$status" -eq 1 ] || fail "--no-build without archives of the keys: status $status, not 1"
for k in "$other_options" "$old_style"; do
  said "$work/archives/$k.tar.xz ignored: not of the key $qt" || fail "no message that $k.tar.xz is ignored"
done
for k in "$qt" "$xml" "$ssl" "$curl"; do said "($k): no archive of that key" || fail "--no-build does not say it would build $k"; done
built && fail "--no-build called apt-get"
[ -z "$(ls -A "$cache" 2>/dev/null)" ] || fail "--no-build without archives of the keys left: $(ls "$cache")"
deps "$cache" "$work/archives"
said "$old_style.tar.xz ignored" || fail "the build does not say the archive of another key is ignored"
built || fail "with only archives of other keys the build did not start"
[ -d "$cache/$qt" ] && fail "an archive of another key was unpacked as $qt"
rm -rf "$cache"

echo "== archives of the keys: unpacked, nothing built"
for k in "$qt" "$xml" "$ssl" "$curl"; do archive "$k"; done
deps "$cache" "$work/archives"
[ "$status" -eq 0 ] || fail "with archives of every key: status $status: $(cat "$work/out")"
built && fail "with archives of every key apt-get was called: $(cat "$work/apt-get.log")"
for k in "$qt" "$xml" "$ssl" "$curl"; do
  said "unpacked from $work/archives/$k.tar.xz" || fail "no message that $k was unpacked"
  [ -f "$cache/$k/complete" ] || fail "$k not unpacked into the cache"
  printf 'prefix=%s\nLibs: -L%s/lib -lx\n' "$cache/$k" "$cache/$k" | cmp -s - "$cache/$k/lib/pkgconfig/x.pc" ||
    fail "$k's x.pc does not name the cache: $(cat "$cache/$k/lib/pkgconfig/x.pc")"
  grep -qF "/where/it/was/built/$k" "$cache/$k/bin/x.dll" || fail "$k's binary file was changed"
done
said "ignored" || fail "the archives of other keys lying beside are not mentioned"
deps "$cache" "$work/archives" --paths
[ "$status" -eq 0 ] || fail "--paths after unpacking: status $status"
ls -d "$cache"/unpack.* >/dev/null 2>&1 && fail "an unpacking folder was left in the cache"

echo "== --pack, and a second cache from its archives"
deps "$cache" "$work/archives" --pack "$work/packed"
[ "$status" -eq 0 ] || fail "--pack: status $status: $(cat "$work/out")"
(cd "$work/packed" && sha256sum -c --quiet ./*.sha256) || fail "the packed archives fail their checksums"
[ "$(ls "$work/packed" | wc -l)" -eq 8 ] || fail "--pack wrote $(ls "$work/packed")"
cache2="$work/cache2"
deps "$cache2" "$work/packed" --no-build
[ "$status" -eq 0 ] || fail "a cache from --pack's archives: status $status: $(cat "$work/out")"
for k in "$qt" "$xml" "$ssl" "$curl"; do
  printf 'prefix=%s\nLibs: -L%s/lib -lx\n' "$cache2/$k" "$cache2/$k" | cmp -s - "$cache2/$k/lib/pkgconfig/x.pc" ||
    fail "$k's x.pc does not name the second cache: $(cat "$cache2/$k/lib/pkgconfig/x.pc")"
  cmp -s "$cache/$k/bin/x.dll" "$cache2/$k/bin/x.dll" || fail "$k's binary file differs after --pack"
done
touch -d '2000-01-01 00:00 UTC' "$work/packed/$qt.tar.xz"
deps "$cache" "$work/archives" --pack "$work/packed"
said "$work/packed/$qt.tar.xz is there" && [ "$(stat -c %Y "$work/packed/$qt.tar.xz")" -eq 946684800 ] ||
  fail "a second --pack packed $qt anew"
rm -rf "${cache2:?}/$ssl"
deps "$cache2" "$work/archives" --pack "$work/packed2"
[ "$status" -eq 1 ] && said "not packed" || fail "--pack with OpenSSL missing: status $status, $(cat "$work/out")"

echo "== damaged archives: the script stops"
flip() { printf 'X' | dd of="$1" bs=1 seek=100 conv=notrunc status=none; }
cut_short() { truncate -s 200 "$1"; }
no_checksum() { rm "$1.sha256"; }
other_inside() { archive "$xml" "$ssl"; }
for damage in flip cut_short no_checksum other_inside; do
  rm -rf "$cache" "$work/archives"
  mkdir -p "$work/archives"
  for k in "$qt" "$xml" "$ssl" "$curl"; do archive "$k"; done
  "$damage" "$work/archives/$xml.tar.xz"
  for mode in --no-build ""; do
    deps "$cache" "$work/archives" $mode
    [ "$status" -eq 3 ] || fail "$damage ${mode:-build}: status $status, not 3: $(cat "$work/out")"
    said "windows-deps: $work/archives/$xml.tar.xz" || fail "$damage ${mode:-build}: no message naming the archive"
    case "$damage" in flip | cut_short) said "is damaged" || fail "$damage ${mode:-build}: not called damaged" ;; esac
    [ -e "$cache/$xml" ] && fail "$damage ${mode:-build}: $xml unpacked"
    built && fail "$damage ${mode:-build}: the build started"
    ls -d "$cache"/unpack.* >/dev/null 2>&1 && fail "$damage ${mode:-build}: an unpacking folder was left"
  done
done

echo "== the key covers the configure options"
mkdir -p "$work/changed/scripts/lib"
cp "$source/scripts/lib/packages.sh" "$work/changed/scripts/lib/"
for change in "s/-DFEATURE_sql=OFF/-DFEATURE_sql=ON/" "s/no-rc5 /no-rc5 no-rc2 /" \
  "s/-DCURL_ZLIB=OFF/-DCURL_ZLIB=ON/" \
  "s/set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)/set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM BOTH)/"; do
  sed "$change" "$source/scripts/windows-deps" >"$work/changed/scripts/windows-deps"
  cmp -s "$source/scripts/windows-deps" "$work/changed/scripts/windows-deps" && fail "$change changed nothing"
  PATH="$work/bin:$PATH" VAT7_WINDOWS_DEPS="$cache" bash "$work/changed/scripts/windows-deps" --paths >"$work/out"
  for name in "${names[@]}"; do
    k="$(basename "$(sed -n "s/^$name=//p" "$work/out")")"
    case "$change:$name" in
      *FEATURE_sql*:QT_PREFIX | *no-rc2*:OPENSSL_PREFIX | *no-rc2*:CURL_PREFIX | *CURL_ZLIB*:CURL_PREFIX | \
        *MODE_PROGRAM*:QT_PREFIX | *MODE_PROGRAM*:LIBXML2_PREFIX | *MODE_PROGRAM*:CURL_PREFIX)
        [ "$k" != "${key[$name]}" ] || fail "$change: $name keeps its key $k" ;;
      *) [ "$k" = "${key[$name]}" ] || fail "$change: $name's key changed to $k" ;;
    esac
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "windows-deps: archives of other keys ignored, of the right keys unpacked, damaged ones refused, --pack taken back"
