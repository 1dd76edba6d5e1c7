# shellcheck shell=bash
# Sourced by the scripts that install what they need (scripts/setup, scripts/test-windows,
# scripts/windows-deps, scripts/package-windows): the one way they install a package.

# install_packages WHO PACKAGE...: installs with apt-get those of the Debian packages that
# are not installed yet, saying so as WHO; returns at once when every one is there, so a
# second run changes nothing. Uses sudo when not run as root.
install_packages() {
  local who="$1"
  shift
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "$who: installing ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
