#!/usr/bin/env bash
# Installs what the tests need where it is missing (the run and test sets of
# scripts/packages.txt), then builds and runs every test twice: a Release build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build, both with warnings as errors;
# checks the .deb made from the Release build; builds the web page and drives it in
# headless chromium against the Release program; then runs the music player's and the
# board link reader's fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-120}

scripts/install-packages.sh --set test

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBBSINTRO_WERROR=ON -DBBSINTRO_TESTS=ON -DBBSINTRO_BENCH=ON
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure --no-tests=error -j"$jobs"
scripts/check-package.sh build/release
scripts/web.sh build
python3 tests/web/page_test.py build/release/bbsintro build/web build/web-test

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBSINTRO_WERROR=ON -DBBSINTRO_SANITIZE=ON -DBBSINTRO_TESTS=ON -DBBSINTRO_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
# The leak check leaves out what the desktop libraries keep until exit (scripts/lsan.supp).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0" \
  ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j"$jobs"

CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBBSINTRO_FUZZ=ON \
  -DBBSINTRO_TESTS=OFF -DBBSINTRO_BENCH=OFF -DBBSINTRO_SDL=OFF -DBBSINTRO_WERROR=ON
cmake --build build/fuzz -j"$jobs" --target fuzz_hsc_player fuzz_board_link
mkdir -p build/fuzz/corpus build/fuzz/corpus-link
build/fuzz/fuzz_hsc_player -max_total_time="$fuzz_seconds" -max_len=6000 -timeout=10 -print_final_stats=1 build/fuzz/corpus
# Links start from the example board's, so that the fuzzer begins inside a good board.
printf %s "$(build/release/bbsintro --board-link examples/box.toml)" > build/fuzz/corpus-link/box
build/fuzz/fuzz_board_link -max_total_time="$fuzz_seconds" -max_len=90000 -timeout=10 -print_final_stats=1 \
  build/fuzz/corpus-link
echo "All tests passed."
