#!/usr/bin/env bash
# Builds the Debian package of both programs into build/package/ and checks it
# (tests/package/check-package.sh).
# Options:
#   --build-dir DIR  package the programs already built in DIR instead of making a release
#                    build (the test suite does this with its own build)
#   --output DIR     where the .deb goes (default build/package)
#   --no-check       skip the checks
# Without --build-dir the programs are built in build/package/tree: optimised, with Debian's
# hardening flags, and looking for their data only where they are installed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
output="build/package"
check=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --output) output="$2"; shift 2 ;;
    --no-check) check=0; shift ;;
    *) echo "usage: scripts/package.sh [--build-dir DIR] [--output DIR] [--no-check]" >&2; exit 2 ;;
  esac
done

release=()
if [ -z "$build_dir" ]; then
  "scripts/install-deps.sh"
  build_dir="build/package/tree"
  # The flags Debian builds its own packages with (fortified calls, stack protector, relro and
  # immediate binding); the release type's -O3 follows their -O2 and wins.
  export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSITEGARNER_BUILD_TESTS=OFF -DSITEGARNER_BUILD_BENCH=OFF -DSITEGARNER_SOURCE_DATA=OFF \
        -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$build_dir" -j "${SITEGARNER_JOBS:-$(nproc)}"
  release=(--release)
fi

mkdir -p "$output"
output="$(cd "$output" && pwd)"
rm -f "$output"/sitegarner_*.deb
# CPack's work folder goes beside the package and is removed again.
(cd "$build_dir" && cpack -G DEB -B "$output" >/dev/null)
rm -rf "$output/_CPack_Packages"
deb="$(ls "$output"/sitegarner_*.deb)"
echo "package: $deb"
if [ "$check" = 1 ]; then
  tests/package/check-package.sh "${release[@]}" "$deb"
fi
