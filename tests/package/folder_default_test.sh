#!/usr/bin/env bash
# folder_default_test.sh PACKAGING_DIR UPDATE_DESKTOP_DATABASE XDG_MIME [FILE_MANAGER.desktop...]
#
# The launchers the package installs keep offering VAT-7 on folders ("Open with") and
# never become the program that opens folders. Each case is a scratch desktop with no
# configured default (no mimeapps.list anywhere, no desktop environment): one file
# manager's launcher in the system's applications folder beside ours, the desktop
# database made by update-desktop-database as the package's trigger makes it, and
# xdg-mime asked which program opens inode/directory. The file managers are the real
# launchers given as arguments (those installed here) and, by their file names, the
# other file managers Debian ships.
set -uo pipefail
packaging=$1 update_desktop_database=$2 xdg_mime=$3
shift 3

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# default_for_folders APPLICATIONS_DIR: the launcher xdg-mime names for folders on a
# desktop whose only data folder holds APPLICATIONS_DIR.
default_for_folders() {
  local data
  data=$(dirname "$1")
  "$update_desktop_database" "$1" || return 1
  env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CONFIG_DIRS="$work/etc/xdg" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_DATA_DIRS="$data" "$xdg_mime" query default inode/directory
}

# A launcher of a file manager by its file name alone.
fake_file_manager() {
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%U\nMimeType=inode/directory;\n' "$2" "$2" >"$1"
}

n=0
# scratch_desktop: a fresh system applications folder holding our two launchers.
scratch_desktop() {
  n=$((n + 1))
  apps="$work/$n/share/applications"
  mkdir -p "$apps" "$work/home"
  cp "$packaging/vat7.desktop" "$packaging/vat7-biuro.desktop" "$apps/"
}

# Our launchers alone: VAT-7 is offered on folders (and, with nothing else there, opens
# them: the check below would see it).
scratch_desktop
said=$(default_for_folders "$apps")
[ "$said" = "vat7.desktop" ] || fail "with no file manager, xdg-mime names \"$said\", not vat7.desktop"

cases=()
for real in "$@"; do cases+=("$real"); done
for id in caja-folder-handler.desktop org.gnome.Nautilus.desktop nemo.desktop pcmanfm.desktop \
  pcmanfm-qt.desktop thunar.desktop org.kde.dolphin.desktop org.kde.krusader.desktop spacefm.desktop \
  doublecmd.desktop; do
  cases+=("fake:$id")
done
for manager in "${cases[@]}"; do
  scratch_desktop
  if [[ "$manager" == fake:* ]]; then
    id=${manager#fake:}
    fake_file_manager "$apps/$id" "${id%.desktop}"
  else
    id=$(basename "$manager")
    cp "$manager" "$apps/"
  fi
  said=$(default_for_folders "$apps")
  [ "$said" = "$id" ] || fail "beside $id ($manager), xdg-mime names \"$said\" as the program that opens folders"
  # The offer stays: the database lists our launcher for folders, the office window's not.
  offer=$(grep '^inode/directory=' "$apps/mimeinfo.cache")
  [[ ";${offer#*=}" == *";vat7.desktop;"* ]] || fail "beside $id, VAT-7 is not offered on folders: $offer"
  [[ "$offer" != *vat7-biuro* ]] || fail "the office window claims folders: $offer"
done

# The order is what decides: a launcher that sorts before the file manager's takes the
# folders over, which is the trap our launchers' names stay out of.
scratch_desktop
fake_file_manager "$apps/pcmanfm.desktop" pcmanfm
fake_file_manager "$apps/a-folder-claimer.desktop" a-folder-claimer
said=$(default_for_folders "$apps")
[ "$said" = "a-folder-claimer.desktop" ] || fail "the database's order does not decide: xdg-mime names \"$said\""

if [ "$failures" -gt 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "VAT-7 offered on folders; beside each of ${#cases[@]} file managers the folders stay theirs"
