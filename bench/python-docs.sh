#!/usr/bin/env bash
# Prints the folder of the Python documentation's HTML tree (Debian's python3-doc), installing
# the package when it is missing, unless --no-install is given: then it fails quietly.
#
#   bench/python-docs.sh [--no-install]
set -euo pipefail
docs=/usr/share/doc/python3/html
if [ ! -f "$docs/index.html" ]; then
  [ "${1:-}" != --no-install ] || exit 1
  echo "python-docs.sh: installing python3-doc" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends python3-doc >/dev/null
fi
readlink -f "$docs"
