#!/bin/bash
# Board files on the command line: the example of the compiled-in board runs byte for byte
# as no board does; a board of its own shows its lines on their rows; a bad board file
# ends with exit 2 and its line and key before anything is written; the board and its
# song are inputs no output may overwrite; --check-board only checks.
#
# usage: board_runs.sh <path of bbsintro> <source dir>
set -u

BIN=$1
SRC=$2
FAILURES=0
fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Every output of one keyed run, into $WORK/$1.
run_all() {
  local dir=$WORK/$1
  shift
  mkdir -p "$dir"
  (cd "$dir" && "$BIN" --headless --quiet --seed 7 --key-at 3 --trace trace.txt --frames frames \
    --screen-dump screen.json --wav sound.wav --vgm music.vgm --dro music.dro "$@")
  echo $? > "$dir/status"
}

run_all plain
run_all example --board "$SRC/examples/board.toml"
if ! diff -r "$WORK/plain" "$WORK/example" >/dev/null; then
  fail "examples/board.toml does not run as the compiled-in board: $(diff -rq "$WORK/plain" "$WORK/example" | head -3)"
fi
[ "$(cat "$WORK/plain/status")" = 0 ] || fail "the plain run ended with $(cat "$WORK/plain/status")"

# The box board: each line on its row, in code page 437.
run_all box --board "$SRC/examples/box.toml"
python3 - "$WORK/box/screen.json" <<'PY' || fail "the box board's screen dump does not show its lines on their rows"
import json, sys
screen = json.load(open(sys.argv[1]))
rows = screen["text"]
assert rows[0].strip() == "", rows[0]
assert rows[1].startswith(" " * 10 + "\u00c9\u00cd") and rows[1].rstrip().endswith("\u00bb"), rows[1]
assert rows[2].startswith(" " * 10 + "\u00ba  The Iron Lantern"), rows[2]
assert rows[7].startswith(" " * 10 + "\u00c8\u00cd"), rows[7]
assert rows[8].strip() == "", rows[8]
assert rows[9].startswith(" " * 10 + "\u00da\u00c4\u00bf Caf\u0082"), rows[9]
PY

# A whole row of 80 on the last row a line may take: the cursor wraps below it, nothing
# scrolls; an empty line only ends a line; lines in any row order.
mkdir -p "$WORK/edge"
python3 - "$WORK/edge/b.toml" <<'PY'
import sys
full = "".join(chr(0x2500) if i % 2 else chr(0x2588) for i in range(80))  # ─█─█...
open(sys.argv[1], "w", encoding="utf-8").write(
    'scroll = "x"\n[[line]]\nrow = 3\ntext = ""\n[[line]]\nrow = 24\ntext = "%s"\n'
    '[[line]]\nrow = 1\ntext = "top"\n' % full)
PY
(cd "$WORK/edge" && "$BIN" --headless --quiet --seed 2 --key-at 1 --board b.toml --screen-dump s.json)
python3 - "$WORK/edge/s.json" <<'PY' || fail "the 80-character line on row 24 scrolled or was cut"
import json, sys
rows = json.load(open(sys.argv[1]))["text"]
assert rows[23] == "".join("\u00c4" if i % 2 else "\u00db" for i in range(80)), rows[23]
assert rows[0].rstrip() == "top", rows[0]
assert all(r.strip() == "" for r in rows[1:23]), rows[1:23]
PY

# A bad board: exit 2, the file, line and key named, nothing written.
mkdir -p "$WORK/bad"
printf 'scroll = "s"\n[[line]]\nrow = 30\ntext = "x"\n' > "$WORK/bad/b.toml"
(cd "$WORK/bad" && "$BIN" --headless --quiet --key-at 1 --board b.toml --trace t.txt --frames f --wav w.wav 2> err.txt)
status=$?
[ "$status" = 2 ] || fail "a bad board ended with $status, not 2"
grep -q "b.toml:3:1: key 'line\[1\].row'" "$WORK/bad/err.txt" || fail "the message does not name the line and key: $(cat "$WORK/bad/err.txt")"
for f in t.txt f w.wav; do [ -e "$WORK/bad/$f" ] && fail "a bad board still wrote $f"; done
(cd "$WORK/bad" && "$BIN" --write-com X.COM --board b.toml 2>/dev/null)
[ $? = 2 ] && [ ! -e "$WORK/bad/X.COM" ] || fail "--write-com with a bad board wrote a program or did not end with 2"
(cd "$WORK/bad" && "$BIN" --check-board b.toml > out.txt 2> err2.txt)
[ $? = 2 ] && grep -q "line\[1\].row" "$WORK/bad/err2.txt" || fail "--check-board passed a bad board"

# The board and its song are inputs: an output naming one is refused, the file kept.
mkdir -p "$WORK/inputs"
cp "$SRC/examples/box.toml" "$WORK/inputs/b.toml"
cp "$SRC/examples/box.hsc" "$WORK/inputs/box.hsc"
before=$(sha256sum < "$WORK/inputs/b.toml")
(cd "$WORK/inputs" && "$BIN" --headless --quiet --key-at 1 --board b.toml --trace ./b.toml 2> err.txt)
[ $? = 2 ] && grep -q -- "--board" "$WORK/inputs/err.txt" || fail "a trace onto the board file was not refused: $(cat "$WORK/inputs/err.txt")"
[ "$(sha256sum < "$WORK/inputs/b.toml")" = "$before" ] || fail "the board file was overwritten"
song_before=$(sha256sum < "$WORK/inputs/box.hsc")
(cd "$WORK/inputs" && "$BIN" --headless --quiet --key-at 1 --board b.toml --wav box.hsc 2> err.txt)
[ $? = 2 ] && grep -q -- "--board's song" "$WORK/inputs/err.txt" || fail "a WAV onto the board's song was not refused: $(cat "$WORK/inputs/err.txt")"
[ "$(sha256sum < "$WORK/inputs/box.hsc")" = "$song_before" ] || fail "the board's song was overwritten"

# The DOS program: the compiled-in board's example gives the program as built; another
# board changes it; its output is checked as every output is.
"$BIN" --write-com "$WORK/plain.com" && "$BIN" --write-com "$WORK/example.com" --board "$SRC/examples/board.toml" \
  && "$BIN" --write-com "$WORK/box.com" --board "$SRC/examples/box.toml" || fail "--write-com with a board failed"
cmp -s "$WORK/plain.com" "$WORK/example.com" || fail "examples/board.toml's DOS program is not the one as built"
cmp -s "$WORK/plain.com" "$WORK/box.com" && fail "the box board's DOS program is the one as built"
(cd "$WORK/inputs" && "$BIN" --write-com b.toml --board b.toml 2>/dev/null)
[ $? = 2 ] && [ "$(sha256sum < "$WORK/inputs/b.toml")" = "$before" ] || fail "--write-com onto the board file was not refused"

# A song of its own, with an instrument change, a speed effect and a jump: checked,
# measured and played.
mkdir -p "$WORK/song"
python3 - "$WORK/song/tune.hsc" <<'PY'
import sys
records = bytearray(128 * 12)
for i in (0, 5):  # a plain sine voice, loud, quick attack, slow release
    records[i * 12:i * 12 + 11] = bytes([0x01, 0x01, 0x10, 0x00, 0xF0, 0xF0, 0x73, 0x73, 0x00, 0x00, 0x00])
order = bytearray([0, 1, 0x81] + [0xFF] * 48)
patterns = bytearray(2 * 1152)
def cell(p, row, ch, note, effect=0):
    at = p * 1152 + row * 18 + ch * 2
    patterns[at:at + 2] = bytes([note, effect])
cell(0, 0, 0, 0x30)
cell(0, 8, 0, 0x80, 5)        # instrument 5 on channel 0
cell(0, 9, 0, 0x34, 0xF3)     # a note, and four ticks a row from here
cell(1, 0, 0, 0x37)
cell(1, 3, 0, 0x00, 0x01)     # a pattern break after row 3
open(sys.argv[1], "wb").write(records + order + patterns)
PY
printf 'scroll = "a song of our own "\nsong = "tune.hsc"\n[[line]]\nrow = 1\ntext = "ok"\n' > "$WORK/song/b.toml"
out=$("$BIN" --check-board "$WORK/song/b.toml")
echo "$out" | grep -q "tune.hsc, 3891 bytes, 2 patterns" || fail "--check-board on a song of its own: $out"
(cd "$WORK/song" && "$BIN" --headless --quiet --seed 1 --key-at 4 --board b.toml --wav s.wav --vgm s.vgm --trace t.txt)
[ $? = 0 ] || fail "the run with a song of its own did not end with 0"
grep -q "KIT play" "$WORK/song/t.txt" || fail "the song was not played: $(grep KIT "$WORK/song/t.txt" | head -2)"
python3 - "$WORK/song/s.wav" <<'PY' || fail "the song of its own is silent"
import struct, sys
data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
assert max(abs(x) for x in samples) > 1000
PY
# Too large for the DOS program's segment, though the kit plays it: refused there only,
# with the largest song that fits.
python3 - "$WORK/song/tune.hsc" "$WORK/song/long.hsc" <<'PY'
import sys
song = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(song + bytes(1152 * 23))
PY
printf 'scroll = "s"\nsong = "long.hsc"\n' > "$WORK/song/long.toml"
out=$("$BIN" --check-board "$WORK/song/long.toml")
[ $? = 0 ] && echo "$out" | grep -q "25 patterns" && echo "$out" | grep -q "DOS program: the song of 30387 bytes does not fit" \
  || fail "--check-board on a song too large for the DOS program: $out"
"$BIN" --write-com "$WORK/song/LONG.COM" --board "$WORK/song/long.toml" 2> "$WORK/song/err.txt"
[ $? = 2 ] && [ ! -e "$WORK/song/LONG.COM" ] && grep -q "a song of at most [0-9]* bytes fits" "$WORK/song/err.txt" \
  || fail "--write-com with a song too large: $(cat "$WORK/song/err.txt")"
printf 'scroll = "s"\nsong = "b.toml"\n' > "$WORK/song/c.toml"
"$BIN" --check-board "$WORK/song/c.toml" 2> "$WORK/song/err.txt"
[ $? = 2 ] && grep -q "c.toml:2:1: key 'song'" "$WORK/song/err.txt" || fail "a song that is no HSC song: $(cat "$WORK/song/err.txt")"

# --check-board: the summary, exit 0, no run.
out=$("$BIN" --check-board "$SRC/examples/box.toml")
[ $? = 0 ] || fail "--check-board refused the box board"
echo "$out" | grep -q "line 8: row 10, 65 characters" || fail "--check-board's summary: $out"

if [ "$FAILURES" -gt 0 ]; then
  echo "$FAILURES failed" >&2
  exit 1
fi
echo "board runs: all passed"
