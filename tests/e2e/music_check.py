#!/usr/bin/env python3
"""Checks the music kit's chip writes in the trace of a headless run: notes start on
every second tick only, each 256-tick pass of the song repeats the previous one's
writes, the fade scales every volume by (63 - L) / 63 keeping the key-scale bits, the
stop comes about 55 ticks after the fade, and afterwards no voice sounds and the chip is
not written again. Prints a summary; lines starting with FAIL are broken rules.

usage: music_check.py TRACE"""
import sys

def main(path):
    out = []
    ticks = []          # per tick: list of (register, value)
    tick_of_event = None
    fade_tick = stop_tick = None
    after_stop_writes = 0
    regs = [0] * 256
    address = 0
    stop_seen = False
    stop_block_done = False
    at_fade = None
    with open(path) as f:
        for line in f:
            p = line.split()
            kind = p[1]
            if kind == "TICK":
                ticks.append([])
                if stop_seen: stop_block_done = True
            elif kind == "KIT" and p[2] == "fade":
                fade_tick = len(ticks)
                at_fade = list(regs)
            elif kind == "KIT" and p[2] == "stop":
                stop_tick = len(ticks); stop_seen = True
            elif kind == "OUT" and p[2] in ("388", "389"):
                if stop_block_done:
                    after_stop_writes += 1
                if p[2] == "388":
                    address = int(p[3], 16)
                else:
                    v = int(p[3], 16)
                    if ticks and not stop_seen:
                        ticks[-1].append((address, v, regs[address]))
                    regs[address] = v
            elif stop_seen and kind not in ("OUT",):
                if kind != "KIT": stop_block_done = True
    fail = lambda m: out.append("FAIL " + m)

    # Notes: a key-on after a key-off.
    note_ticks = [i for i, w in enumerate(ticks[:fade_tick]) if any(
        0xB0 <= r <= 0xB8 and v & 0x20 and not old & 0x20 for r, v, old in w)]
    parities = {i % 2 for i in note_ticks}
    out.append("notes start in %d ticks, all of the same parity: %s" % (len(note_ticks), "yes" if len(parities) == 1 else "no"))
    if len(parities) != 1: fail("notes start on both parities")

    # Passes of 256 ticks repeat. The first pass begins at the first tick after play.
    last = (fade_tick or len(ticks))
    differ = sum(1 for i in range(256, last) if [(r, v) for r, v, _ in ticks[i]] != [(r, v) for r, v, _ in ticks[i - 256]])
    out.append("ticks compared with the tick 256 earlier: %d, differing: %d" % (max(0, last - 256), differ))
    if differ: fail("song passes do not repeat")

    # Fade: every total-level write after the fade follows the rule.
    if fade_tick is not None:
        # The song has no volume effects: the levels at the fade are the instruments' own.
        original = {r: at_fade[r] for r in range(0x40, 0x56)}
        checked = bad = 0
        for i in range(fade_tick, stop_tick or len(ticks)):
            level = min(63, i - fade_tick + 1)
            for r, v, _ in ticks[i]:
                if 0x40 <= r <= 0x55 and r in original:
                    o = original[r]
                    volume = (63 - (o & 0x3F)) * (63 - level) // 63
                    checked += 1
                    if v & 0x3F != 63 - volume or v & 0xC0 != o & 0xC0: bad += 1
        out.append("volume writes during the fade: %d, following (63 - L) / 63 with the key-scale bits kept: %s"
                   % (checked, "all" if not bad else "FAIL %d not" % bad))
        if not checked: fail("no volume writes during the fade")
    if fade_tick is not None and stop_tick is not None:
        n = stop_tick - fade_tick
        out.append("ticks from the fade to the stop: %d" % n)
        if not 53 <= n <= 57: fail("the stop is not about 55 ticks after the fade")
    keyed = [r - 0xB0 for r in range(0xB0, 0xB9) if regs[r] & 0x20] + (["rhythm"] if regs[0xBD] & 0x3F else [])
    out.append("after the stop: voices keyed on: %s; chip writes later: %d" % (keyed or "none", after_stop_writes))
    if keyed or after_stop_writes: fail("a voice sounds or the chip is written after the stop")
    print("\n".join(out))
    return 1 if any(l.startswith("FAIL") for l in out) else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
