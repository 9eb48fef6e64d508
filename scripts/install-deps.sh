#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent and non-interactive: when everything is already there it only checks.
set -euo pipefail

packages=(
  # build, and the format check of the test command
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6 (Widgets, Network, PrintSupport, Multimedia, Test)
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimedia6
  # platform libraries
  libsqlite3-dev libqrencode-dev libsodium-dev
  # data the build generates tables from, and the bzip2 reader of its generator
  unicode-data libbz2-dev
  # runtime: media backends and a CJK font
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good fonts-wqy-microhei
  # runtime: Qt's own texts (standard buttons) in Chinese
  qt6-translations-l10n
  # tests only: decode QR images back, PDF to PNG, a virtual display
  zbar-tools poppler-utils xvfb xauth
  # run.sh: reads the server's set-up answer and edits its settings
  jq
  # benchmarks (bench/)
  libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
