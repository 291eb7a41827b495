#!/usr/bin/env bash
# Installs what building and running needs where it is missing (the run set of
# scripts/packages.txt), builds the program and runs the intro in a window.
# Arguments are passed on to bbsintro (for example --headless --key-at 10 --frames out).
# It builds inside the repository but runs in the folder it was called from, so the files
# a run writes (and Ctrl+F5 screenshots) land there.
# Standard output is the program's alone (--trace /dev/stdout may be piped on): what the
# install and the build say goes to standard error.
set -euo pipefail
caller=$PWD
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/install-packages.sh --set run >&2
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_TESTS=OFF -DBBSINTRO_BENCH=OFF > /dev/null
cmake --build build/run -j"$(nproc)" --target bbsintro >&2
cd "$caller"
exec "$repo/build/run/bbsintro" "$@"
