#!/usr/bin/env python3
"""BBSINTRO.COM in Debian's dosbox, held against the model (bbsintro --headless) for the
same seed and the same key time: the FM chip's register stream and its times, the
screenshots of the starfield, the exit screen (25 and 50 rows), the exit code (also with
"/#"), a break during the starfield, and the sine tables on the DOS side's FPU.

usage: dosbox_check.py --bbsintro BBSINTRO --dos DOS_DIR --sine-tables NATIVE_TOOL
                       --scratch DIR [--seed N] [--shots N]

Starts an X server of its own (Xvfb). Every wait is for an event and bounded generously."""
import argparse
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compare  # noqa: E402
import formats  # noqa: E402
from dosbox_run import DosboxError, DosboxRun, wait_for  # noqa: E402

# The longest a run may take in dosbox: the intro to its key, the exit screen's typing and
# pause, at a fixed 40,000 cycles on a slow or busy machine.
RUN_BOUND_S = 900

failures = []


def check(condition, message):
    print(f"  {'ok' if condition else 'FAILED'}: {message}", flush=True)
    if not condition:
        failures.append(message)
    return condition


def errorlevel_lines(marker):
    """Batch lines that write the exit code, exactly, to `marker`: IF ERRORLEVEL n is true
    for a code of n or more, so the highest first; each branch jumps to its own ECHO (an IF
    with a redirection would create the file whatever the condition)."""
    lines = [f"IF ERRORLEVEL {n} GOTO code{n}" for n in range(255, 0, -1)]
    lines += [f"ECHO 0 > {marker}", "GOTO coded"]
    for n in range(1, 256):
        lines += [f":code{n}", f"ECHO {n} > {marker}", "GOTO coded"]
    return lines + [":coded"]


class Model:
    """The model's runs: bbsintro --headless with the seed and a key or break time."""

    def __init__(self, bbsintro, folder, seed, extra=()):
        self.bbsintro, self.folder, self.seed, self.extra = bbsintro, folder, seed, list(extra)
        self.runs = 0

    def run(self, name, event=None, at_ms=None, frames=False, start_mode=None, program_args=()):
        out = os.path.join(self.folder, name)
        os.makedirs(out, exist_ok=True)
        args = [self.bbsintro, "--headless", "--quiet", "--seed", str(self.seed), "--dro",
                os.path.join(out, "model.dro"), "--screen-dump", os.path.join(out, "screen.json")]
        if event is not None:
            args += [f"--{event}", f"{at_ms / 1000:.3f}"]
        else:
            args += ["--until", "120"]
        if frames:
            args += ["--frames", os.path.join(out, "frames")]
        if start_mode:
            args += ["--start-mode", start_mode]
        args += self.extra + list(program_args)
        done = subprocess.run(args, capture_output=True, text=True, timeout=600)
        self.runs += 1
        with open(os.path.join(out, "model.dro"), "rb") as f:
            writes = formats.read_dro(f.read())
        with open(os.path.join(out, "screen.json")) as f:
            screen = json.load(f)
        return {"status": done.returncode, "writes": writes, "screen": screen, "folder": out,
                "stderr": done.stderr}


def first_difference(a, b):
    """Index of the first write (register, value) where two streams part, or None."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x[1:] != y[1:]:
            return i
    return None if len(a) == len(b) else min(len(a), len(b))


def fit_event_time(model, event, dosbox, free_stream, t0, **options):
    """The model's time for the key (or break) that makes its stream part from the free
    run's where dosbox's does: dosbox's own parting time, less the model's delay from the
    event to its first effect on the chip, refined on the model until they part at the
    same write and tick."""
    part = first_difference(dosbox, free_stream)
    if part is None:
        return None, None
    target = dosbox[part][0]
    # The model's delay from event to effect, from a probe at the same time.
    at = t0 + target
    run = None
    for _ in range(8):
        run = model.run(f"{event}_fit_{model.runs}", event, at, **options)
        stream, _ = formats.model_stream_as_captured(run["writes"])
        model_part = first_difference(stream, free_stream)
        if model_part is None:
            at -= 200
            continue
        delta = target - stream[model_part][0]
        if model_part == part and abs(delta) <= 2:
            return at, run
        at += delta if delta != 0 else (-1 if model_part > part else 1)
    return at, run


def make_com(bbsintro, dos_dir, folder, seed, board=None, name="BBSINTRO.COM"):
    """BBSINTRO.COM with a fixed seed: bbsintro --write-com where the native program offers
    it, else the built image with its data block set. With `board`, that board's program."""
    path = os.path.join(folder, name)
    help_text = subprocess.run([bbsintro, "--help"], capture_output=True, text=True).stdout
    if board is not None:
        subprocess.run([bbsintro, "--write-com", path, "--seed", str(seed), "--board", board], check=True, timeout=60)
    elif "--write-com" in help_text:
        subprocess.run([bbsintro, "--write-com", path, "--seed", str(seed)], check=True, timeout=60)
    else:
        with open(os.path.join(dos_dir, "BBSINTRO.COM"), "rb") as f:
            image = formats.set_fixed_seed(f.read(), seed)
        with open(path, "wb") as f:
            f.write(image)
    return path


def dosbox_session(folder, programs, batch, drive_events, attempts=3):
    """Runs dosbox over `batch`, `drive_events(run)` sending its keys; a run that failed in
    the emulator's handling (a window or a key never taken) is tried again."""
    last = None
    for attempt in range(attempts):
        run = DosboxRun(os.path.join(folder, f"try{attempt}"), programs, batch)
        try:
            run.start()
            result = drive_events(run)
            run.wait_end(RUN_BOUND_S)
            return run, result
        except DosboxError as e:
            print(f"  dosbox: {e}; {'again' if attempt + 1 < attempts else 'giving up'}", flush=True)
            print("  " + run.describe().replace("\n", "\n  "), flush=True)
            last = e
        finally:
            run.stop()
    raise last


def shots_in_starfield(run, count):
    """Screenshots until `count` show mode 13h (640 x 400): the starfield is running. The
    first is asked for once dosbox's window has the starfield's size: a screenshot chord
    typed while dosbox makes its window anew for the new mode may reach the PC as a key.
    Text shots are passed over; bounded by the run's end."""
    shots = []
    end = time.monotonic() + RUN_BOUND_S
    wait_for(lambda: run.window_size() == (640, 400), RUN_BOUND_S, 0.05, "the starfield's window")
    while len(shots) < count:
        if time.monotonic() > end or run.process.poll() is not None:
            raise DosboxError("the starfield never came")
        path = run.screenshot()
        with open(path, "rb") as f:
            picture = formats.read_png(f.read())
        if (picture.width, picture.height) == (640, 400):
            shots.append(path)
    return shots


def start_intro(run):
    """Waits until the window takes keys (a screenshot comes back), arms the FM capture and
    lets the batch go on past WAITKEY."""
    run.screenshot()
    run.arm_opl_capture()
    run.key("Return")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bbsintro", required=True)
    parser.add_argument("--dos", required=True, help="the folder holding BBSINTRO.COM and the tools")
    parser.add_argument("--sine-tables", required=True)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--seed", type=int, default=19_0419)
    parser.add_argument("--shots", type=int, default=12)
    parser.add_argument("--cases", default="key,text50,credit,break,ctrlc,board", help="which runs, comma-separated")
    parser.add_argument("--board", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                        "examples", "box.toml"),
                        help="the board file of the case 'board': its own .COM against the model with it")
    parser.add_argument("--break-tick", type=int, default=120,
                        help="timer ticks from the program's start to the break (in the starfield)")
    args = parser.parse_args()

    server = own_display()
    try:
        return checks(args)
    finally:
        server.terminate()
        server.wait()


def own_display():
    """An X server of our own: Xvfb picks a display number nobody uses and says which
    (-displayfd), so checks started at the same moment never share one. Its keys never
    repeat (an autorepeat delay of ten minutes): on a busy machine a key's release can come
    late, and a repeat would be a second key in the PC's buffer that ends the intro early.
    It never resets (-noreset): a server resets when its last client leaves, and a dosbox
    connecting while the window search's xdotool has just left would find no display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                               "-noreset", "-ardelay", "600000"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as said:
        number = said.readline().strip()  # once the server is ready; nothing if it ended
    if not number.isdigit():
        server.wait()
        raise DosboxError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    return server


def checks(args):
    started = time.monotonic()
    scratch = os.path.abspath(args.scratch)
    os.makedirs(scratch, exist_ok=True)
    com = make_com(args.bbsintro, args.dos, scratch, args.seed)
    tools = [os.path.join(args.dos, n) for n in ("WAITKEY.COM", "SCRDUMP.COM", "VECTORS.COM", "MODE50.COM",
                                                   "SINETAB.COM", "BREAKAT.COM")]
    programs = [com] + tools
    model = Model(args.bbsintro, os.path.join(scratch, "model"), args.seed)
    cases = set(args.cases.split(","))
    free = model.run("free")
    free_stream, t0 = formats.model_stream_as_captured(free["writes"])
    figures = {}

    # ---- A key during the starfield: stream, times, pictures, exit screen, exit code ----
    if "key" in cases:
        key_case(args, scratch, programs, model, free_stream, t0, figures)
    for name, prelude, start_mode, tail in (("text50", ["MODE50"], "text50", ""), ("credit", [], None, " /#")):
        if name in cases:
            other_case(name, prelude, start_mode, tail, scratch, programs, model, figures)
    for name in ("break", "ctrlc"):
        if name in cases:
            break_case(name, args, scratch, programs, model, free_stream, t0, figures)
    if "board" in cases:
        board_com = make_com(args.bbsintro, args.dos, scratch, args.seed, args.board, "BOARD.COM")
        board_model = Model(args.bbsintro, os.path.join(scratch, "model"), args.seed, ["--board", args.board])
        other_case("board", [], None, "", scratch, [board_com] + tools, board_model, figures, "BOARD")
    figures["seconds"] = round(time.monotonic() - started)
    print("figures: " + json.dumps(figures), flush=True)
    for f in failures:
        print(f"FAILED: {f}")
    return 1 if failures else 0


def key_case(args, scratch, programs, model, free_stream, t0, figures):
    """A key during the starfield: the register stream and its times, the pictures, the
    exit screen, the exit code, the vectors, the sine tables."""
    print("dosbox: a key during the starfield (25 rows)", flush=True)
    batch = ["VECTORS BEFORE.VEC", "WAITKEY", "BBSINTRO"] + errorlevel_lines("CODE.TXT") + [
        "SCRDUMP SCREEN.BIN", "VECTORS AFTER.VEC", "SINETAB SINETAB.BIN"]

    def key_events(run):
        start_intro(run)
        shots = shots_in_starfield(run, args.shots)
        run.key("space")
        return shots

    run, shots = dosbox_session(os.path.join(scratch, "key"), programs, batch, key_events)
    check(run.file("CODE.TXT") == b"0\r\n", f"exit code 0 (batch saw {run.file('CODE.TXT')!r})")
    check(run.file("BEFORE.VEC") is not None and run.file("BEFORE.VEC") == run.file("AFTER.VEC"),
          "interrupt vectors 1Bh, 1Ch, 23h after the run as before it")
    dros = run.dro_files()
    if check(len(dros) == 1, f"one FM capture ({len(dros)})"):
        with open(dros[0], "rb") as f:
            dosbox = formats.dosbox_stream(formats.read_dro(f.read()))
        at, keyed = fit_event_time(model, "key-at", dosbox, free_stream, t0)
        if check(keyed is not None, "dosbox's stream parts from the unkeyed model's (the key took)"):
            print(f"  model key at {at} ms (first note at {t0} ms)")
            keyed = model.run("key", "key-at", at, frames=True)
            expected, _ = formats.model_stream_as_captured(keyed["writes"])
            figures.update(compare.streams(dosbox, expected, check, pause_cut=True))
            figures.update(compare.pictures(shots, os.path.join(keyed["folder"], "frames"), check))
            sine = run.file("SINETAB.BIN")
            figures.update(compare.sine_tables(sine, args.sine_tables, scratch, check))
            screen = run.file("SCREEN.BIN")
            if check(screen is not None, "SCRDUMP wrote the exit screen"):
                figures["cells 25 rows"] = compare.screens(formats.read_screen(screen), keyed["screen"], check)


def other_case(name, prelude, start_mode, tail, scratch, programs, model, figures, program="BBSINTRO"):
    """50 rows at the start, "/#" as the last argument, or a board's own program: the exit
    screen and code."""
    print(f"dosbox: {name}", flush=True)
    batch = prelude + ["WAITKEY", program + tail] + errorlevel_lines("CODE.TXT") + ["SCRDUMP SCREEN.BIN"]

    def events(run):
        start_intro(run)
        shots_in_starfield(run, 1)
        run.key("space")

    run, _ = dosbox_session(os.path.join(scratch, name), programs, batch, events)
    check(run.file("CODE.TXT") == b"0\r\n", f"{name}: exit code 0 (batch saw {run.file('CODE.TXT')!r})")
    dros = run.dro_files()
    if not check(len(dros) == 1, f"{name}: one FM capture"):
        return
    with open(dros[0], "rb") as f:
        dosbox = formats.dosbox_stream(formats.read_dro(f.read()))
    expected_free = model.run(f"{name}_free", start_mode=start_mode, program_args=tail.split())
    stream_free, t0_case = formats.model_stream_as_captured(expected_free["writes"])
    at, _ = fit_event_time(model, "key-at", dosbox, stream_free, t0_case, start_mode=start_mode,
                           program_args=tail.split())
    if at is None:
        check(False, f"{name}: dosbox's stream parts from the unkeyed model's")
        return
    keyed = model.run(name, "key-at", at, start_mode=start_mode, program_args=tail.split())
    screen = run.file("SCREEN.BIN")
    if check(screen is not None, f"{name}: SCRDUMP wrote the exit screen"):
        figures[f"cells {name}"] = compare.screens(formats.read_screen(screen), keyed["screen"], check, name)


def break_case(label, args, scratch, programs, model, free_stream, t0, figures):
    """A break during the starfield, Ctrl+Break ("break") or Ctrl+C typed at the window
    ("ctrlc"): the program ends at the exit screen's first text, the music stopped, the
    tick vector put back."""
    print(f"dosbox: {'Ctrl+Break' if label == 'break' else 'Ctrl+C'} during the starfield", flush=True)
    if label == "break":
        # Ctrl+Break sent to dosbox's window never arrives (nor Ctrl+Pause), so BREAKAT.COM
        # does what the BIOS does on it, at a set tick after the program starts.
        prelude, events = [f"BREAKAT {args.break_tick}"], start_intro
    else:
        def events(run):
            start_intro(run)
            shots_in_starfield(run, 1)
            run.key("ctrl+c")
        prelude = []
    batch = ["VECTORS BEFORE.VEC", "WAITKEY"] + prelude + ["BBSINTRO"] + errorlevel_lines(
        "CODE.TXT") + ["SCRDUMP SCREEN.BIN", "VECTORS AFTER.VEC"]
    run, _ = dosbox_session(os.path.join(scratch, label), programs, batch, events)
    before, after = run.file("BEFORE.VEC"), run.file("AFTER.VEC")
    check(before is not None and before == after,
          f"{label}: the tick vector (and 1Bh, 23h) after as before ({before!r} / {after!r})")
    print(f"  {label}: exit code {run.file('CODE.TXT')!r}")
    dros = run.dro_files()
    broken = None
    if check(len(dros) == 1, f"{label}: one FM capture"):
        with open(dros[0], "rb") as f:
            dosbox = formats.dosbox_stream(formats.read_dro(f.read()))
        # The model's Ctrl+Break (a Ctrl+C typed is noted as one at the key test, the same way).
        at, broken = fit_event_time(model, "ctrl-break-at", dosbox, free_stream, t0)
        if check(broken is not None, f"{label}: dosbox's stream parts from the unbroken model's"):
            broken = model.run(label, "ctrl-break-at", at)
            check(broken["status"] == 0, f"{label}: the model ends with exit status 0 ({broken['status']})")
            expected, _ = formats.model_stream_as_captured(broken["writes"])
            figures.update({f"{label} {k}": v for k, v in compare.streams(dosbox, expected, check, label).items()})
    screen = run.file("SCREEN.BIN")
    if check(screen is not None, f"{label}: SCRDUMP wrote the screen"):
        dos_screen = formats.read_screen(screen)
        figures[f"cells {label}"] = compare.first_text_screen(dos_screen, 3, check, label)
        if broken is not None:
            compare.screens(dos_screen, broken["screen"], check, label)


if __name__ == "__main__":
    sys.exit(main())
