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
  ctest --preset tsan -L engine -j "$jobs"
fi
