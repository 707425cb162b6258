#!/usr/bin/env bash
# Installs what is needed, builds, and runs the desktop program where there is a display, the
# terminal program elsewhere.
#   scripts/run.sh URL      copies the site at URL below the save folder of the settings
#   scripts/run.sh          copies a small demonstration site, served here by a private
#                           nginx on 127.0.0.1, into build/demo-copy (or $SITEGARNER_DEMO_DIR),
#                           where it stays for the user to open
set -euo pipefail
cd "$(dirname "$0")/.."

"scripts/install-deps.sh"
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target sitegarner-cli sitegarner
cli="build/release/src/sitegarner-cli"
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && cli="build/release/src/ui/sitegarner"

if [ $# -gt 0 ]; then
  exec "$cli" "$@"
fi

# The copy outlives the run; only the server's files and settings are temporary.
copy=${SITEGARNER_DEMO_DIR:-$PWD/build/demo-copy}
mkdir -p "$copy"
copy=$(cd "$copy" && pwd)
work=$(mktemp -d)
trap 'kill -QUIT "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/tmp"
cp -r tests/fixtures/demo/. "$work/www/"
write_conf() {
cat >"$work/nginx.conf" <<CONF
daemon on; worker_processes 1; pid $work/nginx.pid; error_log $work/error.log;
$( [ "$(id -u)" -eq 0 ] && echo "user nobody nogroup;" )
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  types { text/html html; image/png png; text/css css; }
  server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
}
# Workers run as nobody when started by root.
chmod 755 "$work"
chmod -R a+rX "$work/www"
# A user's PATH lacks the sbin folders that hold nginx.
nginx=$(PATH="$PATH:/usr/sbin:/usr/local/sbin:/sbin" command -v nginx) ||
  { echo "run.sh: nginx is not installed" >&2; exit 2; }
started=""
for _ in 1 2 3 4 5 6 7 8; do
  port=$(shuf -i 20000-60000 -n 1)
  write_conf
  : >"$work/error.log"
  if "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" 2>>"$work/error.log"; then
    started=1
    break
  fi
  # Only a port taken meanwhile is worth another try.
  grep -q "in use" "$work/error.log" || break
done
if [ -z "$started" ]; then
  echo "run.sh: could not start nginx for the demonstration site:" >&2
  cat "$work/error.log" >&2
  exit 2
fi
# Settings of its own, so that the demonstration neither reads nor changes the user's.
export XDG_CONFIG_HOME="$work/config"
status=0
"$cli" --save-folder="$copy" "http://127.0.0.1:$port/" || status=$?
echo
echo "Saved files, in $copy:"
(cd "$copy" && find . -type f | sort) || echo "(none)"
if [ -f "$copy/127.0.0.1/default.html" ]; then
  echo
  echo "The copy stays there: open file://$copy/127.0.0.1/default.html in a browser."
fi
exit "$status"
