#!/usr/bin/env bash
# Takes the screenshots under docs/screenshots: the desktop program idle, during a crawl of a
# loopback site and after it, every dialog, and the window over a documentation tree (the
# Python documentation of Debian's python3-doc, served by a private nginx on 127.0.0.1) with
# the failed-and-refused list and the Batch bar. In a real X server (Xvfb). With openbox
# installed the windows get a title bar, as on a desktop; without it they are taken bare.
set -euo pipefail
cd "$(dirname "$0")/.."

"scripts/install-deps.sh"
docs=/usr/share/doc/python3/html
if [ ! -e "$docs/index.html" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y python3-doc >/dev/null
fi
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target sitegarner_screenshots
tool="$PWD/build/ci/tests/ui/sitegarner_screenshots"
out="$PWD/docs/screenshots"

work=$(mktemp -d)
trap 'kill -QUIT "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/tmp"
chmod 755 "$work"
nginx=$(PATH="$PATH:/usr/sbin:/usr/local/sbin:/sbin" command -v nginx) ||
  { echo "screenshots.sh: nginx is not installed" >&2; exit 2; }
started=""
for try in 1 2 3 4 5 6 7 8; do
  port=$(shuf -i 20000-60000 -n 1)
  cat >"$work/nginx.conf" <<CONF
daemon on; worker_processes 1; pid $work/nginx.pid; error_log $work/error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user nobody nogroup;" )
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  include /etc/nginx/mime.types;
  server { listen 127.0.0.1:$port; root $docs; }
}
CONF
  : >"$work/error.log"
  if "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" 2>>"$work/error.log"; then
    started=1
    break
  fi
  grep -q "in use" "$work/error.log" || break
done
[ -n "$started" ] || { echo "screenshots.sh: nginx did not start:" >&2; cat "$work/error.log" >&2; exit 2; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  if command -v openbox >/dev/null; then openbox & wm=$!; sleep 1; fi
  QT_QPA_PLATFORM=xcb "$0" "$1" "$2"
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
' "$tool" "$out" "http://127.0.0.1:$port/"
