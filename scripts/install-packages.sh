#!/usr/bin/env bash
# Installs the Debian packages of a set in scripts/packages.txt, or the packages named,
# where they are missing (apt-get; through sudo when not root).
#   scripts/install-packages.sh --set run    building and running the intro (also with
#                                            no argument)
#   scripts/install-packages.sh --set test   that and everything the tests need
#   scripts/install-packages.sh NAME...      only these
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The packages of one section of packages.txt.
section() {
  awk -v want="[$1]" '
    /^[[:space:]]*(#|$)/ { next }
    /^\[/ { in_section = ($1 == want); next }
    in_section { print $1 }' "$here/packages.txt"
}

[ $# -gt 0 ] || set -- --set run
case $1 in
  --set)
    [ $# -eq 2 ] || { echo "install-packages.sh: --set takes one set: run or test" >&2; exit 2; }
    case $2 in
      run) mapfile -t wanted < <(section run) ;;
      test) mapfile -t wanted < <(section run; section test) ;;
      *) echo "install-packages.sh: no package set '$2' (run or test)" >&2; exit 2 ;;
    esac
    [ ${#wanted[@]} -gt 0 ] || { echo "install-packages.sh: the set '$2' is empty in $here/packages.txt" >&2; exit 2; }
    ;;
  -h|--help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "install-packages.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  *) wanted=("$@") ;;
esac
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
