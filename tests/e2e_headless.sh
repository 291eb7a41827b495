#!/usr/bin/env bash
# End-to-end: whole headless runs with a fixed seed; the summary of each run's trace,
# frames and screen dump must equal the expected one.
set -euo pipefail
exe=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summary() { python3 "$src/tests/e2e/trace_summary.py" "$@" --palette "$src/src/intro/program/screen_palette.cpp"; }
status=0

check() {  # name, expected exit status, bbsintro options...
  local name=$1 want=$2
  shift 2
  local dir="$work/$name"
  mkdir -p "$dir"
  local rc=0
  "$exe" --headless --seed 7 --trace "$dir/trace" --frames "$dir/frames" --screen-dump "$dir/screen.json" \
    --wav "$dir/sound.wav" "$@" 2> "$dir/stderr" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $name: exit status $rc, expected $want"; cat "$dir/stderr"; status=1; return
  fi
  if [ -x "$src/../shared/tools/check-formats" ]; then
    "$src/../shared/tools/check-formats" --trace "$dir/trace" --frames "$dir/frames" --screen-dump "$dir/screen.json" \
      > "$dir/formats" || { echo "FAIL $name: output formats"; cat "$dir/formats"; status=1; }
  fi
  summary "$dir/trace" --frames "$dir/frames" --screen-dump "$dir/screen.json" > "$dir/summary" || true
  if ! diff -u "$src/tests/e2e/expected_$name.txt" "$dir/summary"; then
    echo "FAIL $name: the summary differs from tests/e2e/expected_$name.txt"; status=1
  else
    echo "ok $name"
  fi
}

check key6 0 --key-at 6
check key_pending_early 0 --key-at 0.1
check start_mode13 0 --key-at 3 --start-mode mode13
check start_text50 0 --key-at 3 --start-mode text50
check break 130 --break-at 4
check until 124 --until 2.5
# The music kit over more than three passes of the song, through the fade and the stop.
mkdir -p "$work/music"
if "$exe" --headless --seed 7 --key-at 46 --trace "$work/music/trace" 2> "$work/music/stderr" &&
   python3 "$src/tests/e2e/music_check.py" "$work/music/trace" > "$work/music/summary"; then
  echo "ok music"
else
  echo "FAIL music:"; cat "$work/music/stderr" "$work/music/summary"; status=1
fi
exit $status
