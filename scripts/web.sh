#!/usr/bin/env bash
# The intro as a web page: installs Debian's emscripten when it is missing, brings
# build/web/ up to date (index.html, bbsintro.js, bbsintro.wasm, favicon.png: everything
# the page loads; board_reader.js and .wasm, fetched only for a board file given there;
# the board editor, edit.html with edit.js, board_editor.js and .wasm; only what changed
# is compiled again), then serves that folder on 127.0.0.1 and prints the URL.
#   scripts/web.sh              build and serve on port 8080
#   scripts/web.sh --port N     build and serve on port N
#   scripts/web.sh build        only build
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    build) serve=0 ;;
    --port) [ $# -ge 2 ] || { echo "web.sh: --port needs a number" >&2; exit 2; }; port=$2; shift ;;
    --port=*) port=${1#--port=} ;;
    -h|--help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "web.sh: unknown argument '$1' (see scripts/web.sh --help)" >&2; exit 2 ;;
  esac
  shift
done
if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "web.sh: --port takes a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi

# A port already taken is said before anything is built.
if [ "$serve" -eq 1 ] && ! python3 - "$port" <<'PY'
import socket, sys
with socket.socket() as s:
    try:
        s.bind(("127.0.0.1", int(sys.argv[1])))
    except OSError as error:
        sys.exit(f"web.sh: cannot serve on 127.0.0.1:{sys.argv[1]}: {error.strerror} (pick another with --port N)")
PY
then
  exit 2
fi

scripts/install-packages.sh emscripten build-essential g++-multilib cmake zlib1g-dev console-data \
  libtomlplusplus-dev python3
# The compiler's optimiser needs Debian's acorn module, also under a node that is not Debian's.
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"

# The ROM font converter runs on this machine while the rest is compiled for the browser.
mkdir -p build/web-tools
if [ ! -x build/web-tools/psf2cpp ] || [ tools/psf2cpp.cpp -nt build/web-tools/psf2cpp ]; then
  c++ -std=c++20 -O2 tools/psf2cpp.cpp -lz -o build/web-tools/psf2cpp
fi
# The DOS program for the editor's download, made here by the host's g++ -m16 as
# scripts/dos.sh makes it: the browser's compiler makes only WebAssembly.
if [ ! -f build/web-tools/dos/CMakeCache.txt ]; then
  cmake -S . -B build/web-tools/dos -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_TESTS=OFF -DBBSINTRO_BENCH=OFF \
    -DBBSINTRO_SDL=OFF >/dev/null
fi
cmake --build build/web-tools/dos -j"$(nproc)" --target dos_BBSINTRO >/dev/null
com_image="$PWD/build/web-tools/dos/dos/BBSINTRO.COM"
# Configured once (and again for a build folder from before the editor took the DOS
# program); the build itself configures again when the build files change.
if [ ! -f build/web-cmake/CMakeCache.txt ] ||
   ! grep -qxF "DOS_COM_IMAGE:FILEPATH=$com_image" build/web-cmake/CMakeCache.txt; then
  emcmake cmake -S . -B build/web-cmake -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_WERROR=ON \
    -DPSF2CPP_EXECUTABLE="$PWD/build/web-tools/psf2cpp" -DWEB_OUTPUT_DIR="$PWD/build/web" \
    -DDOS_COM_IMAGE="$com_image" >/dev/null
fi
cmake --build build/web-cmake -j"$(nproc)"
echo "Built build/web/: $(cd build/web && echo *)"

[ "$serve" -eq 1 ] || exit 0
exec python3 scripts/serve_page.py build/web "$port"
