#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: the whole suite in an optimised build
# with warnings as errors, the engine tests again under the thread sanitizer, the whole suite
# again under the address and undefined-behaviour sanitizers (leaks included), and every fuzz
# target for a few seconds. Where dpkg-deb is present the optimised suite also builds the Debian
# package from its programs and checks it (label "package", tests/package).
# Options: --quick skips the sanitizer and fuzzing passes.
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

  cmake --preset asan-ubsan >/dev/null
  cmake --build --preset asan-ubsan -j "$jobs"
  ctest --preset asan-ubsan -j "$jobs"

  # Long enough to run each target's corpus and a few hundred thousand new inputs; longer
  # runs: tests/fuzz/run.sh SECONDS.
  tests/fuzz/run.sh "${SITEGARNER_FUZZ_SECONDS:-5}"
fi
