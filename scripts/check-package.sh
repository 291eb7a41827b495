#!/usr/bin/env bash
# Builds the .deb from a configured and built build folder, unpacks it into a scratch
# root and checks it as installed: the programs run from there, and the menu entry,
# the AppStream metadata, the man pages and the package itself pass their validators.
#
# usage: scripts/check-package.sh [build folder]   (default: build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out.log" 2>&1 || { cat "$out.log"; exit 1; }
debs=("$out"/bbsintro_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack made no .deb"; cat "$out.log"; exit 1; }
deb=${debs[0]}
echo "package: $deb"
# The programs are built with Debian's hardening flags (cmake/DebianBuildFlags.cmake).
flags=$(sed -n 's/^BBSINTRO_DEBIAN_FLAGS:INTERNAL=//p' "$build/CMakeCache.txt")
echo "build flags (dpkg-buildflags): ${flags:-none}"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
status=0
fail() { echo "FAIL: $*"; status=1; }
[ -n "$flags" ] || fail "$build was configured without dpkg-buildflags (BBSINTRO_DPKG_BUILDFLAGS)"

fields=$(dpkg-deb -f "$deb" Version Depends Recommends)
version=$(dpkg-deb -f "$deb" Version)
for dep in libsdl2-2.0-0 zlib1g; do
  grep -q "^Depends:.*\b$dep\b" <<< "$fields" || fail "Depends lacks $dep: $fields"
done
grep -q "^Recommends:.*\bffmpeg\b" <<< "$fields" || fail "Recommends lacks ffmpeg: $fields"

for f in usr/games/bbsintro usr/games/opl2-render usr/share/man/man6/bbsintro.6.gz \
         usr/share/man/man1/opl2-render.1.gz usr/share/applications/bbsintro.desktop \
         usr/share/doc/bbsintro/README.md usr/share/doc/bbsintro/LICENSE \
         usr/share/doc/bbsintro/copyright usr/share/doc/bbsintro/changelog.gz \
         usr/share/bbsintro/BBSINTRO.COM; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
# Every picture and page the installed README shows or links to is installed beside it.
doc="$root/usr/share/doc/bbsintro"
while read -r target; do
  [ -f "$doc/$target" ] || fail "the installed README refers to $target, which the package lacks"
done < <(grep -oE '(src="|\]\()[^")#]+' "$doc/README.md" | sed -E 's/^(src="|\]\()//' | grep -v ':' | sort -u)
# The DOS program the package carries is the one the program writes.
"$root/usr/games/bbsintro" --write-com "$root/written.com" && cmp -s "$root/written.com" "$root/usr/share/bbsintro/BBSINTRO.COM" ||
  fail "bbsintro --write-com does not write the packaged BBSINTRO.COM"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/bbsintro.png" ] || fail "no ${size}x${size} icon"
done

# A new version needs its entry in the changelog and in the metadata's releases.
zcat "$root/usr/share/doc/bbsintro/changelog.gz" | head -1 | grep -q "^bbsintro ($version) " ||
  fail "the changelog's latest entry is not $version"
grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml ||
  fail "the metainfo has no release $version"

# The installed programs, run from the scratch root.
shown=$("$root/usr/games/bbsintro" --version) || fail "bbsintro --version failed"
[[ "$shown" == "bbsintro $version"* ]] || fail "bbsintro --version shows '$shown', the package is $version"
run="$root/run"
mkdir -p "$run"
rc=0
"$root/usr/games/bbsintro" --headless --seed 7 --key-at 1 --screen-dump "$run/screen.json" --wav "$run/sound.wav" \
  > "$run/stdout" 2> "$run/stderr" || rc=$?
if [ "$rc" -ne 0 ]; then
  fail "the installed bbsintro's headless run exited $rc"; cat "$run/stderr"
elif ! grep -q '"text": \["' "$run/screen.json" || [ ! -s "$run/sound.wav" ]; then
  fail "the installed bbsintro's headless run wrote no screen dump or sound"
elif [ -x ../shared/tools/check-formats ] && ! ../shared/tools/check-formats --screen-dump "$run/screen.json" > "$run/formats"; then
  fail "the installed bbsintro's screen dump: $(cat "$run/formats")"
fi
"$root/usr/games/opl2-render" --help > /dev/null || fail "opl2-render --help failed"

# Validators: each must pass and say nothing worse than notes.
# It reports warnings with status 0: any output at all fails.
rc=0
report=$(desktop-file-validate "$root/usr/share/applications/bbsintro.desktop" 2>&1) || rc=$?
[ "$rc" -eq 0 ] && [ -z "$report" ] || fail "desktop-file-validate: $report"
for metainfo in "$root"/usr/share/metainfo/*.metainfo.xml; do
  report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
done
# The whole tree: the metadata's launchable is the installed menu entry, its icon is there.
report=$(appstreamcli validate-tree --no-net --pedantic "$root" 2>&1) || fail "appstreamcli validate-tree: $report"
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null) ||
    fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l ${page#"$root"}: $warnings"
done
# lintian complains about running as root, which CI does; its findings go to stdout.
# Errors and warnings fail, and so does any hardening tag, although lintian only notes
# those; other notes are shown.
rc=0
report=$(lintian --fail-on error,warning --display-info "$deb" 2> /dev/null) || rc=$?
if [ "$rc" -ne 0 ] || grep -q '^[EW]:' <<< "$report"; then
  fail "lintian: $report"
elif grep -q ' hardening-' <<< "$report"; then
  fail "lintian, built without hardening: $report"
elif [ -n "$report" ]; then
  echo "lintian notes: $report"
fi

[ "$status" -eq 0 ] && echo "ok: the package installs, runs and passes desktop-file-validate, appstreamcli, man and lintian"
exit $status
