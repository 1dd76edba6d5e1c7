# shellcheck shell=bash
# Sourced by scripts/test-windows and scripts/package-windows: the Windows builds they
# share. Two kinds live in the same folders: "core" (the Qt-free core, linked statically)
# and "full" (the whole program with Qt, libxml2, OpenSSL and curl for Windows from
# scripts/windows-deps). The core goes without the filing (which needs OpenSSL and curl
# for Windows), and so does the companion for this machine it is compared with.
# The toolchain file decides some settings at the first configuration only, so a folder
# configured for the other kind is started afresh.

# windows_kind: sets kind to "full" when the cache of scripts/windows-deps holds Qt,
# libxml2, OpenSSL and curl (and QT_PREFIX, LIBXML2_PREFIX, OPENSSL_PREFIX and
# CURL_PREFIX to their folders), else to "core".
# VAT7_WINDOWS_KIND=core forces the core.
windows_kind() {
  local paths
  kind=core
  if [ "${VAT7_WINDOWS_KIND:-}" != "core" ] && paths="$(bash "$root/scripts/windows-deps" --paths)"; then
    eval "$paths"
    kind=full
  fi
}

# windows_configure FOLDER KIND PRESET [CMAKE ARGUMENT...]: the full kind with Qt, and
# the cross build (preset "windows") of it with the libraries of windows_kind: their
# folders searched like the compiler's own, OpenSSL's named to CMake's FindOpenSSL too.
windows_configure() {
  local dir="$1" kind="$2" preset="$3"
  shift 3
  if [ -f "$dir/.vat7-kind" ] && [ "$(cat "$dir/.vat7-kind")" != "$kind" ]; then
    echo "windows: $dir was configured for the $(cat "$dir/.vat7-kind") build; starting it afresh for the $kind build"
    rm -rf "$dir"
  fi
  local qt=()
  if [ "$kind" = "full" ]; then qt=(-DVAT7_WITH_QT=ON -DVAT7_WITH_FILING=ON); else qt=(-DVAT7_WITH_FILING=OFF); fi
  if [ "$kind" = "full" ] && [ "$preset" = "windows" ]; then
    qt+=("-DVAT7_WINDOWS_PREFIXES=$QT_PREFIX;$LIBXML2_PREFIX;$OPENSSL_PREFIX;$CURL_PREFIX"
      "-DOPENSSL_ROOT_DIR=$OPENSSL_PREFIX")
  fi
  cmake --preset "$preset" -B "$dir" "${qt[@]}" "$@" >/dev/null
  echo "$kind" >"$dir/.vat7-kind"
}
