#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need. Safe to run again: it
# calls apt-get only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ca-certificates openssl
  qt6-base-dev qt6-base-dev-tools
  libcurl4-openssl-dev libsodium-dev libcanberra-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  nginx xvfb xauth fonts-dejavu-core adwaita-icon-theme
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
