#!/usr/bin/env bash
# Measures sitegarner-cli against GNU Wget and HTTrack on one generated site served by a
# private nginx on 127.0.0.1: a first copy (ours at several thread counts), a refresh of the
# unchanged site, and a refresh after a share of the objects changed; each run under
# /usr/bin/time -v, with what nginx logged for it and a check of the copy's local links. Then
# the micro-benchmarks. Writes a Markdown report.
#
#   bench/run.sh [options]
#     --tiny                 a site of a few dozen objects, one repeat, quick micro-benchmarks
#     --pages N --binaries N --large N --max-binary-kb N --seed N
#                            the site: ordinary pages, binaries, pages of 1-3 MB, the largest
#                            ordinary binary (defaults 3000, 3000, 60, 96, 15)
#     --changed PERCENT      share of the objects the edit changes (default 5)
#     --repeats N            first copies per tool; the report gives medians (default 3)
#     --threads "1 8 30"     our thread counts; the last one also refreshes
#     --httrack-sockets N    HTTrack's connections (default 8, its own default)
#     --preset NAME          the CMake preset to build (default release)
#     --build-dir DIR        use the programs of this build; build nothing
#     --report FILE          where the report goes (default build/bench-report.md)
#     --work DIR             where the site and the copies go (default: a new temporary folder)
#     --keep                 keep the work folder
#     --no-micro             skip the micro-benchmarks
#     --no-compression       skip the bytes on the wire of a copy of python3-doc with and
#                            without compression (bench/compression.sh; not run with --tiny)
#     --again                write the report again from the runs kept in --work (see --keep)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

pages=3000 binaries=3000 large=60 max_binary_kb=96 seed=15 changed=5 repeats=3
threads_list="1 8 30" httrack_sockets=8 preset=release build_dir="" report="" work=""
keep=0 micro=1 tiny=0 limit=1800 again=0 compression=1
while [ $# -gt 0 ]; do
  case "$1" in
    --tiny) tiny=1 pages=12 binaries=8 large=1 max_binary_kb=24 repeats=1 limit=300 ;;
    --pages) pages=$2; shift ;;
    --binaries) binaries=$2; shift ;;
    --large) large=$2; shift ;;
    --max-binary-kb) max_binary_kb=$2; shift ;;
    --seed) seed=$2; shift ;;
    --changed) changed=$2; shift ;;
    --repeats) repeats=$2; shift ;;
    --threads) threads_list=$2; shift ;;
    --httrack-sockets) httrack_sockets=$2; shift ;;
    --preset) preset=$2; shift ;;
    --build-dir) build_dir=$2; shift ;;
    --report) report=$2; shift ;;
    --work) work=$2; shift ;;
    --keep) keep=1 ;;
    --no-micro) micro=0 ;;
    --no-compression) compression=0 ;;
    --again) again=1 keep=1 ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
report=${report:-$repo/build/bench-report.md}
top_threads=${threads_list##* }

say() { echo "run.sh: $*" >&2; }

# wget, httrack, nginx and time come with the project's other packages.
"$repo/scripts/install-deps.sh"

if [ -z "$build_dir" ]; then
  # Other builds may share the machine: eight jobs at most.
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
  (cd "$repo" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs")
  build_dir="$repo/build/$preset"
fi
cli="$build_dir/src/sitegarner-cli"
tool="$build_dir/bench/sitegarner_bench_tool"
for program in "$cli" "$tool"; do
  [ -x "$program" ] || { say "no $program: build first"; exit 1; }
done

# ---- the report ----
# Everything it says comes from the results file, so that --again can write it anew.
write_report() {
  local results="$work/results.txt" micro_args=() file
  meta() { awk -v key="$1" '/^meta=1/ { for (i = 1; i <= NF; i++) if (index($i, key "=") == 1) v = substr($i, length(key) + 2) } END { print v }' "$results"; }
  for file in "$work"/micro-*.txt; do
    [ ! -f "$file" ] || micro_args+=(--micro "$file")
  done
  local cpu mem
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  mem=$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
  mkdir -p "$(dirname "$report")"
  {
    echo "# Benchmarks"
    echo
    echo "Written by \`bench/run.sh\` on $(meta date) ($(nproc) cores: $cpu; $mem), the $(meta build)"
    echo "build of sitegarner-cli against $(wget --version | head -1 | cut -d' ' -f1-3) and HTTrack"
    echo "$(httrack --version 2>/dev/null | sed -n 's/^HTTrack version \([^ +]*\).*/\1/p' | head -1), served by $("$nginx_bin" -v 2>&1 | sed 's/^nginx version: //') on 127.0.0.1."
    echo
    echo "Site: seed $(meta seed), $(meta pages) ordinary pages, $(meta binaries) binaries (the largest"
    echo "ordinary one $(meta max_binary_kb) KB), $(meta large) pages of 1-3 MB: $(meta objects) addresses met from the"
    echo "root, $(meta saved) objects to save, $(awk -v b="$(meta bytes)" 'BEGIN { printf "%.1f", b / 1e6 }') MB. The edit changes $(meta changed_percent) % of the saved"
    echo "objects' files ($(meta changed_files) files). First copies: $(meta repeats) repeat(s), the tools taking"
    echo "turns. sitegarner-cli runs with the default settings (resuming on) but for its save folder"
    echo "and threads; Wget as \`wget --mirror --convert-links --no-parent\`; HTTrack with"
    echo "\`-%! -c$(meta httrack_sockets) -%c0 -A1000000000\` (security limits lifted) and \`--update\` for its"
    echo "refreshes. Times vary between runs on a shared machine: compare the ratios."
    echo
    "$tool" report --results "$results" "${micro_args[@]}"
    for file in "$work"/micro-*.txt; do
      [ -f "$file" ] || continue
      echo "## Micro-benchmark: $(head -1 "$file")"
      echo
      echo '```'
      grep -v '^= ' "$file" | tail -n +2
      echo '```'
      echo
    done
    if [ -f "$work/compression.md" ]; then
      cat "$work/compression.md"
      echo
    fi
    echo "## Exit statuses"
    echo
    awk '/^run=/ { printf "    %s %s\n", $1, $4 }' "$results"
  } >"$report.tmp"
  mv "$report.tmp" "$report"
}

if [ "$again" = 1 ]; then
  [ -n "$work" ] && [ -f "$work/results.txt" ] || { say "--again needs --work with kept runs"; exit 2; }
  work=$(cd "$work" && pwd)
  nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
  write_report
  say "report written to $report"
  exit 0
fi

if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/sitegarner-bench.XXXXXX")
else
  mkdir -p "$work"
fi
work=$(cd "$work" && pwd)
# nginx's workers run as nobody when we are root: they must reach the site.
chmod 755 "$work"
mkdir -p "$work/nginx" "$work/www" "$work/out" "$work/home"
results="$work/results.txt"
: >"$results"

nginx_pid=""
cleanup() {
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nginx_pid" 2>/dev/null || true
  fi
  [ "$keep" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

# ---- the site and its server ----
port=$("$tool" port)
url="http://127.0.0.1:$port/"
site_args=(--seed "$seed" --pages "$pages" --binaries "$binaries" --large "$large"
           --max-binary-kb "$max_binary_kb")
say "generating the site ($pages pages, $binaries binaries, $large large pages)"
site_facts=$("$tool" site --www "$work/www" --origin "http://127.0.0.1:$port" \
  --manifest "$work/manifest.tsv" --directives "$work/nginx/site.conf" "${site_args[@]}")
say "site: $site_facts"
chmod -R o+rX "$work/www"
fact() { echo "$site_facts" | tr ' ' '\n' | sed -n "s/^$1=//p"; }

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
{
  echo "daemon off;"
  echo "worker_processes 4;"
  [ "$(id -u)" -ne 0 ] || echo "user nobody nogroup;"
  echo "pid $work/nginx/nginx.pid;"
  echo "error_log $work/nginx/error.log notice;"
  echo "events { worker_connections 1024; }"
  echo "http {"
  [ ! -f /etc/nginx/mime.types ] || echo "  include /etc/nginx/mime.types;"
  echo "  default_type application/octet-stream;"
  # One line per answer: connection, status, body bytes, what the client asked and how.
  echo '  log_format bench "$msec\t$connection\t$connection_requests\t$status\t$body_bytes_sent\t$request_method\t$request_uri\t$http_range\t$http_if_range\t$http_if_modified_since\t$http_if_none_match";'
  echo "  access_log $work/nginx/access.log bench;"
  for kind in client_body proxy fastcgi uwsgi scgi; do
    echo "  ${kind}_temp_path $work/nginx/${kind}_temp;"
  done
  echo "  sendfile on;"
  echo "  keepalive_requests 1000000;"
  echo "  server {"
  echo "    listen 127.0.0.1:$port;"
  echo "    server_name localhost;"
  echo "    root $work/www;"
  echo "    location / { }"
  cat "$work/nginx/site.conf"
  echo "  }"
  echo "}"
} >"$work/nginx/nginx.conf"
: >"$work/nginx/access.log"
chmod 755 "$work/nginx"
"$nginx_bin" -p "$work/nginx/" -c "$work/nginx/nginx.conf" -e stderr \
  </dev/null >"$work/nginx/stderr.log" 2>&1 &
nginx_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx/stderr.log" >&2; exit 1; }
  sleep 0.1
done

# ---- running and measuring one tool ----
timefile="$work/time.txt"
timer=(/usr/bin/time -v -o "$timefile" timeout -k 10 "$limit")

# The one place that runs sitegarner-cli. Its settings come from a private store written by the
# program's own code (save folder, threads, resuming), read through XDG_CONFIG_HOME.
sitegarner_cli() {  # save-folder threads on|off
  local config="$work/config-$2-$3"
  "$tool" settings --config "$config" --save "$1" --threads "$2" --resume "$3"
  XDG_CONFIG_HOME="$config" HOME="$work/home" "${timer[@]}" "$cli" "$url"
}
wget_mirror() {  # folder
  (cd "$1" && "${timer[@]}" wget --mirror --convert-links --no-parent -q "$url")
}
# Its limits on connections per second and bandwidth lifted, so it runs at its real speed.
httrack_mirror() {  # folder [--update]
  local folder=$1
  shift
  "${timer[@]}" httrack "$url" -O "$folder" -q -%! -c"$httrack_sockets" -%c0 \
    -A1000000000 "$@"
}

seq_no=0
edit_facts=""
# measure NAME THREADS COPY SITE-FOLDER NAMING COMMAND...: runs the command under the timer
# and appends one line of figures to the results.
measure() {
  local name=$1 threads=$2 copy=$3 site=$4 naming=$5
  shift 5
  local from rc=0
  from=$(stat -c %s "$work/nginx/access.log")
  say "$name"
  "$@" >"$work/out/$name.log" 2>&1 || rc=$?
  sleep 0.5  # nginx logs an answer once it is done with it
  local time_figures log_figures check_args=() check_figures files bytes
  time_figures=$(awk -F': ' '
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    /Elapsed \(wall clock\)/ { n = split($NF, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    END { printf "wall=%s user=%s sys=%s rss_kb=%s", w, u, s, m }' "$timefile")
  log_figures=$("$tool" log --access "$work/nginx/access.log" --from "$from" \
    --manifest "$work/manifest.tsv")
  [ "$naming" != ours ] || check_args=(--manifest "$work/manifest.tsv" --local-names)
  check_figures=$("$tool" check --copy "$copy" "${check_args[@]}")
  files=$( (find "$copy/$site" -type f 2>/dev/null || true) | wc -l)
  bytes=$( (find "$copy/$site" -type f -printf '%s\n' 2>/dev/null || true) | awk '{ s += $1 } END { print s + 0 }')
  seq_no=$((seq_no + 1))
  local index_bytes
  index_bytes=$(stat -c %s "$copy/.sitegarner-index.sqlite" 2>/dev/null || echo 0)
  echo "run=$name seq=$seq_no threads=$threads rc=$rc $time_figures $log_figures $check_figures saved_files=$files saved_bytes=$bytes index_bytes=$index_bytes" >>"$results"
}

ours_site="127.0.0.1+$port" wget_site="127.0.0.1:$port" httrack_site="127.0.0.1_$port"
copies="$work/copies"
mkdir -p "$copies"

# ---- first copies ----
for rep in $(seq "$repeats"); do
  for t in $threads_list; do
    copy="$copies/sg-$t"
    rm -rf "$copy"; mkdir -p "$copy"
    measure "first-sg-$t" "$t" "$copy" "$ours_site" ours sitegarner_cli "$copy" "$t" on
  done
  rm -rf "$copies/wget"; mkdir -p "$copies/wget"
  measure first-wget 1 "$copies/wget" "$wget_site" peer wget_mirror "$copies/wget"
  rm -rf "$copies/httrack"; mkdir -p "$copies/httrack"
  measure first-httrack "$httrack_sockets" "$copies/httrack" "$httrack_site" peer \
    httrack_mirror "$copies/httrack"
done

# ---- refreshes: of the unchanged site, then after the edit ----
# Resuming on refreshes the copy at the top thread count; resuming off a copy of it taken now,
# dates kept.
on="$copies/sg-$top_threads"
off="$copies/sg-$top_threads-off"
rm -rf "$off"
cp -a "$on" "$off"
for phase in refresh edit; do
  if [ "$phase" = edit ]; then
    say "changing $changed % of the objects"
    edit_facts=$("$tool" site --www "$work/www" --origin "http://127.0.0.1:$port" \
      --manifest "$work/manifest.tsv" --directives "$work/nginx/site.conf" "${site_args[@]}" \
      --changed "$changed")
    chmod -R o+rX "$work/www"
  fi
  measure "$phase-sg-$top_threads-on" "$top_threads" "$on" "$ours_site" ours \
    sitegarner_cli "$on" "$top_threads" on
  measure "$phase-sg-$top_threads-off" "$top_threads" "$off" "$ours_site" ours \
    sitegarner_cli "$off" "$top_threads" off
  measure "$phase-wget" 1 "$copies/wget" "$wget_site" peer wget_mirror "$copies/wget"
  measure "$phase-httrack" "$httrack_sockets" "$copies/httrack" "$httrack_site" peer \
    httrack_mirror "$copies/httrack" --update
done

echo "meta=1 objects=$(fact objects) saved=$(fact saved) bytes=$(fact bytes) changed_percent=$changed" \
  "changed_files=$(echo "$edit_facts" | tr ' ' '\n' | sed -n 's/^changed=//p') top_threads=$top_threads" \
  "seed=$seed pages=$pages binaries=$binaries large=$large max_binary_kb=$max_binary_kb" \
  "repeats=$repeats httrack_sockets=$httrack_sockets build=$(basename "$build_dir")" \
  "date=$(date -u +%Y-%m-%d)" >>"$results"

# ---- micro-benchmarks ----
if [ "$micro" = 1 ]; then
  quick=()
  [ "$tiny" = 0 ] || quick=(--quick)
  for bench in scan tree index; do
    say "micro-benchmark: $bench"
    "$build_dir/bench/sitegarner_bench_$bench" "${quick[@]}" >"$work/micro-$bench.txt"
  done
fi

# ---- compression: bytes on the wire for the Python documentation ----
if [ "$compression" = 1 ] && [ "$tiny" = 0 ]; then
  "$repo/bench/compression.sh" "$cli" "$tool" "$work/compression" "$top_threads" \
    >"$work/compression.md"
fi

write_report
say "report written to $report"

# A run that proves the benchmark works fails when a tool did not do its job: ours must end
# well every time and its first copies must be whole and browse offline; Wget ends with 8 for
# the site's missing pages.
if [ "$tiny" = 1 ]; then
  awk -v saved="$(fact saved)" '
    function get(key,   i) { for (i = 1; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2); return "" }
    /^run=/ {
      name = get("run"); rc = get("rc")
      # The site has missing pages and a redirection to a host nobody serves: ours ends "some
      # links failed" (4), Wget "server error" (8) or "network failure" (4).
      if (name ~ /-sg-/ && rc + 0 != 0 && rc + 0 != 4) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (name ~ /-wget$/ && rc + 0 != 0 && rc + 0 != 4 && rc + 0 != 8) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (name ~ /-httrack$/ && rc + 0 != 0) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (name ~ /^first-sg-/ && (get("broken") + 0 != 0 || get("saved_files") + 0 < saved + 0 || get("unrequested") + 0 != 0)) {
        print "run.sh: " name " left an incomplete copy: " $0; bad = 1
      }
    }
    END { exit bad }' "$results" >&2
fi
