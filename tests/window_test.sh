#!/bin/bash
# The window under a virtual X display with SDL's dummy audio: it shows the scene, a key
# ends the intro and the program exits 0 when the exit screen is done, not sooner than the
# exit screen takes in real time; closing the window, SIGINT and SIGTERM end it with 0,
# 130 and 143; a display lost mid-run ends it with 3, its logs complete; the text screen
# is left on the terminal; no display means exit 1; --record
# needs ffmpeg and writes an MP4 of H.264 and AAC.
#
# Nothing here depends on how fast or how busy the machine is: each step waits for what
# it needs (the display, the window, the scene, the program's end), bounded generously.
# How soon a break ends the program is printed, not checked: that is a speed goal.
#
# usage: window_test.sh <path of bbsintro> <source dir>
# Needs Xvfb, xdotool, ImageMagick's import, ffmpeg (ffprobe), a C compiler with Xlib
# headers, python3 and script(1).
set -u

BIN=$1
FAILURES=0

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

for tool in Xvfb xdotool import ffprobe cc python3 script; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is not installed (Debian packages: xvfb xdotool imagemagick ffmpeg gcc libx11-dev python3 bsdutils)" >&2
    exit 1
  fi
done

# A build without the window has nothing to test here.
if env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$BIN" --until 0.01 2>&1 >/dev/null | grep -q "has no window"; then
  echo "SKIP: this bbsintro was built without the window"
  exit 0
fi

WORK=$(mktemp -d)
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# How long a step may wait for what it waits for: far past what a busy machine needs.
PATIENCE_MS=120000

# A window manager asks a window to close with a WM_DELETE_WINDOW message; there is no
# window manager here, so this sends it.
cat > "$WORK/close_window.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 1;
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = (Window)strtoul(argv[1], NULL, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);
  return 0;
}
EOF
cc -o "$WORK/close_window" "$WORK/close_window.c" -lX11 || { echo "FAIL: cannot build the close helper" >&2; exit 1; }

# A display of our own: Xvfb picks a number nobody uses and says which (-displayfd), so
# tests starting at the same moment never share one.
export SDL_AUDIODRIVER=dummy
# In a sanitizer build the desktop libraries' own allocations are only matched by the leak
# check's suppressions (scripts/lsan.supp) when their frames are unwound the slow way.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
unset WAYLAND_DISPLAY
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
GIVE_UP=$(( $(now_ms) + PATIENCE_MS ))
while [ "$(now_ms)" -lt "$GIVE_UP" ] && kill -0 "$XVFB_PID" 2>/dev/null; do
  grep -q '^[0-9][0-9]*$' "$WORK/display" 2>/dev/null && break
  sleep 0.05
done
DISPLAY_NUMBER=$(grep -o '^[0-9][0-9]*$' "$WORK/display" 2>/dev/null)
[ -n "$DISPLAY_NUMBER" ] || { echo "FAIL: Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$DISPLAY_NUMBER"
xdotool getdisplaygeometry >/dev/null 2>&1 || { echo "FAIL: Xvfb does not answer on $DISPLAY" >&2; exit 1; }

# The window of the program started last; waits until it is there (nothing: it never
# came, or the program ended first).
find_window() {  # pid of the program
  local id="" give_up=$(( $(now_ms) + PATIENCE_MS ))
  while [ "$(now_ms)" -lt "$give_up" ] && kill -0 "$1" 2>/dev/null; do
    id=$(xdotool search --name '^bbsintro$' 2>/dev/null | head -1)
    [ -n "$id" ] && break
    sleep 0.02
  done
  echo "$id"
}

# Coloured pixels on the whole X screen: the scene's level bars and scroller are coloured,
# the DOS prompt the program starts from is grey.
coloured_pixels() {
  import -window root -depth 8 "rgb:$WORK/screen.rgb" 2>/dev/null || { echo 0; return; }
  python3 - "$WORK/screen.rgb" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
print(sum(1 for i in range(0, len(data) - 2, 3)
          if max(data[i], data[i + 1], data[i + 2]) - min(data[i], data[i + 1], data[i + 2]) > 48))
EOF
}

# Waits until the screen shows the scene (more than 1000 coloured pixels) and prints the
# last count; the scene showing also means that the program's run is under way.
wait_for_scene() {  # pid of the program
  local coloured=0 give_up=$(( $(now_ms) + PATIENCE_MS ))
  while [ "$(now_ms)" -lt "$give_up" ] && kill -0 "$1" 2>/dev/null; do
    coloured=$(coloured_pixels)
    [ "$coloured" -gt 1000 ] && break
    sleep 0.1
  done
  echo "$coloured"
}

# Waits for the program to end: END_STATUS is its exit status, or "none" if it did not
# end within the patience (it is killed then). Not in a subshell: only this shell can
# wait for its child.
wait_for_end() {  # pid of the program
  local give_up=$(( $(now_ms) + PATIENCE_MS ))
  while [ "$(now_ms)" -lt "$give_up" ] && kill -0 "$1" 2>/dev/null; do sleep 0.01; done
  if kill -0 "$1" 2>/dev/null; then
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    END_STATUS=none
    return
  fi
  END_STATUS=0
  wait "$1" || END_STATUS=$?
}

# How long the end takes after a key, from a headless run of the same program: the
# window must take as long in real time.
"$BIN" --headless --seed 1 --key-at 5 --trace "$WORK/headless.trace" --screen-dump "$WORK/screen.json" >/dev/null 2>&1
EXIT_NS=$(awk '$2 == "EXIT" { print $1 }' "$WORK/headless.trace")
[ -n "$EXIT_NS" ] || { echo "FAIL: the headless run left no EXIT line" >&2; exit 1; }
EXPECTED_MS=$(( (EXIT_NS - 5000000000) / 1000000 ))
echo "headless: the end takes ${EXPECTED_MS} ms after the key"

# --- A whole run: the scene shows, a key ends it, exit 0 after the exit screen, and the
# text screen is left on the terminal (stdout a terminal through script(1)).
START=$(now_ms)
script -qfec "'$BIN' --seed 1" "$WORK/terminal.txt" >/dev/null 2>"$WORK/run.err" </dev/null &
RUN_PID=$!
WID=$(find_window "$RUN_PID")
echo "window after $(( $(now_ms) - START )) ms"
if [ -z "$WID" ]; then
  fail "no window appeared"
  kill -KILL "$RUN_PID" 2>/dev/null
  wait "$RUN_PID" 2>/dev/null
else
  COLOURED=$(wait_for_scene "$RUN_PID")
  echo "coloured pixels on screen during the intro: $COLOURED"
  [ "$COLOURED" -gt 1000 ] || fail "the window shows no scene ($COLOURED coloured pixels)"
  xdotool windowfocus --sync "$WID" 2>/dev/null
  KEY_AT=$(now_ms)
  xdotool key --clearmodifiers space
  wait_for_end "$RUN_PID"
  TOOK=$(( $(now_ms) - KEY_AT ))
  echo "exit status $END_STATUS, ${TOOK} ms after the key"
  [ "$END_STATUS" = 0 ] || fail "a key: exit status $END_STATUS, expected 0"
  # The window plays the exit screen in real time: however fast the machine, it cannot
  # end sooner than the headless run says the exit screen takes (less the pacer's trim
  # by the sound queue). A busy machine may take longer, up to the patience.
  if [ "$END_STATUS" = 0 ] && [ "$TOOK" -lt $((EXPECTED_MS - 1500)) ]; then
    fail "a key: the program ended ${TOOK} ms after it, sooner than the ${EXPECTED_MS} ms the exit screen takes"
  fi
  # Every non-blank row of the final screen is on the terminal, in order.
  python3 - "$WORK/screen.json" "$WORK/terminal.txt" <<'EOF' || fail "the text screen was not left on the terminal"
import json, re, sys
screen = json.load(open(sys.argv[1]))
text = open(sys.argv[2], 'rb').read().decode('utf-8', 'replace')
if '\x1b[' not in text:
    sys.exit('no colours on the terminal')
plain = re.sub(r'\x1b\[[0-9;]*m', '', text).replace('\r', '')
lines = [l.rstrip() for l in plain.split('\n')]
rows = [r.replace('\u0000', ' ').rstrip() for r in screen['text']]
wanted = [r for r in rows if r.strip()]
if not wanted:
    sys.exit('the headless screen dump is blank')
at = 0
for row in wanted:
    while at < len(lines) and lines[at] != row:
        at += 1
    if at == len(lines):
        sys.exit('missing on the terminal: %r' % row)
EOF
fi
if grep -q . "$WORK/run.err"; then echo "stderr of the run:"; cat "$WORK/run.err"; fi

# --- Breaks: each ends the program with its status; without one it would play on until a
# key. Sent once the scene shows, so that the run is under way.
break_run() {
  local name=$1 expected=$2
  "$BIN" --seed 1 >/dev/null 2>"$WORK/$name.err" &
  local pid=$!
  local wid
  wid=$(find_window "$pid")
  if [ -z "$wid" ]; then
    fail "$name: no window"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    cat "$WORK/$name.err" >&2
    return
  fi
  local coloured
  coloured=$(wait_for_scene "$pid")
  [ "$coloured" -gt 1000 ] || fail "$name: the window shows no scene ($coloured coloured pixels)"
  local sent
  sent=$(now_ms)
  case $name in
    close) "$WORK/close_window" "$wid" ;;
    sigint) kill -INT "$pid" ;;
    sigterm) kill -TERM "$pid" ;;
  esac
  wait_for_end "$pid"
  echo "$name: exit status $END_STATUS after $(( $(now_ms) - sent )) ms"
  [ "$END_STATUS" = "$expected" ] || fail "$name: exit status $END_STATUS, expected $expected"
  if [ -n "$(xdotool search --name '^bbsintro$' 2>/dev/null)" ]; then fail "$name: the window is still there"; fi
}
break_run close 0
break_run sigint 130
break_run sigterm 143

# --- A --scale too large for the desktop (1280 x 1024 here): the largest that fits, 4,
# with one warning that says so.
"$BIN" --seed 1 --mute --scale 16 >/dev/null 2>"$WORK/scale.err" &
SCALE_PID=$!
SCALE_WID=$(find_window "$SCALE_PID")
if [ -z "$SCALE_WID" ]; then
  fail "--scale 16: no window"
else
  GEOMETRY=$(xdotool getwindowgeometry "$SCALE_WID" 2>/dev/null | sed -n 's/^ *Geometry: //p')
  echo "--scale 16 on a 1280 x 1024 desktop: a window of $GEOMETRY"
  [ "$GEOMETRY" = "1280x960" ] || fail "--scale 16 on a 1280 x 1024 desktop: a window of $GEOMETRY, expected 1280x960"
fi
kill -TERM "$SCALE_PID" 2>/dev/null
wait_for_end "$SCALE_PID"
grep -q "warning: --scale 16 makes a 5120 x 3840 window, larger than the desktop's 1280 x 1024; the window opens at --scale 4 (1280 x 960)" "$WORK/scale.err" ||
  fail "--scale 16: no warning that it does not fit: $(cat "$WORK/scale.err")"
# --- A lost display: the X connection dropped under the program (xdotool windowkill)
# ends the run as a break, with its own status, one message, and the logs complete.
"$BIN" --seed 1 --vgm "$WORK/lost.vgm" --dro "$WORK/lost.dro" >/dev/null 2>"$WORK/lost.err" &
LOST_PID=$!
LOST_WID=$(find_window "$LOST_PID")
if [ -z "$LOST_WID" ]; then
  fail "lost display: no window"
  kill -KILL "$LOST_PID" 2>/dev/null
  wait "$LOST_PID" 2>/dev/null
else
  COLOURED=$(wait_for_scene "$LOST_PID")
  [ "$COLOURED" -gt 1000 ] || fail "lost display: the window shows no scene ($COLOURED coloured pixels)"
  xdotool windowkill "$LOST_WID"
  wait_for_end "$LOST_PID"
  echo "lost display: exit status $END_STATUS"
  [ "$END_STATUS" = 3 ] || fail "lost display: exit status $END_STATUS, expected 3: $(cat "$WORK/lost.err")"
  [ "$(wc -l <"$WORK/lost.err")" -eq 1 ] && grep -q "display" "$WORK/lost.err" ||
    fail "lost display: expected one line about the display on stderr, got: $(cat "$WORK/lost.err")"
  python3 - "$WORK/lost.vgm" "$WORK/lost.dro" <<'EOF' || fail "lost display: the logs are not complete"
import struct, sys
vgm = open(sys.argv[1], 'rb').read()
dro = open(sys.argv[2], 'rb').read()
if vgm[:4] != b'Vgm ' or struct.unpack_from('<I', vgm, 4)[0] + 4 != len(vgm) or struct.unpack_from('<I', vgm, 0x18)[0] == 0:
    sys.exit('VGM header: %r' % vgm[:0x20])
if b'\x66Gd3 ' not in vgm:
    sys.exit('VGM without its end and tag')
pairs, = struct.unpack_from('<I', dro, 12)
if dro[:8] != b'DBRAWOPL' or pairs == 0 or 26 + dro[25] + 2 * pairs != len(dro):
    sys.exit('DRO header: %r' % dro[:26])
EOF
fi

# --- No display: one line that says so and points to --headless, exit status 1.
# (SDL would fall back to a driver that shows nothing; --until keeps a faulty run short.)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$BIN" --until 2 >/dev/null 2>"$WORK/nodisplay.err"
RC=$?
[ "$RC" -eq 1 ] || fail "no display: exit status $RC, expected 1"
grep -q -- "--headless" "$WORK/nodisplay.err" || fail "no display: the message does not suggest --headless"
[ "$(wc -l <"$WORK/nodisplay.err")" -eq 1 ] || fail "no display: expected one line on stderr, got: $(cat "$WORK/nodisplay.err")"

# --- Recording: ffmpeg missing means exit 2 before anything runs; a headless recording
# is H.264 1440 x 1080 and AAC, the two streams as long as each other.
env PATH=/nonexistent "$BIN" --headless --until 1 --record "$WORK/none.mp4" >/dev/null 2>"$WORK/noffmpeg.err"
RC=$?
[ "$RC" -eq 2 ] || fail "--record without ffmpeg: exit status $RC, expected 2"
grep -q ffmpeg "$WORK/noffmpeg.err" || fail "--record without ffmpeg: the message does not name ffmpeg"
[ ! -e "$WORK/none.mp4" ] || fail "--record without ffmpeg left a file"

"$BIN" --headless --seed 1 --until 3 --record "$WORK/run.mp4" >/dev/null 2>"$WORK/record.err"
RC=$?
[ "$RC" -eq 124 ] || fail "headless --record --until 3: exit status $RC, expected 124: $(cat "$WORK/record.err")"
ffprobe -v error -show_entries stream=codec_name,width,height,duration -of csv=p=0 "$WORK/run.mp4" >"$WORK/probe.txt" 2>&1
echo "recording: $(tr '\n' ' ' <"$WORK/probe.txt")"
grep -q '^h264,1440,1080,' "$WORK/probe.txt" || fail "the recording has no 1440 x 1080 H.264 video"
grep -q '^aac,' "$WORK/probe.txt" || fail "the recording has no AAC sound"
python3 - "$WORK/probe.txt" <<'EOF' || fail "the recording's streams differ in length or are not 3 s long"
import sys
durations = [float(line.strip().split(',')[-1]) for line in open(sys.argv[1]) if line.strip()]
if len(durations) != 2 or abs(durations[0] - durations[1]) > 0.05 or abs(durations[0] - 3.0) > 0.1:
    sys.exit('durations %r' % durations)
EOF
ls "$WORK"/run.mp4.*.part >/dev/null 2>&1 && fail "the recording left its parts behind"

if [ "$FAILURES" -ne 0 ]; then
  echo "$FAILURES check(s) failed" >&2
  exit 1
fi
echo "window test passed"
