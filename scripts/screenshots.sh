#!/usr/bin/env bash
# Takes the screenshots under docs/screenshots: the desktop program idle, during a crawl of a
# loopback site and after it, in a real X server (Xvfb). With openbox installed the windows
# get a title bar, as on a desktop; without it they are taken bare.
set -euo pipefail
cd "$(dirname "$0")/.."

"scripts/install-deps.sh"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target sitegarner_screenshots
tool="$PWD/build/ci/tests/ui/sitegarner_screenshots"
out="$PWD/docs/screenshots"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  if command -v openbox >/dev/null; then openbox & wm=$!; sleep 1; fi
  QT_QPA_PLATFORM=xcb "$0" "$1"
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
' "$tool" "$out"
