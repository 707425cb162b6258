#!/usr/bin/env bash
# Bytes on the wire for a first copy of the Python documentation (python3-doc) served by a
# private nginx on 127.0.0.1: sitegarner-cli against nginx with gzip on (it asks for every
# coding libcurl decodes) and with gzip off (nothing is coded), and GNU Wget against gzip on,
# as it runs by default (no compression asked) and with --compression=auto. Bytes on the wire
# are nginx's $bytes_sent (head and body) summed over the run. Prints a Markdown section.
#
#   bench/compression.sh CLI BENCH-TOOL WORK-DIR [THREADS]
set -euo pipefail
cli=$1 tool=$2 work=$3 threads=${4:-8}
say() { echo "compression.sh: $*" >&2; }

docs=$("$(dirname "$0")/python-docs.sh")
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
port=$("$tool" port)
mkdir -p "$work"
work=$(cd "$work" && pwd)
chmod 755 "$work"

nginx_pid=""
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}
trap stop_nginx EXIT

start_nginx() {  # on|off
  local dir="$work/nginx-$1"
  mkdir -p "$dir"
  chmod 755 "$dir"
  {
    echo "daemon off; worker_processes 1; pid $dir/nginx.pid; error_log $dir/error.log notice;"
    [ "$(id -u)" != 0 ] || echo "user nobody nogroup;"
    echo "events { worker_connections 256; }"
    echo "http {"
    [ ! -f /etc/nginx/mime.types ] || echo "  include /etc/nginx/mime.types;"
    echo "  default_type application/octet-stream;"
    echo "  log_format wire '\$bytes_sent \$status \$sent_http_content_encoding';"
    echo "  access_log $dir/access.log wire;"
    for kind in client_body proxy fastcgi uwsgi scgi; do echo "  ${kind}_temp_path $dir/$kind;"; done
    echo "  gzip $1; gzip_min_length 256;"
    echo "  gzip_types text/css application/javascript text/javascript application/json image/svg+xml text/plain text/xml;"
    echo "  server { listen 127.0.0.1:$port; server_name localhost; root $docs; }"
    echo "}"
  } >"$dir/nginx.conf"
  : >"$dir/access.log"
  "$nginx_bin" -p "$dir/" -c "$dir/nginx.conf" -e stderr </dev/null >"$dir/stderr.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 100); do
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$dir/stderr.log" >&2; exit 1; }
    sleep 0.1
  done
  say "nginx did not start"; exit 1
}

url="http://127.0.0.1:$port/index.html"
rows=()
run() {  # label gzip-on|off folder command...
  local label=$1 gzip=$2 folder=$3
  shift 3
  rm -rf "$folder"; mkdir -p "$folder"
  start_nginx "$gzip"
  say "$label"
  local start end rc=0
  start=$(date +%s.%N)
  "$@" >"$work/$(echo "$label" | tr ' /' '__').log" 2>&1 || rc=$?
  end=$(date +%s.%N)
  sleep 0.5
  stop_nginx
  local log="$work/nginx-$gzip/access.log" bytes requests coded files size
  bytes=$(awk '{ s += $1 } END { print s + 0 }' "$log")
  requests=$(wc -l <"$log")
  coded=$(awk '$3 != "-" && $3 != "" { n++ } END { print n + 0 }' "$log")
  files=$(find "$folder" -type f | wc -l)
  size=$(du -sb "$folder" | cut -f1)
  rows+=("| $label | $requests | $coded | $(numfmt --to=iec --suffix=B "$bytes") ($bytes) | $files | $(numfmt --to=iec --suffix=B "$size") | $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') | $rc |")
}

ours() {  # folder
  local config="$work/config"
  "$tool" settings --config "$config" --save "$1" --threads "$threads" --resume off
  XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$work/data" HOME="$work" "$cli" "$url"
}
peer() {  # folder wget-options...
  local folder=$1
  shift
  (cd "$folder" && wget --mirror --convert-links --no-parent -q "$@" "$url")
}

run "sitegarner-cli, gzip on" on "$work/copy-ours-gzip" ours "$work/copy-ours-gzip"
run "sitegarner-cli, gzip off" off "$work/copy-ours-plain" ours "$work/copy-ours-plain"
run "wget (default: none asked), gzip on" on "$work/copy-wget" peer "$work/copy-wget"
run "wget --compression=auto, gzip on" on "$work/copy-wget-auto" peer "$work/copy-wget-auto" \
  --compression=auto

echo "## Compression: a first copy of the Python documentation"
echo
echo "python3-doc ($(find "$docs" -type f | wc -l) files, $(du -shL "$docs" | cut -f1)) served by nginx with gzip on"
echo "(text types, from 256 bytes) or off; sitegarner-cli with $threads threads. \"Bytes on the wire\" sums"
echo "nginx's \$bytes_sent (heads and bodies); \"coded\" counts the answers sent with a content coding."
echo
echo "| run | requests | coded | bytes on the wire | files saved | size saved | seconds | exit |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
