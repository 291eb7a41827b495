#!/usr/bin/env bash
# Builds the intro as a DOS program and copies it to build/dos/BBSINTRO.COM: the intro's
# and the player's own sources with the DOS side (src/dos), by Debian's g++ with -m16.
# Installs what the build needs where it is missing (the run set of scripts/packages.txt).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
scripts/install-packages.sh --set run
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_TESTS=OFF -DBBSINTRO_BENCH=OFF > /dev/null
cmake --build build/run -j"$(nproc)" --target dos_BBSINTRO
mkdir -p build/dos
cp build/run/dos/BBSINTRO.COM build/dos/BBSINTRO.COM
echo "build/dos/BBSINTRO.COM: $(stat -c %s build/dos/BBSINTRO.COM) bytes"
