#!/usr/bin/env bash
# The layers' include rules (docs/architecture.md), read from the sources. Every quoted
# include is resolved as the compiler does (the including file's folder first, then src/),
# so that "machine.h" written from inside src/pc counts as pc/machine.h. Each rule that
# fails is named, with every file and line that breaks it.
#
# Then a self-test: each rule is broken on purpose in a scratch copy of src/ (one include
# planted in one file) and must refuse exactly that file, and an include the rules allow
# must pass; a rule that cannot fail would pass there.
#
# usage: include_layers.sh <path of bbsintro (unused)> <source dir>
set -euo pipefail
python3 - "$2/src" <<'PY'
import os
import re
import shutil
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
CONDITIONAL = re.compile(r'^\s*#\s*(if|elif)')
SDL = re.compile(r'^(SDL2?/|SDL[_.A-Za-z0-9]*\.h$)')
# What a file or a thread would need: the intro runs as DOS code, with neither.
FILES_AND_THREADS = {
    "cstdio", "stdio.h", "fstream", "iostream", "istream", "ostream", "filesystem", "fcntl.h", "unistd.h",
    "thread", "mutex", "shared_mutex", "condition_variable", "future", "atomic", "semaphore", "latch",
    "barrier", "stop_token", "pthread.h",
}
# What the intro may include of the PC model: the program's face and the bottom-layer types.
INTRO_MAY_INCLUDE = {"pc/dos.h", "pc/registers.h", "pc/far_address.h", "pc/music/music_status.h",
                     "pc/music/hsc_format.h"}
# What the DOS side of the face may include of the PC model: the face, the player and the
# intro's bottom-layer headers (the rest of pc/ is the model's side).
DOS_MAY_INCLUDE = INTRO_MAY_INCLUDE | {"pc/music/hsc_player.h"}
BELOW_PROGRAM = ("intro/effects/", "intro/vga/", "intro/textscreen/", "intro/assets/", "intro/pstring.h")
# The hosts, each with what is its own; the rest of host/ is shared by them (main.cpp is the
# command line that picks a host, and so includes every one).
HOSTS = {
    "the window": lambda p: p.startswith("host/window/"),
    "the web page": lambda p: p.startswith("host/web/"),
    "the headless runner": lambda p: p.startswith("host/run/headless_host."),
}
SHARED = ("host/run/", "host/capture/", "host/realtime/", "host/picture/", "host/text/", "host/keys/", "host/board/")


def host_of(path):
    for name, owns in HOSTS.items():
        if owns(path):
            return name
    return None


def includes(src):
    """(file, line number, <"> or ", the included path as written, resolved under src/)."""
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".c", ".hpp", ".inc")):
                continue
            full = os.path.join(folder, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        written = m.group(2)
                        resolved = written
                        if m.group(1) == '"':
                            beside = os.path.normpath(os.path.join(folder, written))
                            if os.path.exists(beside):
                                resolved = os.path.relpath(beside, src).replace(os.sep, "/")
                            else:
                                resolved = os.path.normpath(written).replace(os.sep, "/")
                        yield rel, number, m.group(1), written, resolved, line.rstrip()
                    elif CONDITIONAL.match(line):
                        yield rel, number, "#", None, None, line.rstrip()


def in_model(p):
    return p.startswith("pc/")


def in_intro(p):
    return p.startswith("intro/")


def in_dos(p):
    return p.startswith("dos/")


def quoted(kind, resolved):
    return kind == '"' and resolved is not None


# Each rule: its name, and a test of one include (file, kind, written, resolved) that is
# true when the include breaks it.
RULES = [
    ("the PC model includes nothing of the intro or of a host",
     lambda f, k, w, r: in_model(f) and quoted(k, r) and r.startswith(("intro/", "host/"))),
    ("the intro and the PC model include no host header and no SDL",
     lambda f, k, w, r: (in_model(f) or in_intro(f)) and k != "#" and
     ((quoted(k, r) and r.startswith("host/")) or SDL.match(w) is not None)),
    ("the intro reaches the PC model only through pc/dos.h and the bottom-layer headers",
     lambda f, k, w, r: in_intro(f) and quoted(k, r) and r.startswith("pc/") and r not in INTRO_MAY_INCLUDE),
    ("the intro includes nothing for files or threads",
     lambda f, k, w, r: in_intro(f) and k == "<" and w in FILES_AND_THREADS),
    ("below the program sequence the intro includes nothing of intro/program/",
     lambda f, k, w, r: f.startswith(BELOW_PROGRAM) and quoted(k, r) and r.startswith("intro/program/")),
    ("of the PC model only machine.cpp and dos.cpp include machine.h",
     lambda f, k, w, r: in_model(f) and r == "pc/machine.h" and f not in ("pc/machine.cpp", "pc/dos.cpp")),
    ("of the PC model only dos.cpp includes dos.h",
     lambda f, k, w, r: in_model(f) and r == "pc/dos.h" and f != "pc/dos.cpp"),
    ("no conditional compilation in the PC model, the intro or the DOS side",
     lambda f, k, w, r: (in_model(f) or in_intro(f) or in_dos(f)) and k == "#"),
    ("the run core and the capture writers include no SDL",
     lambda f, k, w, r: f.startswith(("host/run/", "host/capture/")) and k != "#" and SDL.match(w) is not None),
    ("no host includes another host's folder",
     lambda f, k, w, r: quoted(k, r) and host_of(f) is not None and host_of(r) not in (None, host_of(f))),
    ("what the hosts share includes no host's folder",
     lambda f, k, w, r: f.startswith(SHARED) and host_of(f) is None and quoted(k, r) and host_of(r) is not None),
    ("the DOS side reaches the PC model only through the face, the player and the bottom-layer headers, "
     "and includes no host",
     lambda f, k, w, r: in_dos(f) and quoted(k, r) and
     ((r.startswith("pc/") and r not in DOS_MAY_INCLUDE) or r.startswith("host/"))),
    ("the PC model and the intro include nothing of the DOS side; the hosts only its data block's layout",
     lambda f, k, w, r: quoted(k, r) and r.startswith("dos/") and
     (in_model(f) or in_intro(f) or (f.startswith("host/") and r != "dos/com_block.h"))),
]


def broken(src):
    """{rule name: ["file:line: text", ...]} for every rule that some include breaks."""
    found = {}
    for f, number, kind, written, resolved, text in includes(src):
        for name, breaks in RULES:
            if breaks(f, kind, written, resolved):
                found.setdefault(name, []).append(f"src/{f}:{number}: {text.strip()}")
    return found


def first(src, folder, suffix):
    names = sorted(n for n in os.listdir(os.path.join(src, folder)) if n.endswith(suffix))
    if not names:
        sys.exit(f"FAIL self-test: no {suffix} file in src/{folder} to plant an include in")
    return f"{folder}/{names[0]}"


src = sys.argv[1]
status = 0
found = broken(src)
for name, where in found.items():
    print(f"FAIL {name}:")
    for line in where:
        print(f"  {line}")
    status = 1
if status == 0:
    print(f"include layers: all {len(RULES)} rules hold")

# The self-test. Each case: the file to plant in, the include planted, the rule it must
# break, or the rules (None: an include the rules allow, which must break none).
model_part = first(src, "pc/vga", ".h")
cases = [
    (first(src, "pc/opl2", ".cpp"), '#include "intro/program/sequence.h"', RULES[0][0]),
    ("pc/trace.cpp", '#include "host/run/run_core.h"', (RULES[0][0], RULES[1][0])),
    (first(src, "intro/effects", ".cpp"), "#include <SDL2/SDL.h>", RULES[1][0]),
    (first(src, "pc/timer", ".h"), '#include "SDL.h"', RULES[1][0]),
    (first(src, "intro/vga", ".cpp"), '#include "pc/machine.h"', RULES[2][0]),
    (first(src, "intro/program", ".cpp"), f'#include "{model_part}"', RULES[2][0]),
    (first(src, "intro/textscreen", ".cpp"), "#include <thread>", RULES[3][0]),
    (first(src, "intro/assets", ".h"), "#include <cstdio>", RULES[3][0]),
    (first(src, "intro/textscreen", ".h"), '#include "intro/program/sequence.h"', RULES[4][0]),
    ("pc/trace.cpp", '#include "machine.h"', RULES[5][0]),  # beside it: pc/machine.h
    (first(src, "pc/keyboard", ".cpp"), '#include "../machine.h"', RULES[5][0]),
    ("pc/machine.cpp", '#include "pc/dos.h"', RULES[6][0]),
    (first(src, "intro/assets", ".cpp"), "#ifdef __EMSCRIPTEN__\n#endif", RULES[7][0]),
    (first(src, "pc/console", ".h"), "#if 0\n#endif", RULES[7][0]),
    (first(src, "host/capture", ".cpp"), "#include <SDL.h>", RULES[8][0]),
    ("host/run/run_core.cpp", "#include <SDL2/SDL_audio.h>", RULES[8][0]),
    (first(src, "host/web", ".cpp"), f'#include "{first(src, "host/window", ".h")}"', RULES[9][0]),
    (first(src, "host/window", ".cpp"), '#include "host/run/headless_host.h"', RULES[9][0]),
    ("host/run/headless_host.cpp", f'#include "{first(src, "host/web", ".h")}"', RULES[9][0]),
    (first(src, "host/realtime", ".cpp"), f'#include "{first(src, "host/window", ".h")}"', RULES[10][0]),
    (first(src, "dos", ".cpp"), '#include "pc/machine.h"', RULES[11][0]),
    (first(src, "dos", ".cpp"), '#include "host/run/options.h"', RULES[11][0]),
    (first(src, "dos", ".h"), "#ifdef __MSDOS__\n#endif", RULES[7][0]),
    (first(src, "intro/vga", ".cpp"), '#include "dos/dos_side.h"', RULES[12][0]),
    (first(src, "pc/music", ".cpp"), '#include "dos/com_block.h"', RULES[12][0]),
    ("host/run/com_file.cpp", '#include "dos/start.h"', RULES[12][0]),
    # Allowed: the DOS side's player, the block's layout in the native program.
    (first(src, "dos", ".cpp"), '#include "pc/music/hsc_player.h"', None),
    ("host/run/options.cpp", '#include "dos/com_block.h"', None),
    # Allowed: the intro's bottom-layer types, a host's shared pieces, the machine in dos.cpp.
    (first(src, "intro/effects", ".cpp"), '#include "pc/registers.h"', None),
    (first(src, "intro/vga", ".h"), '#include "pc/music/hsc_format.h"', None),
    (first(src, "host/window", ".cpp"), '#include "host/realtime/frame_pacing.h"', None),
    ("pc/dos.cpp", '#include "pc/machine.h"', None),
]
def wanted(rule):
    return set() if rule is None else {rule} if isinstance(rule, str) else set(rule)


tree_status = status
status = 0
checked = set().union(*(wanted(rule) for _, _, rule in cases))
for name, _ in RULES:
    if name not in checked:
        print(f"FAIL self-test: no planted include breaks the rule '{name}'")
        status = 1
with tempfile.TemporaryDirectory() as scratch:
    copy = os.path.join(scratch, "src")
    shutil.copytree(src, copy)
    for target, planted, rule in cases:
        path = os.path.join(copy, target)
        with open(path, encoding="utf-8") as f:
            original = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(planted + "\n" + original)
        now = broken(copy)
        with open(path, "w", encoding="utf-8") as f:
            f.write(original)
        new = {name: [w for w in where if w.startswith(f"src/{target}:1: ")] for name, where in now.items()}
        new = {name: where for name, where in new.items() if where}
        shown = planted.replace("\n", " ")
        if set(new) != wanted(rule):
            print(f"FAIL self-test: '{shown}' in src/{target} must break "
                  f"{' and '.join(sorted(wanted(rule))) or 'no rule'}; it broke: {', '.join(new) or 'nothing'}")
            status = 1
if status == 0:
    print(f"include layers self-test: each rule refuses the include planted against it ({len(cases)} cases)")
sys.exit(status | tree_status)
PY
