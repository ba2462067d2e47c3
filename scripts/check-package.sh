#!/usr/bin/env bash
# Installs the Debian package into a fresh, minimal Debian 12 root and starts both programs
# there, so that a run-time dependency the package forgets to declare shows up. Also validates
# the desktop file and the AppStream data.
#   sudo scripts/check-package.sh [PACKAGE.deb] [ROOT]
# PACKAGE defaults to the newest build/tonal-dock_*.deb (made with `cd build && cpack -G DEB`),
# ROOT to /tmp/deb12; an existing ROOT is reused. Needs root, debootstrap and the network (it
# downloads a whole Debian root, some 200 MB), so CI does not run it. Remove ROOT afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
deb="${1:-$(ls -t build/tonal-dock_*.deb | head -n 1)}"
root="${2:-/tmp/deb12}"
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 2; }

echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate data/tonal_dock.desktop
appstreamcli validate --no-net data/tonal_dock.metainfo.xml
dpkg-deb --info "$deb"
# The same checks over the installed tree: desktop file, icon and metainfo as they land.
contents=$(mktemp -d)
dpkg-deb --extract "$deb" "$contents"
appstreamcli validate-tree --no-net "$contents"
rm -rf "$contents"

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
mount -t proc proc "$root/proc"
trap 'umount "$root/proc"' EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

# Without the recommended packages: what Depends names must be enough to run.
echo "== apt-get install $(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")"

echo "== the programs in the Debian 12 root"
in_root env QT_QPA_PLATFORM=offscreen tonal_dock --version
in_root tonal-dock-cli --help
# The window with its symbols for three seconds; timeout's 124 means it was still running.
status=0
in_root env QT_QPA_PLATFORM=offscreen timeout 3 tonal_dock /tmp || status=$?
[ "$status" -eq 124 ] || { echo "tonal_dock ended with status $status" >&2; exit 1; }
# Without a display the X11 plug-in must get as far as looking for one: it and its libraries
# are installed.
xcb=$(in_root env QT_QPA_PLATFORM=xcb DISPLAY=:99 tonal_dock --version 2>&1 || true)
grep -q "could not connect to display" <<<"$xcb" || { echo "$xcb" >&2; exit 1; }
echo "== package works in a clean Debian 12 root"
