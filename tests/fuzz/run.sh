#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, address and undefined-behaviour sanitizers)
# and runs each for SECONDS (default 60), one after the other, from its seed corpus. Prints
# the executions and findings of every target; exits 1 when any target found something.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
#
# What a run learns stays in build/fuzz/corpus/<target> (the next run starts from it); the
# inputs of findings go to build/fuzz/findings/<target>. Each target may have extra libFuzzer
# flags in tests/fuzz/options/<target> (a dictionary, a larger input size).
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
  echo "usage: tests/fuzz/run.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null

build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/tests/fuzz/fuzz_*; do
    targets+=("$(basename "$program" | sed 's/^fuzz_//')")
  done
fi

status=0
printf '%-14s %14s %9s\n' target executions findings
for target in "${targets[@]}"; do
  program="$build/tests/fuzz/fuzz_$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  options=()
  if [ -f "tests/fuzz/options/$target" ]; then
    read -r -a options <"tests/fuzz/options/$target"
  fi
  log="$build/findings/$target.log"
  before=$(find "$findings" -type f | wc -l)
  # The seeds are read, never written: what the run adds goes to the first folder.
  "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" "${options[@]}" "$corpus" "tests/fuzz/corpus/$target" \
    >"$log" 2>&1 || true
  after=$(find "$findings" -type f | wc -l)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  new=$((after - before))
  printf '%-14s %14s %9s\n' "$target" "${runs:-?}" "$new"
  if [ "$new" -gt 0 ] || [ -z "$runs" ]; then
    status=1
    grep -m 3 -E 'check failed|ERROR|runtime error' "$log" | sed 's/^/    /' || true
    echo "    inputs in $findings, log in $log"
  fi
done
exit $status
