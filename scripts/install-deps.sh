#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need. Safe to run again: it
# calls apt-get only when something is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ca-certificates openssl
  qt6-base-dev qt6-base-dev-tools libx11-dev
  libcurl4-openssl-dev libsodium-dev libcanberra-dev
  libsqlite3-dev zlib1g-dev libbrotli-dev libzstd-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev sqlite3
  nginx xvfb xauth fonts-dejavu-core adwaita-icon-theme
  chromium python3
  wget httrack time linux-perf
  clang libclang-rt-14-dev
  dpkg-dev fakeroot file lintian desktop-file-utils appstream shared-mime-info
)

# The independent WARC reader of the tests, pinned by its lock file, in a folder of the project
# (nothing global). Without npm its tests are skipped.
reader="$(cd "$(dirname "$0")/.." && pwd)/tests/warc-reader"
if command -v npm >/dev/null && [ ! -f "$reader/node_modules/warcio/package.json" ]; then
  npm ci --prefix "$reader" --no-audit --no-fund --loglevel=error >&2 ||
    echo "install-deps.sh: the WARC reader could not be installed; its tests will be skipped" >&2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  # A machine set up with a root password has no sudo.
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: missing packages, and no sudo to install them; as root, run:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo="sudo"
fi
echo "install-deps.sh: installing ${missing[*]}" >&2
# sudo drops the caller's environment, so the front end is set on the far side of it.
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get)
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
