#!/usr/bin/env bash
# Takes docs/screenshots/crawl-report.png: the report of a copy of the Python documentation
# (package python3-doc) served by a private nginx on 127.0.0.1, shown in headless Chromium.
# Also leaves the run's WARC archive and index in the scratch folder it prints.
set -euo pipefail
cd "$(dirname "$0")/.."

docs=/usr/share/doc/python3/html
if [ ! -f "$docs/index.html" ]; then
  echo "report-screenshot.sh: needs the package python3-doc" >&2
  exit 1
fi
cmake --preset ci >/dev/null
cmake --build --preset ci -j 6 --target sitegarner-cli >/dev/null
cli="$PWD/build/ci/src/sitegarner-cli"
out="$PWD/docs/screenshots/crawl-report.png"

scratch=$(mktemp -d)
chmod 755 "$scratch"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$scratch/nginx/temp" "$scratch/home"
cat >"$scratch/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
user nobody nogroup;
pid $scratch/nginx/nginx.pid;
error_log stderr notice;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $scratch/nginx/temp;
  proxy_temp_path $scratch/nginx/temp;
  fastcgi_temp_path $scratch/nginx/temp;
  uwsgi_temp_path $scratch/nginx/temp;
  scgi_temp_path $scratch/nginx/temp;
  server {
    listen 127.0.0.1:$port;
    root $docs;
  }
}
CONF
nginx -p "$scratch/nginx" -c "$scratch/nginx/nginx.conf" -e stderr 2>"$scratch/nginx/log" &
nginx_pid=$!
trap 'kill -QUIT $nginx_pid 2>/dev/null || true; wait $nginx_pid 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done

HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" "$cli" --threads=6 \
  --save-folder="$scratch/save" --warc-file="$scratch/python-docs" \
  "http://127.0.0.1:$port/index.html" | tail -4 || true
report=$(ls "$scratch"/save/*.report.html)

chromium --headless --disable-gpu --no-sandbox --disable-background-networking \
  --disable-component-update --disable-sync --no-first-run --hide-scrollbars \
  --window-size=1280,2400 --screenshot="$out" "file://$report" 2>/dev/null
echo "report-screenshot.sh: $out (scratch folder $scratch)"
