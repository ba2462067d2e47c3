#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: apt-get skips what is already there.
#   scripts/setup-debian.sh          everything: core, command line, application, tests, benches
#   scripts/setup-debian.sh --core   only what the core library and tonal-dock-cli build from
#                                     (the container image's build stage: no Qt, no test tools)
set -euo pipefail
core=(
  build-essential cmake ninja-build pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libfreetype-dev libfontconfig1-dev fonts-urw-base35 fontconfig
  libicu-dev nlohmann-json3-dev gettext
)
rest=(
  git ffmpeg libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libgl-dev
  xvfb xauth breeze-icon-theme libqt6svg6 qt6-translations-l10n openssl
  desktop-file-utils appstream
  tesseract-ocr tesseract-ocr-eng
  chromium poppler-utils python3
  melt mediainfo
)
case "${1:-}" in
  --core) packages=("${core[@]}") ;;
  "") packages=("${core[@]}" "${rest[@]}") ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
