#!/usr/bin/env bash
# End-to-end: whole headless runs with a fixed seed, the cases of tests/e2e/cases.txt; the
# summary of each run's trace, frames and screen dump must equal the expected one.
#
# usage: e2e_headless.sh <path of bbsintro> <source dir> [case]   (no case: every case)
set -euo pipefail
exe=$1
src=$2
only=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
summary() { python3 "$src/tests/e2e/trace_summary.py" "$@" --palette "$src/src/intro/program/screen_palette.cpp"; }
status=0

# A run whose trace, frames and screen dump are summarised and compared.
check_summary() {  # name, expected exit status, bbsintro options...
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

# The music kit over more than three passes of the song, through the fade and the stop.
check_music() {  # name, expected exit status, bbsintro options...
  local name=$1 want=$2
  shift 2
  local dir="$work/$name"
  mkdir -p "$dir"
  local rc=0
  "$exe" --headless --seed 7 --trace "$dir/trace" "$@" 2> "$dir/stderr" || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL $name: exit status $rc, expected $want"; cat "$dir/stderr"; status=1; return
  fi
  if python3 "$src/tests/e2e/music_check.py" "$dir/trace" > "$dir/summary"; then
    echo "ok $name"
  else
    echo "FAIL $name:"; cat "$dir/stderr" "$dir/summary"; status=1
  fi
}

found=0
while read -r name want kind options; do
  case $name in ''|'#'*) continue ;; esac
  [ -z "$only" ] || [ "$name" = "$only" ] || continue
  found=1
  read -ra args <<< "$options"
  case $kind in
    summary) check_summary "$name" "$want" "${args[@]}" ;;
    music) check_music "$name" "$want" "${args[@]}" ;;
    *) echo "FAIL $name: tests/e2e/cases.txt names an unknown check '$kind'"; status=1 ;;
  esac
done < "$src/tests/e2e/cases.txt"
if [ "$found" -eq 0 ]; then
  echo "FAIL: tests/e2e/cases.txt has no case '$only'"; status=1
fi
exit $status
