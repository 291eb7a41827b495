#!/usr/bin/env bash
# Renders the menu icons from a frame of the intro itself: the music level bars of a
# fixed headless run, cut square, scaled by whole pixels upwards and box-filtered
# downwards. Its output is committed in packaging/icons, so building needs no
# ImageMagick; run it again after a change to the look of the bars.
#
# usage: scripts/make-icons.sh [path of bbsintro]   (default: build/dev/bbsintro)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=${1:-build/dev/bbsintro}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Frame 300 (5 s in) shows the bars high; the cut holds them and a few stars.
rc=0
"$exe" --headless --seed 7 --until 5 --frames "$work/frames" || rc=$?
[ "$rc" -eq 124 ] || { echo "make-icons: the run ended with status $rc, not 124 (--until)" >&2; exit 1; }
frame="$work/frames/frame_000300.png"
out=packaging/icons
mkdir -p "$out"
png=(-strip -define png:exclude-chunks=date,time)
magick=/usr/bin/convert
for size in 16 22 24 32 48 64 128 256; do
  if [ "$size" -ge 64 ]; then
    "$magick" "$frame" -crop 64x64+124+112 +repage -scale "${size}x${size}" "${png[@]}" "PNG24:$out/bbsintro-$size.png"
  else
    "$magick" "$frame" -crop 64x64+124+112 +repage -filter Box -resize "${size}x${size}" "${png[@]}" "PNG24:$out/bbsintro-$size.png"
  fi
done
echo "Icons written to $out"
