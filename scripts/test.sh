#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite in an optimised build
# with warnings as errors, then the engine tests again under the thread sanitizer.
# Options: --quick skips the sanitizer pass.
set -euo pipefail
cd "$(dirname "$0")/.."

"scripts/install-deps.sh"

jobs=$(nproc)
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

if [ "${1:-}" != "--quick" ]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs"
  # Threads are where this program's worst faults would hide.
  tsan=(ctest --preset tsan -L engine -j "$jobs")
  # GCC 12's thread sanitizer cannot start on kernels that randomise mappings with more bits
  # than it expects (vm.mmap_rnd_bits above 28); without address randomisation it always can.
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    tsan=(setarch "$(uname -m)" -R "${tsan[@]}")
  fi
  "${tsan[@]}"
fi
