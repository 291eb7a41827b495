#!/usr/bin/env python3
"""Reads the trace (and optionally the frames and screen dump) of a headless run and
prints a summary of what the program did, one line per phase, checking each phase's
rules on the way. A rule that does not hold is printed as a line starting with 'FAIL'.

usage: trace_summary.py TRACE [--frames DIR] [--screen-dump FILE] [--palette SOURCE]"""
import argparse, json, os, re, struct, sys, zlib

MODE13_PERIOD = 800 * 449 / 25.175e6 * 1e9
TEXT_PERIOD = 900 * 449 / 28.322e6 * 1e9
TICK_PERIOD = 65536 / 1193182 * 1e9

out = []
def say(line): out.append(line)
def fail(line): out.append("FAIL " + line)

def read_trace(path):
    events = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            t, kind, args = int(parts[0]), parts[1], parts[2:]
            # Folded identical reads: one event each, except the polled status register.
            if kind == "IN" and len(args) == 3 and args[0] != "3da":
                events.extend([(t, kind, args[:2])] * int(args[2][1:]))
                continue
            events.append((t, kind, args))
    return events

def is_background(e):
    """Lines that interrupt code may put anywhere: ticks, frames, keys, the chip."""
    kind, args = e[1], e[2]
    if kind in ("TICK", "FRAME", "KEY", "BREAK"):
        return True
    if kind == "OUT" and args[0] in ("388", "389"):
        return True
    if kind == "KIT" and args[0] == "status":
        return False
    return False

class Cursor:
    def __init__(self, events):
        self.ev = [e for e in events if not is_background(e)]
        self.all = events
        self.i = 0
    def peek(self):
        return self.ev[self.i] if self.i < len(self.ev) else (0, "END", [])
    def take(self):
        e = self.peek(); self.i += 1; return e

def expect_retrace_wait(c):
    """A wait ends with an IN 3da whose bit 3 is set after one with bit 3 clear."""
    seen_clear = False
    start = c.i
    while True:
        e = c.peek()
        if e[1] != "IN" or e[2][0] != "3da":
            return None
        c.take()
        v = int(e[2][1], 16)
        if v & 8 and seen_clear:
            return e[0]
        if not v & 8:
            seen_clear = True

def at_retrace(frames, t):
    """True when t falls within a few port accesses after a retrace start."""
    starts = sorted(frames)
    import bisect
    i = bisect.bisect_right(starts, t) - 1
    return i >= 0 and t - starts[i] <= 2000

def frame_before(frames, t):
    import bisect
    starts = sorted(frames)
    return frames[starts[bisect.bisect_right(starts, t) - 1]][0]

def fade(c, frames, name):
    dac_after = {}
    for p in range(64):
        t = expect_retrace_wait(c)
        if t is None:
            fail("%s pass %d: no retrace wait" % (name, p + 1)); return None
        if not at_retrace(frames, t):
            fail("%s pass %d: the wait did not end at a retrace start" % (name, p + 1))
        for j in range(256):
            seq = [c.take() for _ in range(8)]
            kinds = [(e[1], e[2][0]) for e in seq]
            want = [("OUT", "3c7"), ("IN", "3c9"), ("IN", "3c9"), ("IN", "3c9"),
                    ("OUT", "3c8"), ("OUT", "3c9"), ("OUT", "3c9"), ("OUT", "3c9")]
            if kinds != want or int(seq[0][2][1], 16) != j or int(seq[4][2][1], 16) != j:
                fail("%s pass %d entry %d: access order %s" % (name, p + 1, j, kinds)); return None
            got = [int(seq[k][2][1], 16) for k in (1, 2, 3)]
            put = [int(seq[k][2][1], 16) for k in (5, 6, 7)]
            if put != [max(v - 1, 0) for v in got]:
                fail("%s pass %d entry %d: %s written as %s" % (name, p + 1, j, got, put)); return None
            dac_after[j] = put
    if any(v != [0, 0, 0] for v in dac_after.values()):
        fail("%s: not all black after the 64th pass" % name)
    say("%s: 64 passes over entries 0..255, each right after its own retrace, every nonzero component one lower a pass, all black after the last" % name)
    return True

def expect(c, kind, args, what):
    e = c.take()
    if e[1] != kind or e[2][:len(args)] != args:
        fail("expected %s, found %s %s at %d" % (what, e[1], " ".join(e[2]), e[0]))
        return None
    say(what)
    return e

def palette_from_source(path):
    text = open(path).read()
    body = text[text.index("{", text.index("ScreenPalette")) + 1:text.index("};")]
    body = re.sub(r"//[^\n]*", "", body)
    return [int(x) for x in re.findall(r"\d+", body)]

def png_pixels(path):
    d = open(path, "rb").read()
    pos, idat, w = 8, b"", 0
    while pos < len(d):
        n = struct.unpack(">I", d[pos:pos + 4])[0]; t = d[pos + 4:pos + 8]; body = d[pos + 8:pos + 8 + n]
        if t == b"IHDR": w, h, bd, ct = struct.unpack(">IIBB", body[:10])
        if t == b"IDAT": idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    rows = []
    for y in range(h):
        line = raw[y * (w + 1):(y + 1) * (w + 1)]
        assert line[0] == 0
        rows.append(line[1:])
    return rows

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("trace"); ap.add_argument("--frames"); ap.add_argument("--screen-dump")
    ap.add_argument("--palette")
    a = ap.parse_args()
    events = read_trace(a.trace)
    frames = {e[0]: (int(e[2][0]), e[2][1]) for e in events if e[1] == "FRAME"}
    c = Cursor(events)

    while c.peek()[1] == "BIOS" or (c.peek()[1] == "CON" and c.peek()[2][0] in ("startup", "write", "writeln")):
        e = c.take()
        if e[1] == "BIOS":
            if not e[2][1].startswith("ax=02"): say("start-up BIOS call: " + " ".join(e[2]))
        elif e[2][0] == "startup":
            say("console start-up: mode %s, %s rows" % (e[2][1], e[2][2]))
        elif e[2][0] == "write":
            say("start-up text: " + bytes(int(x, 16) for x in e[2][1:]).decode("latin-1"))
    expect(c, "KIT", ["play"], "KIT play")
    if not fade(c, frames, "first fade"): return finish()
    expect(c, "BIOS", ["int10", "ax=0013"], "mode set to 13h")
    pal = palette_from_source(a.palette) if a.palette else None
    got = []
    for i in range(256):
        seq = [c.take() for _ in range(4)]
        if seq[0][1:] != ("OUT", ["3c8", "%02x" % i]) or any(s[1] != "OUT" or s[2][0] != "3c9" for s in seq[1:]):
            fail("palette load entry %d: %s" % (i, seq)); return finish()
        got += [int(s[2][1], 16) for s in seq[1:]]
    if pal is not None and got != pal:
        fail("palette load differs from ScreenPalette")
    say("palette load: 256 entries, index before each" + (", exactly ScreenPalette" if pal == got else ""))

    # Frame loop: a retrace wait, then whatever the frame draws, then one key test.
    if c.peek()[1] == "BIOS" and c.peek()[2][1] == "ax=1130":
        e = c.take(); say("font information: " + " ".join(e[2]))
    key_times = [e[0] for e in events if e[1] == "KEY"]
    for e in events:
        if e[1] in ("KEY", "BREAK"):
            say("%s %s at %.3f s" % (e[1], " ".join(e[2]), e[0] / 1e9))
    iterations, after_key, status_calls, bad_wait = 0, 0, 0, 0
    loop_frames = []
    iteration_status = []
    while True:
        t = expect_retrace_wait(c)
        if t is None: break
        iteration_status.append([])
        if not at_retrace(frames, t): bad_wait += 1
        loop_frames.append(frame_before(frames, t))
        tests = 0
        while True:
            e = c.peek()
            if e[1] == "CON" and e[2][0] == "keypressed":
                c.take(); tests += 1; break
            if e[1] == "KIT" and e[2][0] == "status":
                status_calls += 1; iteration_status[-1].append(c.take()[0]); continue
            if e[1] == "IN" and e[2][0] == "3da":
                break
            if e[1] in ("KIT", "EXIT"):  # the run ended inside the frame
                break
            fail("frame loop: unexpected %s %s" % (e[1], " ".join(e[2]))); return finish()
        if not tests: break
        iterations += 1
        if key_times and e[0] > key_times[0]: after_key += 1
        if e[2][1] == "1": break
    if bad_wait: fail("frame loop: %d waits did not end at a retrace start" % bad_wait)
    consecutive = all(b == a + 1 for a, b in zip(loop_frames, loop_frames[1:]))
    say("frame loop: %d iterations, one per retrace%s, one key test each, %d after the key entered the buffer, %d status reads"
        % (iterations, "" if consecutive else " (FAIL: retraces missed)", after_key, status_calls))
    if c.peek()[1] == "IN":
        if not fade(c, frames, "second fade"): return finish()
        e = c.take()
        if e[1] == "CON" and e[2][0] == "textmode":
            say("text mode restored: %s" % e[2][1])
        else:
            fail("expected the text mode restore, found %s" % (e,))
    else:
        say("the run ended during the frame loop")
    rest = []
    typed_pauses = 0
    while c.peek()[1] != "END":
        e = c.take()
        if e[1] == "CON" and e[2][:2] == ["delay", "40"]:
            typed_pauses += 1; continue
        if e[1] in ("BIOS", "KIT", "EXIT") or (e[1] == "CON" and e[2][0] in ("textmode", "delay")):
            rest.append(" ".join([e[1]] + e[2]))
    if typed_pauses: say("type-on: %d pauses of 40 ms" % typed_pauses)
    for r in rest:
        if r.startswith("BIOS int10 ax=02") or r == "KIT status": continue
        say(r)

    # Timing of the events the machine produces.
    fr = [(e[0], e[2][1]) for e in events if e[1] == "FRAME"]
    for mode, period in (("13", MODE13_PERIOD), ("3", TEXT_PERIOD)):
        d = [b[0] - a[0] for a, b in zip(fr, fr[1:]) if a[1] == mode and b[1] == mode]
        if d and max(abs(x - period) / period for x in d) > 0.0005:
            fail("frame periods of mode %s off by more than 0.05 %%" % mode)
    ticks = [e[0] for e in events if e[1] == "TICK"]
    d = [b - a for a, b in zip(ticks, ticks[1:])]
    if d and not all(x in (54925401, 54925402) for x in d):
        fail("tick periods not 54,925,401 ns")
    say("frame periods within 0.05 % of the mode's timing; ticks every 54,925,401 ns")

    if a.frames:
        check_frames(a.frames, loop_frames, iteration_status, level_timeline(events))
    if a.screen_dump:
        d = json.load(open(a.screen_dump))
        cur = d["cursor"]
        say("screen dump: mode %d, %dx%d, cursor at column %d row %d %s, %d keys pending"
            % (d["mode"], d["columns"], d["rows"], cur["column"], cur["row"],
               "visible" if cur["visible"] else "hidden", d["keys_pending"]))
        lines = []
        for n, (text, attrs) in enumerate(zip(d["text"], d["attributes"]), 1):
            body = text.rstrip(" ")
            if body:
                lines.append("%d:%d+%d" % (n, len(body) - len(body.lstrip(" ")), len(body)))
        colours = sorted(set(d["attributes"][r][i:i + 2] for r in range(d["rows"]) for i in range(0, len(d["attributes"][r]), 2)))
        say("  non-blank rows (row:leading blanks+length): %s; attributes %s" % (" ".join(lines) or "none", " ".join(colours)))
    return finish()

def round_half_away(v):
    import math
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)

def wave_tables():
    import math
    a = [round_half_away(math.sin(2 * i * math.pi / 250) * 20) + 20 for i in range(251)]
    b = [round_half_away(math.sin(2 * i * math.pi / 180) * 8) + 8 for i in range(181)]
    return a, b

BAR_ROWS = [160 - 2 * k for k in range(1, 16)]
BAR_LIT = [47, 46, 45, 44, 43, 42, 41, 219, 218, 217, 216, 104, 103, 102, 101]
BAR_COLUMNS = [(6 * ch + 120, 6 * ch + 122) for ch in range(1, 10)] + [(180, 186)]

MODULATOR_SLOT = [0, 1, 2, 8, 9, 10, 16, 17, 18]

def level_timeline(events):
    """The nine channel levels after every timer tick, from the chip writes in the trace:
    a key-on after a key-off starts a note; its level comes from the two total levels."""
    regs, address = [0] * 256, 0
    levels = [255] * 9
    started = set()
    timeline = []
    in_tick = None
    def end_tick(t):
        for ch in range(9):
            if ch in started:
                m = regs[0x40 + MODULATOR_SLOT[ch]] & 0x3F
                k = regs[0x43 + MODULATOR_SLOT[ch]] & 0x3F
                levels[ch] = min(15, (128 - m - k) // 8)
            elif levels[ch] != 255:
                levels[ch] = levels[ch] - 1 if levels[ch] > 0 else 255
        started.clear()
        timeline.append((t, list(levels)))
    for t, kind, args in events:
        if kind == "TICK":
            if in_tick is not None: end_tick(in_tick)
            in_tick = t
        elif kind == "OUT" and args[0] == "388":
            address = int(args[1], 16)
        elif kind == "OUT" and args[0] == "389":
            v = int(args[1], 16)
            if 0xB0 <= address <= 0xB8 and v & 0x20 and not regs[address] & 0x20:
                started.add(address - 0xB0)
            regs[address] = v
        elif kind == "KIT" and args[0] in ("play", "stop"):
            levels = [255] * 9
        elif kind != "OUT" and in_tick is not None:
            end_tick(in_tick); in_tick = None
    return timeline

def levels_at(timeline, t):
    import bisect
    i = bisect.bisect_right([x[0] for x in timeline], t) - 1
    return timeline[i][1] if i >= 0 else [255] * 9

def check_frames(folder, loop_frames, iteration_status=None, timeline=None):
    wa, wb = wave_tables()
    pa = pb = 0
    stars_worst, star_bad, band_bad, ink_bad, move_bad, bar_bad, bars_lit = 0, 0, 0, 0, 0, 0, 0
    level_bad = 0
    prev_cols = None
    checked = 0
    for step, n in enumerate(loop_frames, 1):
        path = os.path.join(folder, "frame_%06d.png" % (n + 1))
        tops = [wa[(pa + x) % 250] + wb[(pb + x) % 180] for x in range(319)]
        pa, pb = (pa % 250) + 2, (pb % 180) + 4
        if not os.path.exists(path):
            prev_cols = None; continue
        rows = png_pixels(path)
        checked += 1
        covered = set()
        cols = []
        for x in range(319):
            top = tops[x]
            col = [rows[top + r][x] for r in range(23)]
            cols.append(col)
            for r in range(23): covered.add((x, top + r))
            if any(col[r] for r in list(range(4)) + [20, 21, 22]): band_bad += 1
            for r in range(4, 20):
                v = col[r]
                if v and not (32 <= v <= 113): ink_bad += 1
                if v and r < 19 and col[r + 1] and col[r + 1] != v + 1: ink_bad += 1
        if prev_cols is not None:
            if any(cols[x] != prev_cols[x + 1] for x in range(318)): move_bad += 1
        prev_cols = cols
        channel_lit = []
        for i, (x0, x1) in enumerate(BAR_COLUMNS):
            values = []
            for k, y in enumerate(BAR_ROWS):
                line = [rows[y][x] for x in range(x0, x1 + 1)]
                for x in range(x0, x1 + 1): covered.add((x, y))
                if len(set(line)) != 1 or line[0] not in (0, BAR_LIT[k]): bar_bad += 1
                values.append(line[0] != 0)
            lit = sum(values)
            if values != [True] * lit + [False] * (15 - lit): bar_bad += 1
            channel_lit.append(lit)
        if channel_lit[9] != sum(channel_lit[:9]) // 15: bar_bad += 1
        if iteration_status and len(iteration_status[step - 1]) == 9:
            want = [levels_at(timeline, iteration_status[step - 1][ch])[ch] for ch in range(9)]
            want = [0 if v == 255 else min(v, 15) for v in want]
            if want != channel_lit[:9]: level_bad += 1
        bars_lit += sum(channel_lit[:9])
        stars = 0
        for y, row in enumerate(rows):
            for x, v in enumerate(row):
                if v == 0 or (x, y) in covered: continue
                if 7 <= v <= 31: stars += 1
                else: star_bad += 1
        stars_worst = max(stars_worst, stars)
    say("frames of the loop: %d checked" % checked)
    say("  scroller band where the waves put it, 4 blank rows above and 3 below: %s" % ("ok" if not band_bad else "FAIL %d columns" % band_bad))
    say("  ink in 32..113 rising by one per glyph row: %s" % ("ok" if not ink_bad else "FAIL %d pixels" % ink_bad))
    say("  each step's column x is the previous step's column x + 1: %s" % ("ok" if not move_bad else "FAIL %d frames" % move_bad))
    say("  bar cells lit colour or 0, contiguous from the bottom, overall = sum div 15: %s; %s" % (
        "ok" if not bar_bad else "FAIL %d" % bar_bad, "the bars moved" if bars_lit else "the bars stayed dark"))
    if timeline is not None:
        say("  bars agree with the notes the chip writes show (level from the total levels, one less a tick): %s"
            % ("ok" if not level_bad else "FAIL %d frames" % level_bad))
        if level_bad: fail("bars disagree with the notes")
    say("  outside the effects every lit pixel a star grey: %s; at most %d star pixels" % ("ok" if not star_bad else "FAIL %d others" % star_bad, stars_worst))
    if stars_worst > 51: fail("more than 51 star pixels")
    if band_bad or ink_bad or move_bad or bar_bad or star_bad: fail("frame rules broken")

def finish():
    print("\n".join(out))
    return 1 if any(l.startswith("FAIL") for l in out) else 0

if __name__ == "__main__":
    sys.exit(main())
