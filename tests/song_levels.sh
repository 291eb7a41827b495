#!/usr/bin/env bash
# The song's measuring tool on known signals and rows, then on a run of the song itself.
#
# usage: song_levels.sh <path of bbsintro> <source dir>
set -euo pipefail
exec python3 "$2/tests/tools/song_levels_test.py" "$1" "$2"
