#!/usr/bin/env bash
# The one list of Debian packages that building, testing and running need.
# Idempotent: apt is touched only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-pdf-dev libqt6svg6-dev qt6-l10n-tools qt6-translations-l10n
  libgl-dev libglx-dev
  libsqlcipher-dev sqlcipher
  libcurl4-openssl-dev
  libxml2-dev
  libqpdf-dev qpdf
  libgs-dev ghostscript
  libzip-dev zlib1g-dev
  libdw-dev
  7zip
  libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev
  libbenchmark-dev
  libcpp-httplib-dev libssl-dev openssl
  xvfb xauth imagemagick fonts-dejavu-core xdotool curl jq
  desktop-file-utils appstream-util
  clang-format
  policykit-1
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
