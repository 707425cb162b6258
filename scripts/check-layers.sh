#!/usr/bin/env bash
# Fails when a source under src/ includes a header of a higher layer, or when the folders'
# includes form a circle. Static libraries link in any order, so the build alone does not hold
# the layers apart. Layers: 0 common platform; 1 url net html storage robots settings;
# 2 engine; 3 app cli ui. (index, warc and report are of layer 1.)
set -euo pipefail
cd "$(dirname "$0")/../src"

layer_of() {
  case "$1" in
    common|platform) echo 0 ;;
    url|net|html|storage|robots|settings|index|warc|report) echo 1 ;;
    engine) echo 2 ;;
    app|cli|ui) echo 3 ;;
    *) echo "" ;;
  esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
  from=${file%%/*}
  from_layer=$(layer_of "$from")
  if [ -z "$from_layer" ]; then
    echo "check-layers: $file lies in a folder of no layer" >&2
    status=1
    continue
  fi
  while IFS= read -r header; do
    to=${header%%/*}
    [ "$to" = "$header" ] && continue  # a header beside the file
    to_layer=$(layer_of "$to")
    [ -z "$to_layer" ] && continue     # generated or third-party
    if [ "$to_layer" -gt "$from_layer" ]; then
      echo "check-layers: src/$file (layer $from_layer) includes $header (layer $to_layer)" >&2
      status=1
    fi
    [ "$to" != "$from" ] && echo "$from $to" >>"$edges"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort)

# A circle between folders of one layer: tsort reports it.
if ! sort -u "$edges" | tsort >/dev/null 2>"$edges.err"; then
  echo "check-layers: the folders include each other in a circle:" >&2
  cat "$edges.err" >&2
  status=1
fi
rm -f "$edges.err"
[ "$status" -eq 0 ] && echo "check-layers: every include points down or within its layer"
exit "$status"
