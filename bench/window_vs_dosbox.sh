#!/usr/bin/env bash
# The CPU share of the intro played in real time: our window (SDL under a virtual X display,
# SDL's dummy audio) against DOSBox playing BBSINTRO.COM, each with a key 20 s after the
# intro starts, to the program's end; the median of three runs each, from GNU time's user
# and system seconds over the elapsed seconds of the whole process.
#
# usage: bench/window_vs_dosbox.sh <path of bbsintro> [runs]
# Needs Xvfb, xdotool, dosbox and GNU time (/usr/bin/time).
set -euo pipefail
exe=$(realpath "$1")
runs=${2:-3}
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do grep -q '^[0-9]' "$work/display" 2>/dev/null && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"
export SDL_AUDIODRIVER=dummy

share() {  # GNU time's output file: user system elapsed
  awk '{ printf "%.2f\n", 100 * ($1 + $2) / $3 }' "$1"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

window_run() {
  /usr/bin/time -f '%U %S %e' -o "$work/time" "$exe" --seed 7 --key-at 20 --quiet --mute >/dev/null 2>&1
  share "$work/time"
}

# DOSBox: the machine the model is (VGA only, an OPL2, no other sound), at a fixed speed.
mkdir -p "$work/c" "$work/capture"
"$exe" --write-com "$work/c/BBSINTRO.COM" --seed 7
printf 'BBSINTRO\r\nEXIT\r\n' > "$work/c/RUN.BAT"
cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=vgaonly
captures=$work/capture
[cpu]
core=normal
cycles=fixed 40000
[sblaster]
sbtype=none
oplmode=opl2
[speaker]
pcspeaker=false
CONF
dosbox_run() {
  /usr/bin/time -f '%U %S %e' -o "$work/time" dosbox -conf "$work/dosbox.conf" -c "mount c $work/c" -c "c:" -c "RUN.BAT" \
    >/dev/null 2>&1 &
  local pid=$! wid=""
  for _ in $(seq 1200); do
    wid=$(xdotool search --name DOSBox 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.05
  done
  # The intro starts about a second after the window; the key at 21 s counts from the window.
  sleep 21
  xdotool key --window "$wid" space 2>/dev/null
  wait "$pid" || true
  share "$work/time"
}

echo "window, % of one core:  $(for _ in $(seq "$runs"); do window_run; done | tee "$work/w" | tr '\n' ' ')(median $(median < "$work/w"))"
echo "DOSBox, % of one core:  $(for _ in $(seq "$runs"); do dosbox_run; done | tee "$work/d" | tr '\n' ' ')(median $(median < "$work/d"))"
