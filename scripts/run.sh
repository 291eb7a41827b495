#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the intro in a window.
# Arguments are passed on to bbsintro (for example --headless --key-at 10 --frames out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_TESTS=OFF -DBBSINTRO_BENCH=OFF > /dev/null
cmake --build build/run -j"$(nproc)" --target bbsintro
exec build/run/bbsintro "$@"
