#!/usr/bin/env bash
# Checks a built Debian package of the programs: its file list, its computed dependencies, the
# shape of its programs, and what lintian, desktop-file-validate and appstreamcli say of it.
# Usage: check-package.sh [--release] PACKAGE.deb
#   --release  also require what only a package build gives: hardened programs that know no
#              source tree.
# Prints each fault and exits 1 when there is any.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

release=0
if [ "${1:-}" = "--release" ]; then
  release=1
  shift
fi
deb="${1:?usage: check-package.sh [--release] PACKAGE.deb}"
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

faults=0
fault() {
  echo "check-package: $*" >&2
  faults=$((faults + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
root="$work/root"

# --- the file list --------------------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/contents"
awk '$1 !~ /^d/ {print substr($6, 3)}' "$work/contents" | sort >"$work/files"
required=(
  usr/bin/sitegarner
  usr/bin/sitegarner-cli
  usr/share/man/man1/sitegarner.1.gz
  usr/share/man/man1/sitegarner-cli.1.gz
  usr/share/applications/sitegarner.desktop
  usr/share/metainfo/invalid.quillfen.sitegarner.metainfo.xml
  usr/share/mime/packages/sitegarner.xml
  usr/share/sitegarner/sounds/ping.wav
  usr/share/doc/sitegarner/copyright
  usr/share/doc/sitegarner/changelog.Debian.gz
)
for size in 16 22 24 32 48 64 128 256; do
  required+=("usr/share/icons/hicolor/${size}x${size}/apps/sitegarner.png"
             "usr/share/icons/hicolor/${size}x${size}/mimetypes/application-x-sitegarner-profile.png")
done
for page in "$source_dir"/res/help/*; do
  required+=("usr/share/sitegarner/help/$(basename "$page")")
done
for path in "${required[@]}"; do
  grep -qxF "$path" "$work/files" || fault "missing from the package: $path"
done
# Nothing else: no test or benchmark programs, nothing outside /usr, no plain manual pages.
extra="$(grep -vxF -f <(printf '%s\n' "${required[@]}") "$work/files" || true)"
[ -z "$extra" ] || fault "files the package should not hold: $extra"
awk '$2 != "root/root" {print $6}' "$work/contents" | grep . &&
  fault "entries not owned by root"
awk '$1 ~ /^-/ && $1 !~ /^-rw[-x]r-[-x]r-[-x]$/ {print $1, $6}' "$work/contents" | grep . &&
  fault "files with odd permissions"

# --- the computed dependencies --------------------------------------------------------------
depends="$(dpkg-deb -f "$deb" Depends 2>/dev/null || true)"
echo "Depends: $depends"
# The package names alone, one a line (alternatives split too).
tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | grep . >"$work/depends" || true
for wanted in libc6 libcurl4 libqt6core6 libqt6widgets6 libqt6network6 libsodium23 libcanberra0; do
  grep -qxF "$wanted" "$work/depends" || fault "Depends lacks $wanted"
done
# Every library the programs load comes from a package the package depends on: the list is
# computed from the programs, not kept by hand. (No pipeline below ends in a reader that stops
# early: under pipefail the writer's broken pipe would fail the step at random.)
ldconfig -p >"$work/ldconfig"
for program in "$root"/usr/bin/*; do
  for lib in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path="$(awk -v l="$lib" '$1 == l && !found {print $NF; found = 1}' "$work/ldconfig")"
    [ -n "$path" ] || { fault "$(basename "$program") needs $lib, which this machine lacks"; continue; }
    owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | sed -n '1s/:.*//p' || true)"
    [ -n "$owner" ] || owner="$(dpkg -S "$path" 2>/dev/null | sed -n '1s/:.*//p' || true)"
    [ -n "$owner" ] || { fault "no package holds $lib"; continue; }
    grep -qxF "$owner" "$work/depends" ||
      fault "$(basename "$program") needs $lib of $owner, which Depends does not name"
  done
done

# --- the programs ---------------------------------------------------------------------------
for program in "$root"/usr/bin/*; do
  name="$(basename "$program")"
  kind="$(file -b "$program")"
  dynamic="$(readelf -d "$program" 2>&1)" || fault "$name is no dynamic ELF program"
  grep -q ', stripped' <<<"$kind" || fault "$name is not stripped"
  grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" && fault "$name carries a run path"
  if [ "$release" = 1 ]; then
    grep -qE '\(FLAGS(_1)?\).*\bNOW\b|\(BIND_NOW\)' <<<"$dynamic" ||
      fault "$name is not linked with -z now"
    grep -qF "$source_dir" "$program" && fault "$name names the source tree it was built in"
  fi
done
version="$("$root/usr/bin/sitegarner-cli" --version 2>&1 | sed -n 1p)" ||
  fault "the packaged sitegarner-cli --version failed: $version"
grep -q "8\.0" <<<"$version" || fault "sitegarner-cli --version says: $version"

# Both packaged programs copy a small site served on 127.0.0.1, from the package's own tree,
# with a home, settings and runtime folder of their own (the desktop program offscreen, with
# the first-run notices already seen, quitting when done).
mkdir -p "$work/site" "$work/home/.config/Quillfen" "$work/run"
chmod 700 "$work/run"
printf '<html><head><title>Package check</title></head><body><a href="b.html">b</a></body></html>' \
  >"$work/site/index.html"
printf '<html><body>b</body></html>' >"$work/site/b.html"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
port=""
for _ in $(seq 300); do
  port="$(sed -n '1s/.* port \([0-9]*\).*/\1/p' "$work/server.log")"
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  fault "the check's own server did not start"
else
  run_env=(env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
           XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/run"
           QT_QPA_PLATFORM=offscreen)
  "${run_env[@]}" timeout 120 "$root/usr/bin/sitegarner-cli" --quiet -P "$work/cli-copy" \
    "http://127.0.0.1:$port/index.html" >"$work/cli.log" 2>&1 ||
    { cat "$work/cli.log"; fault "the packaged sitegarner-cli did not copy the site"; }
  [ -f "$work/cli-copy/127.0.0.1+$port/b.html" ] || fault "the packaged sitegarner-cli saved no page"
  printf '[%%General]\nShown%%20Disclaimer=800\nSave%%20Directory=%s\n' "$work/gui-copy" \
    >"$work/home/.config/Quillfen/Sitegarner.ini"
  "${run_env[@]}" timeout 120 "$root/usr/bin/sitegarner" -q "http://127.0.0.1:$port/index.html" \
    >"$work/gui.log" 2>&1 || { cat "$work/gui.log"; fault "the packaged sitegarner did not end well"; }
  [ -f "$work/gui-copy/127.0.0.1+$port/b.html" ] || fault "the packaged sitegarner saved no page"
  for shortcut in "Package check.url" "Package check.html"; do
    [ -f "$work/gui-copy/$shortcut" ] || fault "the packaged sitegarner wrote no \"$shortcut\""
  done
fi

# --- the validators -------------------------------------------------------------------------
if ! lintian --fail-on error "$deb" >"$work/lintian" 2>&1; then
  fault "lintian reports errors"
fi
grep -E '^E: ' "$work/lintian" && fault "lintian errors above"
grep -E '^[EW]: ' "$work/lintian" || true
desktop-file-validate "$root/usr/share/applications/sitegarner.desktop" ||
  fault "desktop-file-validate refuses the desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/invalid.quillfen.sitegarner.metainfo.xml" \
  >"$work/appstream" 2>&1 || { cat "$work/appstream"; fault "appstreamcli refuses the metainfo"; }
# The metainfo names the desktop entry and the programs of the package.
metainfo="$root/usr/share/metainfo/invalid.quillfen.sitegarner.metainfo.xml"
grep -qF '<launchable type="desktop-id">sitegarner.desktop</launchable>' "$metainfo" ||
  fault "the metainfo does not launch the desktop entry"
for binary in sitegarner sitegarner-cli; do
  grep -qF "<binary>$binary</binary>" "$metainfo" || fault "the metainfo does not provide $binary"
done
# Each screenshot it shows is one of docs/screenshots.
shots="$(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo")"
[ -n "$shots" ] || fault "the metainfo shows no screenshot"
for shot in $shots; do
  [ -f "$source_dir/docs/screenshots/$shot" ] || fault "the metainfo shows $shot, which docs/screenshots lacks"
done
# The profile type: the desktop's MIME database built from the package's file alone knows
# ".garn" files by that name, with the icon the package ships.
if command -v update-mime-database >/dev/null; then
  mkdir -p "$work/mime/packages"
  cp "$root/usr/share/mime/packages/sitegarner.xml" "$work/mime/packages/"
  XDG_DATA_DIRS="$work" update-mime-database "$work/mime" 2>&1 | grep . && fault "update-mime-database complains"
  grep -qxF 'application/x-sitegarner-profile:*.garn' "$work/mime/globs" ||
    fault "the MIME database does not map *.garn to the profile type"
  grep -qxF 'application/x-sitegarner-profile:application-x-sitegarner-profile' \
    "$work/mime/icons" 2>/dev/null || fault "the profile type has not the package's icon"
fi
grep -q '^MimeType=.*application/x-sitegarner-profile;' \
  "$root/usr/share/applications/sitegarner.desktop" || fault "the desktop entry opens no profiles"

if [ "$faults" -gt 0 ]; then
  echo "check-package: $faults fault(s) in $deb" >&2
  exit 1
fi
echo "check-package: $deb is sound"
