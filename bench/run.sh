#!/usr/bin/env bash
# Measures sitegarner-cli against GNU Wget and HTTrack on sites served by a private nginx on
# 127.0.0.1, each run under /usr/bin/time -v, with what nginx logged for it and a check of the
# copy's local links; writes a Markdown report with ours as ratios to the peers', each figure
# marked against its goal, and SVG charts of the cost per object as sites grow.
#
# The parts (all run by default, in this order):
#   first        first copies of a generated site of small objects (at the --threads counts,
#                and again with every tool pinned to 2 cores) and of the bench site (the same
#                site with pages of 1-3 MB and binaries up to 96 KB)
#   profile      a perf profile of our first copy of the small-object site (needs perf)
#   refresh      the small-object site refreshed unchanged, then after --changed % of its
#                files changed: ours (resuming on and off), wget -N, HTTrack --update
#   docs         the same three (first copy, refresh, after the edit) on python3-doc, the
#                Debian package's HTML tree (installed when missing, except with --tiny)
#   growth       first copies of generated sites of about 1k, 10k and 100k small objects
#   index        a first copy with the crawl index and without (sitegarner_bench_crawl)
#   micro        the micro-benchmarks, the scanner on one pinned core
#   compression  bytes on the wire for python3-doc with and without gzip (bench/compression.sh)
#
#   bench/run.sh [options]
#     --only LIST            run only these parts (comma-separated); --no-PART skips one
#     --tiny                 tiny sites, one repeat, quick micro-benchmarks: proves it works
#     --pages N --binaries N --small-kb N
#                            the small-object site: pages, binaries, the largest binary
#                            (defaults 3000, 3000, 16)
#     --large N --max-binary-kb N
#                            the bench site (same pages and binaries): its pages of 1-3 MB and
#                            its largest ordinary binary (defaults 60, 96)
#     --seed N               the sites' seed (default 15)
#     --growth "N N N"       the growth sites' sizes in objects (default "1000 10000 100000")
#     --growth-repeats "N N N"  first copies per tool at each (default "3 3 1")
#     --index-links N        links of the index comparison's site (default 100000)
#     --index-repeats N      its crawls with and without the index (default 1)
#     --changed PERCENT      share of the files the edit changes (default 5)
#     --repeats N            first copies per tool on the small, bench and docs sites (default 3)
#     --threads "8 30"       our thread counts on the small site; the last one is used
#                            everywhere else (default "30")
#     --httrack-sockets N    HTTrack's connections (default 8, its own default)
#     --preset NAME          the CMake preset to build (default release)
#     --build-dir DIR        use the programs of this build; build nothing
#     --report FILE          where the report goes, its charts beside it
#                            (default build/bench-report.md)
#     --work DIR             where the sites and the copies go (default: a new temporary folder)
#     --keep                 keep the work folder
#     --again                write the report again from the runs kept in --work (see --keep)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# The options as the report quotes them: without the folders, which name this machine.
quoted="" skip_value=0
for word in "$@"; do
  if [ "$skip_value" = 1 ]; then skip_value=0; continue; fi
  case "$word" in
    --build-dir|--report|--work) skip_value=1 ;;
    --keep|--again) ;;
    *" "*) quoted="$quoted \"$word\"" ;;
    *) quoted="$quoted $word" ;;
  esac
done

all_parts="first profile refresh docs growth index micro compression"
pages=3000 binaries=3000 small_kb=16 large=60 max_binary_kb=96 seed=15 changed=5 repeats=3
growth_sizes="1000 10000 100000" growth_repeats="3 3 1" index_links=100000 index_repeats=1
threads_list="30" httrack_sockets=8 preset=release build_dir="" report="" work=""
keep=0 tiny=0 limit=1800 again=0 only="" skip=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tiny) tiny=1 pages=12 binaries=8 small_kb=8 large=1 max_binary_kb=24 repeats=1 limit=300
            growth_sizes="20 60 180" growth_repeats="1 1 1" index_links=100 ;;
    --only) only=$(echo "$2" | tr ',' ' '); shift ;;
    --no-*) skip="$skip ${1#--no-}" ;;
    --pages) pages=$2; shift ;;
    --binaries) binaries=$2; shift ;;
    --small-kb) small_kb=$2; shift ;;
    --large) large=$2; shift ;;
    --max-binary-kb) max_binary_kb=$2; shift ;;
    --seed) seed=$2; shift ;;
    --growth) growth_sizes=$2; shift ;;
    --growth-repeats) growth_repeats=$2; shift ;;
    --index-links) index_links=$2; shift ;;
    --index-repeats) index_repeats=$2; shift ;;
    --changed) changed=$2; shift ;;
    --repeats) repeats=$2; shift ;;
    --threads) threads_list=$2; shift ;;
    --httrack-sockets) httrack_sockets=$2; shift ;;
    --preset) preset=$2; shift ;;
    --build-dir) build_dir=$2; shift ;;
    --report) report=$2; shift ;;
    --work) work=$2; shift ;;
    --keep) keep=1 ;;
    --again) again=1 keep=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
for part in $only $skip; do
  case " $all_parts " in *" $part "*) ;; *) echo "run.sh: no part named $part" >&2; exit 2 ;; esac
done
wanted() {  # part
  case " $skip " in *" $1 "*) return 1 ;; esac
  [ -z "$only" ] && return 0
  case " $only " in *" $1 "*) return 0 ;; esac
  return 1
}
report=${report:-$repo/build/bench-report.md}
top_threads=${threads_list##* }

say() { echo "run.sh: $*" >&2; }

# wget, httrack, nginx, time and perf come with the project's other packages.
"$repo/scripts/install-deps.sh"

if [ -z "$build_dir" ]; then
  # Other builds may share the machine: eight jobs at most.
  jobs=$(nproc)
  [ "$jobs" -le 8 ] || jobs=8
  (cd "$repo" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j "$jobs")
  build_dir="$repo/build/$preset"
fi
build_dir=$(cd "$build_dir" && pwd)
cli="$build_dir/src/sitegarner-cli"
tool="$build_dir/bench/sitegarner_bench_tool"
for program in "$cli" "$tool"; do
  [ -x "$program" ] || { say "no $program: build first"; exit 1; }
done
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

# ---- the report ----
# Everything it says comes from the results file, so that --again can write it anew.
write_report() {
  local results="$work/results.txt" micro_args=() file
  meta() { awk -v key="$1" '/^meta=1/ { for (i = 1; i <= NF; i++) if (index($i, key "=") == 1) v = substr($i, length(key) + 2) } END { print v }' "$results"; }
  site_fact() { awk -v site="$1" -v key="$2" '$1 == "site=" site { for (i = 1; i <= NF; i++) if (index($i, key "=") == 1) v = substr($i, length(key) + 2) } END { print v }' "$results"; }
  for file in "$work"/micro-*.txt; do
    [ ! -f "$file" ] || micro_args+=(--micro "$file")
  done
  local cpu mem charts
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
  mem=$(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo)
  mkdir -p "$(dirname "$report")"
  charts=$(cd "$(dirname "$report")" && pwd)
  {
    echo "# Benchmarks"
    echo
    echo "Written by \`$(cat "$work/command.txt" 2>/dev/null || echo bench/run.sh)\` on $(meta date) at commit $(meta commit)"
    echo "($(nproc) cores: $cpu; $mem), the $(meta build) build of sitegarner-cli against"
    echo "$(wget --version | head -1 | cut -d' ' -f1-3) and HTTrack $(httrack --version 2>/dev/null | sed -n 's/^HTTrack version \([^ +]*\).*/\1/p' | head -1),"
    echo "served by $("$nginx_bin" -v 2>&1 | sed 's/^nginx version: //') on 127.0.0.1 (one private configuration for every site)."
    echo
    echo "Sites:"
    if [ -n "$(site_fact small saved)" ]; then
      echo "- generated, small objects: seed $(meta seed), $(site_fact small pages) ordinary pages, $(site_fact small binaries) binaries of up"
      echo "  to $(site_fact small max_binary_kb) KB, no large pages: $(site_fact small saved) objects to save, $(awk -v b="$(site_fact small bytes)" 'BEGIN { printf "%.1f", b / 1e6 }') MB."
    fi
    if [ -n "$(site_fact bench saved)" ]; then
      echo "- generated, large pages (the bench site): the same pages and binaries, binaries of up to"
      echo "  $(site_fact bench max_binary_kb) KB and $(site_fact bench large) pages of 1-3 MB: $(site_fact bench saved) objects, $(awk -v b="$(site_fact bench bytes)" 'BEGIN { printf "%.1f", b / 1e6 }') MB."
    fi
    if [ -n "$(site_fact docs saved)" ]; then
      echo "- python3-doc: the Debian package's HTML tree from index.html; $(site_fact docs saved) objects"
      echo "  answered 200 to our first copy ($(awk -v b="$(site_fact docs bytes)" 'BEGIN { printf "%.1f", b / 1e6 }') MB)."
    fi
    if grep -q '^site=g[0-9]' "$results"; then
      echo "- growth: the small-object shape at $(awk '$1 ~ /^site=g[0-9]/ { for (i = 1; i <= NF; i++) if ($i ~ /^saved=/) printf "%s%s", n++ ? ", " : "", substr($i, 7) }' "$results") objects to save."
    fi
    echo
    echo "The edit changes $(meta changed_percent) % of the saved objects' files. First copies: $(meta repeats) repeat(s)"
    echo "on the small, bench and docs sites, $(meta growth_repeats | tr ',' ' ') at the growth sizes, the tools taking turns."
    echo "sitegarner-cli runs with its default settings (resuming on) but for its save folder and"
    echo "threads; Wget as \`wget --mirror --convert-links --no-parent\` (\`--mirror\` implies \`-N\`,"
    echo "timestamping, so its refreshes are \`wget -N\`'s); HTTrack with \`-%! -c$(meta httrack_sockets) -%c0 -A1000000000\`"
    echo "(security limits lifted) and \`--update\` for its refreshes. \"2 cores\" runs the tool under"
    echo "\`taskset -c 0,1\`. Times vary between runs on a shared machine: compare the ratios."
    echo
    "$tool" report --results "$results" --charts "$charts" "${micro_args[@]}"
    if [ -f "$work/profile.md" ]; then
      cat "$work/profile.md"
      echo
    fi
    for file in "$work"/micro-*.txt; do
      [ -f "$file" ] || continue
      echo "## Micro-benchmark: $(head -1 "$file")"
      echo
      echo '```'
      grep -v '^= ' "$file" | tail -n +2
      echo '```'
      echo
    done
    if [ -f "$work/index-crawl.txt" ]; then
      echo "## Crawl index comparison, as printed"
      echo
      echo '```'
      cat "$work/index-crawl.txt"
      echo '```'
      echo
    fi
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
# nginx's workers run as nobody when we are root: they must reach the sites.
chmod 755 "$work"
mkdir -p "$work/out" "$work/home" "$work/sites"
results="$work/results.txt"
: >"$results"

nginx_pid=""
stop_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill -QUIT "$nginx_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$nginx_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
    nginx_pid=""
  fi
}
cleanup() {
  stop_nginx
  [ "$keep" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT

echo "meta=1 date=$(date -u +%Y-%m-%d) commit=$(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo unknown)$(git -C "$repo" diff --quiet HEAD 2>/dev/null || echo +changes)" \
  "build=$(basename "$build_dir") seed=$seed changed_percent=$changed top_threads=$top_threads" \
  "repeats=$repeats growth_repeats=$(echo "$growth_repeats" | tr ' ' ',') httrack_sockets=$httrack_sockets" \
  >>"$results"
echo "bench/run.sh$quoted" >"$work/command.txt"

part_start=0 part_name=""
begin_part() { part_name=$1 part_start=$(date +%s); say "---- part: $1 ----"; }
end_part() { echo "part=$part_name seconds=$(($(date +%s) - part_start))" >>"$results"; }

# ---- sites and their server ----
# Every site has its own folder, port, access log and manifest (one line per address a crawl
# from the root meets, with what it is); one nginx at a time serves the current one, always
# from the same configuration.
site=""  # the current site's key; url, port, www, access, manifest follow it
make_site() {  # key pages binaries large max-kb
  local key=$1 dir="$work/sites/$1" facts p
  p=$("$tool" port)
  mkdir -p "$dir/nginx"
  echo "$p" >"$dir/port"
  say "generating site $key ($2 pages, $3 binaries, $4 large pages, binaries up to $5 KB)"
  facts=$("$tool" site --www "$dir/www" --origin "http://127.0.0.1:$p" \
    --manifest "$dir/manifest.tsv" --directives "$dir/nginx/site.conf" --seed "$seed" \
    --pages "$2" --binaries "$3" --large "$4" --max-binary-kb "$5")
  echo "--seed $seed --pages $2 --binaries $3 --large $4 --max-binary-kb $5" >"$dir/shape"
  chmod -R o+rX "$dir/www"
  echo "site=$key pages=$2 binaries=$3 large=$4 max_binary_kb=$5 $facts" >>"$results"
  echo "/" >"$dir/root"
}
# python3-doc: a copy of the tree (dates kept), so that the edit touches only ours.
make_docs_site() {
  local dir="$work/sites/docs" docs
  docs=$("$repo/bench/python-docs.sh" $([ "$tiny" = 0 ] || echo --no-install)) || return 1
  mkdir -p "$dir/nginx"
  "$tool" port >"$dir/port"
  if [ "$tiny" = 0 ]; then
    cp -rL --preserve=timestamps "$docs" "$dir/www"
    echo "/index.html" >"$dir/root"
  else
    # One section and the style files: a few dozen objects, the rest of the tree answers 404.
    mkdir -p "$dir/www"
    cp -rL --preserve=timestamps "$docs/howto" "$docs/_static" "$dir/www/"
    echo "/howto/index.html" >"$dir/root"
  fi
  chmod -R o+rX "$dir/www"
  : >"$dir/nginx/site.conf"
}
serve() {  # key
  stop_nginx
  site=$1
  local dir="$work/sites/$1"
  port=$(cat "$dir/port") www="$dir/www" access="$dir/nginx/access.log" manifest="$dir/manifest.tsv"
  url="http://127.0.0.1:$port$(cat "$dir/root")"
  ours_site="127.0.0.1+$port" wget_site="127.0.0.1:$port" httrack_site="127.0.0.1_$port"
  {
    echo "daemon off;"
    echo "worker_processes 4;"
    [ "$(id -u)" -ne 0 ] || echo "user nobody nogroup;"
    echo "pid $dir/nginx/nginx.pid;"
    echo "error_log $dir/nginx/error.log notice;"
    echo "events { worker_connections 1024; }"
    echo "http {"
    [ ! -f /etc/nginx/mime.types ] || echo "  include /etc/nginx/mime.types;"
    echo "  default_type application/octet-stream;"
    # One line per answer: connection, status, body bytes, what the client asked and how.
    echo '  log_format bench "$msec\t$connection\t$connection_requests\t$status\t$body_bytes_sent\t$request_method\t$request_uri\t$http_range\t$http_if_range\t$http_if_modified_since\t$http_if_none_match";'
    echo "  access_log $access bench;"
    for kind in client_body proxy fastcgi uwsgi scgi; do
      echo "  ${kind}_temp_path $dir/nginx/${kind}_temp;"
    done
    echo "  sendfile on;"
    echo "  keepalive_requests 1000000;"
    echo "  server {"
    echo "    listen 127.0.0.1:$port;"
    echo "    server_name localhost;"
    echo "    root $www;"
    echo "    location / { }"
    cat "$dir/nginx/site.conf"
    echo "  }"
    echo "}"
  } >"$dir/nginx/nginx.conf"
  touch "$access"
  chmod 755 "$dir" "$dir/nginx"
  "$nginx_bin" -p "$dir/nginx/" -c "$dir/nginx/nginx.conf" -e stderr \
    </dev/null >"$dir/nginx/stderr.log" 2>&1 &
  nginx_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
    kill -0 "$nginx_pid" 2>/dev/null || { cat "$dir/nginx/stderr.log" >&2; exit 1; }
    sleep 0.1
  done
  say "nginx did not start for $1"; exit 1
}
drop_site() {  # key: its files and copies, once measured (the large sites fill the disk)
  [ "$site" != "$1" ] || stop_nginx
  rm -rf "$work/sites/$1/www" "$work/copies/$1"
}

# ---- running and measuring one tool ----
timefile="$work/time.txt"
timer=(/usr/bin/time -v -o "$timefile" timeout -k 10 "$limit")
pin=()  # taskset -c 0,1 for the 2-core pass

# The one place that runs sitegarner-cli. Its settings come from a private store written by the
# program's own code (save folder, threads, resuming), read through XDG_CONFIG_HOME.
sitegarner_cli() {  # save-folder threads on|off
  local config="$work/config-$2-$3"
  "$tool" settings --config "$config" --save "$1" --threads "$2" --resume "$3"
  XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$work/home/data" HOME="$work/home" \
    "${timer[@]}" "${pin[@]}" "$cli" "$url"
}
wget_mirror() {  # folder
  (cd "$1" && "${timer[@]}" "${pin[@]}" wget --mirror --convert-links --no-parent -q "$url")
}
# Its limits on connections per second and bandwidth lifted, so it runs at its real speed.
httrack_mirror() {  # folder [--update]
  local folder=$1
  shift
  "${timer[@]}" "${pin[@]}" httrack "$url" -O "$folder" -q -%! -c"$httrack_sockets" -%c0 \
    -A1000000000 "$@"
}

seq_no=0
# measure NAME THREADS COPY SITE-FOLDER NAMING COMMAND...: runs the command under the timer
# and appends one line of figures to the results.
measure() {
  local name=$1 threads=$2 copy=$3 folder=$4 naming=$5
  shift 5
  local from rc=0
  from=$(stat -c %s "$access")
  say "$name"
  "$@" >"$work/out/$name.log" 2>&1 || rc=$?
  sleep 0.5  # nginx logs an answer once it is done with it
  local time_figures log_figures check_args=() check_figures files bytes index_bytes
  time_figures=$(awk -F': ' '
    /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
    /Elapsed \(wall clock\)/ { n = split($NF, p, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + p[i] }
    END { printf "wall=%s user=%s sys=%s rss_kb=%s", w, u, s, m }' "$timefile")
  log_figures=$("$tool" log --access "$access" --from "$from" --manifest "$manifest")
  [ "$naming" != ours ] || [ "$site" = docs ] || check_args=(--manifest "$manifest" --local-names)
  check_figures=$("$tool" check --copy "$copy" "${check_args[@]}")
  files=$( (find "$copy/$folder" -type f 2>/dev/null || true) | wc -l)
  bytes=$( (find "$copy/$folder" -type f -printf '%s\n' 2>/dev/null || true) | awk '{ s += $1 } END { print s + 0 }')
  index_bytes=$(stat -c %s "$copy/.sitegarner-index.sqlite" 2>/dev/null || echo 0)
  seq_no=$((seq_no + 1))
  echo "run=$name seq=$seq_no threads=$threads rc=$rc $time_figures $log_figures $check_figures saved_files=$files saved_bytes=$bytes index_bytes=$index_bytes" >>"$results"
}

copies="$work/copies"
# first_copies PHASE REPEATS [THREADS...]: each repeat runs ours at each thread count, then
# Wget, then HTTrack, into fresh folders below copies/SITE (the last repeat's copies stay).
first_copies() {
  local phase=$1 reps=$2 t rep dir
  shift 2
  local counts=("$@")
  [ ${#counts[@]} -gt 0 ] || counts=("$top_threads")
  dir="$copies/$site"
  for rep in $(seq "$reps"); do
    for t in "${counts[@]}"; do
      rm -rf "$dir/sg-$t"; mkdir -p "$dir/sg-$t"
      measure "$phase-$site-sg-$t" "$t" "$dir/sg-$t" "$ours_site" ours \
        sitegarner_cli "$dir/sg-$t" "$t" on
    done
    rm -rf "$dir/wget"; mkdir -p "$dir/wget"
    measure "$phase-$site-wget" 1 "$dir/wget" "$wget_site" peer wget_mirror "$dir/wget"
    rm -rf "$dir/httrack"; mkdir -p "$dir/httrack"
    measure "$phase-$site-httrack" "$httrack_sockets" "$dir/httrack" "$httrack_site" peer \
      httrack_mirror "$dir/httrack"
  done
}
# refreshes PHASE: ours resuming on (the first copy at the top thread count) and off (a copy of
# it, dates kept), wget -N and HTTrack --update on their first copies.
refreshes() {
  local phase=$1 dir="$copies/$site" t=$top_threads
  [ "$phase" != refresh ] || { rm -rf "$dir/sg-$t-off"; cp -a "$dir/sg-$t" "$dir/sg-$t-off"; }
  measure "$phase-$site-sg-$t-on" "$t" "$dir/sg-$t" "$ours_site" ours \
    sitegarner_cli "$dir/sg-$t" "$t" on
  measure "$phase-$site-sg-$t-off" "$t" "$dir/sg-$t-off" "$ours_site" ours \
    sitegarner_cli "$dir/sg-$t-off" "$t" off
  measure "$phase-$site-wget" 1 "$dir/wget" "$wget_site" peer wget_mirror "$dir/wget"
  measure "$phase-$site-httrack" "$httrack_sockets" "$dir/httrack" "$httrack_site" peer \
    httrack_mirror "$dir/httrack" --update
}

# ---- the small-object site: first copies, 2 cores, profile, refreshes ----
if wanted first || wanted profile || wanted refresh; then
  make_site small "$pages" "$binaries" 0 "$small_kb"
  serve small
fi
if wanted first; then
  begin_part first
  # shellcheck disable=SC2086
  first_copies first "$repeats" $threads_list
  pin=(taskset -c 0,1)
  first_copies pinned "$repeats"
  pin=()
  end_part
fi

if wanted profile; then
  begin_part profile
  if command -v perf >/dev/null && perf --version >/dev/null 2>&1; then
    dir="$copies/small/profile"
    rm -rf "$dir"; mkdir -p "$dir"
    "$tool" settings --config "$work/config-profile" --save "$dir" --threads "$top_threads" --resume on
    say "profile of our first copy"
    if XDG_CONFIG_HOME="$work/config-profile" XDG_DATA_HOME="$work/home/data" HOME="$work/home" \
         perf record -g -o "$work/perf.data" -- "$cli" "$url" >"$work/out/profile.log" 2>&1 ||
       [ -s "$work/perf.data" ]; then
      # Own time per symbol ([k] the kernel's, [.] user space), then per binary or library.
      fold() {  # sort-key rows
        perf report -i "$work/perf.data" --no-children -g none --sort "$1" --stdio 2>/dev/null |
          awk -v rows="$2" '/^#/ || NF == 0 { next }
            $1 ~ /%$/ && n < rows { pct = $1; $1 = ""; line = $0; sub(/^ +/, "", line)
                                    sub(/( +-)+ *$/, "", line); gsub(/\|/, "\\|", line)
                                    printf "| %s | `%s` |\n", pct, line; n++ }'
      }
      samples=$(perf report -i "$work/perf.data" -g none --sort dso --stdio 2>/dev/null | sed -n 's/^# Samples: \([0-9KM]*\).*/\1/p' | head -1)
      {
        echo "## Profile of our first copy"
        echo
        echo "\`perf record -g\` of sitegarner-cli's first copy of the small-object site at $top_threads threads"
        echo "(${samples:-?} samples, every thread), \`perf report --no-children --sort symbol\`: the top entries"
        echo "by own time (\`[k]\` the kernel's), then the same by binary (\`--sort dso\`)."
        echo
        echo "| share | symbol |"
        echo "|---|---|"
        fold symbol 20
        echo
        echo "| share | binary |"
        echo "|---|---|"
        fold dso 8
      } >"$work/profile.md"
    else
      say "perf record failed; see $work/out/profile.log"
      printf '## Profile of our first copy\n\nSkipped: `perf record` failed here.\n' >"$work/profile.md"
    fi
    rm -f "$work/perf.data"
  else
    printf '## Profile of our first copy\n\nSkipped: perf (linux-perf) is not installed.\n' >"$work/profile.md"
  fi
  end_part
fi

if wanted refresh; then
  begin_part refresh
  # The shares are of each tool's own first copy: made here when the first part did not run.
  wanted first || first_copies first 1
  refreshes refresh
  say "changing $changed % of the files"
  # shellcheck disable=SC2046
  edit_facts=$("$tool" site --www "$work/sites/small/www" --origin "http://127.0.0.1:$port" \
    --manifest "$manifest" --directives "$work/sites/small/nginx/site.conf" \
    $(cat "$work/sites/small/shape") --changed "$changed")
  chmod -R o+rX "$work/sites/small/www"
  echo "site=small changed=$(echo "$edit_facts" | tr ' ' '\n' | sed -n 's/^changed=//p')" >>"$results"
  refreshes edit
  end_part
fi
[ -z "$site" ] || drop_site small

# ---- the bench site: large pages ----
if wanted first; then
  begin_part first-bench
  make_site bench "$pages" "$binaries" "$large" "$max_binary_kb"
  serve bench
  first_copies first "$repeats"
  drop_site bench
  end_part
fi

# ---- python3-doc ----
if wanted docs; then
  begin_part docs
  if make_docs_site; then
    serve docs
    # A copy not measured: it warms the page cache, and what it fetched is the manifest.
    say "docs: the manifest from a first copy"
    from=$(stat -c %s "$access")
    mkdir -p "$copies/docs/manifest"
    sitegarner_cli "$copies/docs/manifest" "$top_threads" on >"$work/out/docs-manifest.log" 2>&1 || true
    sleep 0.5
    facts=$("$tool" tree --www "$www" --manifest "$manifest" --access "$access" --from "$from")
    echo "site=docs $facts" >>"$results"
    rm -rf "$copies/docs/manifest"
    first_copies first "$repeats"
    refreshes refresh
    say "docs: changing $changed % of the files"
    facts=$("$tool" tree --www "$www" --manifest "$manifest" --changed "$changed")
    echo "site=docs changed=$(echo "$facts" | tr ' ' '\n' | sed -n 's/^changed=//p')" >>"$results"
    refreshes edit
    drop_site docs
  else
    say "python3-doc is not installed: the docs part is skipped"
  fi
  end_part
fi

# ---- growth: the small-object shape at several sizes ----
if wanted growth; then
  begin_part growth
  set -- $growth_repeats
  n=0
  for size in $growth_sizes; do
    n=$((n + 1))
    reps=${1:-1}
    [ $# -eq 0 ] || shift
    half=$((size / 2))
    [ "$half" -ge 4 ] || half=4
    make_site "g$n" "$half" "$half" 0 "$small_kb"
    serve "g$n"
    first_copies first "$reps"
    drop_site "g$n"
  done
  end_part
fi

# ---- the crawl index's cost: the same crawl with the index and without ----
if wanted index; then
  begin_part index
  crawl_bench="$build_dir/bench/sitegarner_bench_crawl"
  if [ -x "$crawl_bench" ]; then
    half=$((index_links / 2))
    say "crawl index: $index_links links, with and without"
    (cd "$work" && "$crawl_bench" --index "$half" "$half" "$top_threads" "$index_repeats") \
      >"$work/index-crawl.txt" 2>"$work/out/index-crawl.log" || say "the index comparison failed"
    awk -v args="$half,$half,$top_threads,$index_repeats" '
      function after(word,   i) { for (i = 1; i < NF; i++) if ($i == word) return i + 1; return 0 }
      /first copies of/ { links = $4 }
      /with(out)? the crawl index:/ && after("index:") {
        i = after("index:"); if ($1 == "without") { wall_off = $i; cpu_off = $(i + 3) } else { wall_on = $i; cpu_on = $(i + 3) }
      }
      END { if (wall_on != "" && wall_off != "")
              printf "index=1 args=%s links=%s wall_on=%s wall_off=%s cpu_on=%s cpu_off=%s\n",
                     args, links, wall_on, wall_off, cpu_on, cpu_off }' \
      "$work/index-crawl.txt" >>"$results"
  else
    say "no $crawl_bench: the index comparison is skipped"
  fi
  end_part
fi

# ---- micro-benchmarks ----
if wanted micro; then
  begin_part micro
  quick=()
  [ "$tiny" = 0 ] || quick=(--quick)
  # The scanner is one core's work: pinned to one away from core 0.
  core=$(($(nproc) > 2 ? 2 : 0))
  for bench in scan tree index; do
    say "micro-benchmark: $bench"
    if [ "$bench" = scan ]; then
      taskset -c "$core" "$build_dir/bench/sitegarner_bench_scan" "${quick[@]}" >"$work/micro-$bench.txt"
    else
      "$build_dir/bench/sitegarner_bench_$bench" "${quick[@]}" >"$work/micro-$bench.txt"
    fi
  done
  end_part
fi

# ---- compression: bytes on the wire for the Python documentation ----
if wanted compression && [ "$tiny" = 0 ]; then
  begin_part compression
  stop_nginx
  "$repo/bench/compression.sh" "$cli" "$tool" "$work/compression" "$top_threads" \
    >"$work/compression.md"
  end_part
fi
stop_nginx

write_report
say "report written to $report"

# A run that proves the benchmark works fails when a tool did not do its job: ours must end
# well every time and its first copies of the generated sites must be whole and browse
# offline; Wget ends with 8 for the site's missing pages.
if [ "$tiny" = 1 ]; then
  awk '
    function get(key,   i) { for (i = 1; i <= NF; i++) if (index($i, key "=") == 1) return substr($i, length(key) + 2); return "" }
    /^site=/ && get("saved") != "" { saved[get("site")] = get("saved") }
    /^run=/ {
      name = get("run"); rc = get("rc"); split(name, part, "-")
      # The site has missing pages and a redirection to a host nobody serves: ours ends "some
      # links failed" (4), Wget "server error" (8) or "network failure" (4).
      if (name ~ /-sg-/ && rc + 0 != 0 && rc + 0 != 4) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (name ~ /-wget$/ && rc + 0 != 0 && rc + 0 != 4 && rc + 0 != 8) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (name ~ /-httrack$/ && rc + 0 != 0) { print "run.sh: " name " exited with " rc; bad = 1 }
      if (part[1] ~ /^(first|pinned)$/ && part[2] != "docs" && name ~ /-sg-/ &&
          (get("broken") + 0 != 0 || get("saved_files") + 0 < saved[part[2]] + 0 || get("unrequested") + 0 != 0)) {
        print "run.sh: " name " left an incomplete copy: " $0; bad = 1
      }
    }
    END { exit bad }' "$results" >&2
fi
