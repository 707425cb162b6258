#!/usr/bin/env bash
# What the WARC archive costs: a first copy of the Python documentation (python3-doc) served
# by a private nginx on 127.0.0.1 (gzip on), made RUNS times without and RUNS times with
# --warc-file, each into a fresh folder. Prints a Markdown section: the wall-clock seconds of
# each run and their median, the archive's size and record count, and the independent
# reader's verdict when tests/warc-reader is installed.
#
#   bench/warc.sh CLI WORK-DIR [THREADS] [RUNS]
set -euo pipefail
cli=$1 work=$2 threads=${3:-8} runs=${4:-3}
repo="$(cd "$(dirname "$0")/.." && pwd)"
docs=$(readlink -f /usr/share/doc/python3/html)
[ -f "$docs/index.html" ] || { echo "warc.sh: needs python3-doc" >&2; exit 1; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
chmod 755 "$work"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

dir="$work/nginx"
mkdir -p "$dir"
{
  echo "daemon off; worker_processes 1; pid $dir/nginx.pid; error_log $dir/error.log notice;"
  [ "$(id -u)" != 0 ] || echo "user nobody nogroup;"
  echo "events { worker_connections 256; }"
  echo "http { include /etc/nginx/mime.types; access_log off;"
  for kind in client_body proxy fastcgi uwsgi scgi; do echo "  ${kind}_temp_path $dir/$kind;"; done
  echo "  gzip on; gzip_min_length 256;"
  echo "  gzip_types text/css application/javascript image/svg+xml text/plain text/xml;"
  echo "  server { listen 127.0.0.1:$port; root $docs; } }"
} >"$dir/nginx.conf"
nginx -p "$dir/" -c "$dir/nginx.conf" -e stderr </dev/null >"$dir/stderr.log" 2>&1 &
nginx_pid=$!
trap 'kill -QUIT $nginx_pid 2>/dev/null || true; wait $nginx_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

url="http://127.0.0.1:$port/index.html"
one() {  # folder [options...]
  local folder=$1
  shift
  rm -rf "$folder"
  mkdir -p "$folder/home"
  local start end
  start=$(date +%s.%N)
  HOME="$folder/home" XDG_CONFIG_HOME="$folder/home/.config" "$cli" --threads="$threads" \
    --save-folder="$folder/save" "$@" "$url" >"$folder.log" 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

plain=() archived=()
for i in $(seq "$runs"); do
  plain+=("$(one "$work/plain-$i")")
  archived+=("$(one "$work/warc-$i" --warc-file="$work/warc-$i/archive")")
done
last="$work/warc-$runs/archive"
records=$(wc -l <"$last.cdxj")
verdict="reader not installed"
if command -v node >/dev/null && [ -f "$repo/tests/warc-reader/node_modules/warcio/package.json" ]; then
  if node "$repo/tests/warc-reader/check.mjs" "$last.warc.gz" "$last.cdxj" >"$work/reader.log" 2>&1
  then verdict="passes"; else verdict="FAILS (see $work/reader.log)"; fi
fi

echo "## WARC archive: a first copy of the Python documentation"
echo
echo "python3-doc served by nginx (gzip on), sitegarner-cli with $threads threads, $runs runs each."
echo
echo "| run | seconds (each) | median |"
echo "|---|---|---:|"
echo "| without --warc-file | ${plain[*]} | $(median "${plain[@]}") |"
echo "| with --warc-file | ${archived[*]} | $(median "${archived[@]}") |"
echo
echo "Archive: $(numfmt --to=iec --suffix=B "$(stat -c %s "$last.warc.gz")"), $records indexed answers;" \
  "copy saved: $(du -sh "$work/warc-$runs/save" | cut -f1). Independent reader: $verdict."
