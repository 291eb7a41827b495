#!/usr/bin/env python3
"""Measures the song from a headless run's trace: replays the music kit's chip writes
through our chip (opl2-render) once with every channel and once per channel with the
other eight muted, and prints the mix's loudness, peak, clipping and DC, each channel's
solo RMS against the mix, plain and A-weighted, the band energies of the mix and of every
channel (below 150 Hz, 150 Hz-2 kHz, 2-6, 6-12, above 12 kHz), how the lead stands over
the other melodic voices and the kick's attack against the lead, the spectral centroids
and lengths of the snare and hi-hat hits, whether the hi-hat holds a standing tone, how
far each kick's click stands above its own tail once everything below 150 Hz is filtered
out, and, from the notes the chip was given, every place where two voices sound a
semitone apart for more than a row, the kicks that fall on the bass's sounding note, how
the two halves of the pass differ, whether a bar of the lead repeats another and which
notes fall outside the key. A sounding note counts the carrier's multiplier: a carrier at
x2 sounds an octave above its written note.

The run must reach at least one whole pass of the song before the fade (key at 16 s or
later); whole passes up to the fade are measured.

usage: song_levels.py TRACE [--render OPL2_RENDER] [--tonic NOTE] [--drums 6,7,8]
       [--bass 0] [--lead 1] [--echo 3] [--snare 7] [--hat 8] [--kick 6] [--keep DIR]"""
import argparse
import array
import cmath
import math
import os
import shutil
import subprocess
import sys
import tempfile

RATE = 49716
FULL_SCALE = 32768.0
TICK_NS = 54925401           # 65,536 / 1,193,182 s
ROWS_PER_PASS = 128
TICKS_PER_ROW = 2
ROWS_PER_BAR = 16
F_NUMBERS = [363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686]
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]
MINOR = [0, 2, 3, 5, 7, 8, 10, 11]   # natural minor plus the raised seventh
CARRIER_OFFSETS = [0x03, 0x04, 0x05, 0x0B, 0x0C, 0x0D, 0x13, 0x14, 0x15]
# The chip's multiplier by register value (x0.5, 1..10, 10, 12, 12, 15, 15) in semitones.
MULTIPLIER_SEMITONES = [round(12 * math.log2(m)) for m in (0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15)]
SEGMENT = 4096               # samples per spectrum segment, about 12.1 Hz a bin
BANDS = [(0, 150, "below 150 Hz"), (150, 2000, "150 Hz-2 kHz"), (2000, 6000, "2-6 kHz"),
         (6000, 12000, "6-12 kHz"), (12000, RATE, "above 12 kHz")]


def db(x):
    return 20 * math.log10(x) if x > 0 else float("-inf")


def read_trace(path):
    """Returns (writes as (ns, reg, value) up to the fade, tick times, play time, fade time)."""
    writes, ticks = [], []
    address = 0
    play = fade = None
    with open(path) as f:
        for line in f:
            p = line.split()
            if len(p) < 2:
                continue
            ns = int(p[0])
            if p[1] == "KIT" and p[2] == "play" and play is None:
                play = ns
            elif p[1] == "KIT" and p[2] in ("fade", "stop"):
                fade = ns
                break
            elif p[1] == "TICK":
                ticks.append(ns)
            elif p[1] == "OUT" and p[2] == "388":
                address = int(p[3], 16)
            elif p[1] == "OUT" and p[2] == "389":
                writes.append((ns, address, int(p[3], 16)))
    return writes, ticks, play, fade


def tick_writes(writes, ticks):
    """Groups the writes after the first tick by the tick they belong to."""
    groups = [[] for _ in ticks]
    t = -1
    for ns, reg, value in writes:
        while t + 1 < len(ticks) and ticks[t + 1] <= ns:
            t += 1
        if t >= 0:
            groups[t].append((reg, value))
    return groups


def channel_events(groups):
    """Per tick and channel: ("note", sounding semitone index) for a note started, "off" for
    a key released, None for nothing new. The sounding index adds the octaves (or the
    twelfth, ...) of the carrier's multiplier at the time of the note to the written one."""
    keyed = [False] * 9
    word = [0] * 9
    shift = [0] * 9
    events = []
    for g in groups:
        ev = [None] * 9
        cleared = [False] * 9
        for reg, value in g:
            if 0x20 <= reg <= 0x35 and (reg - 0x20) in CARRIER_OFFSETS:
                shift[CARRIER_OFFSETS.index(reg - 0x20)] = MULTIPLIER_SEMITONES[value & 0x0F]
            elif 0xA0 <= reg <= 0xA8:
                c = reg - 0xA0
                word[c] = (word[c] & 0xFF00) | value
            elif 0xB0 <= reg <= 0xB8:
                c = reg - 0xB0
                word[c] = (value << 8) | (word[c] & 0xFF)
                on = bool(value & 0x20)
                if value == 0:
                    cleared[c] = True
                elif on and (cleared[c] or not keyed[c]):
                    ev[c] = ("note", note_index(word[c]) + shift[c])
                elif not on and keyed[c]:
                    ev[c] = "off"
                keyed[c] = on
        events.append(ev)
    return events


def sounding_rows(events, first_tick, rows):
    """The note each channel holds in each row (None while released), over `rows` rows from
    first_tick, carrying what was keyed before it."""
    held = [None] * 9
    out = []
    for t in range(first_tick + rows * TICKS_PER_ROW):
        for c, e in enumerate(events[t]):
            if isinstance(e, tuple):
                held[c] = e[1]
            elif e == "off":
                held[c] = None
        if t >= first_tick and (t - first_tick) % TICKS_PER_ROW == 0:
            out.append(list(held))
    return out


def semitone_rubs(held, channels, min_rows=2):
    """Runs of at least min_rows rows, round the loop, in which two of the channels sound
    notes a semitone apart: (a, b, first row, last row, notes of the first row)."""
    n = len(held)
    found = []
    for i, a in enumerate(channels):
        for b in channels[i + 1:]:
            rub = [held[r][a] is not None and held[r][b] is not None and abs(held[r][a] - held[r][b]) == 1
                   for r in range(n)]
            if all(rub):
                found.append((a, b, 0, n - 1, held[0][a], held[0][b]))
                continue
            start = next(r for r in range(n) if not rub[r])  # a row no run crosses
            r = 0
            while r < n:
                k = (start + r) % n
                if not rub[k]:
                    r += 1
                    continue
                length = 0
                while r + length < n and rub[(start + r + length) % n]:
                    length += 1
                if length >= min_rows:
                    last = (k + length - 1) % n
                    found.append((a, b, k, last, held[k][a], held[k][b]))
                r += length
    return sorted(found, key=lambda f: (f[2], f[0], f[1]))


def row_name(r):
    return "pattern %d row %d" % (r // 64, r % 64)


def note_index(word):
    block = (word >> 10) & 7
    fnum = word & 0x3FF
    below = [i for i, f in enumerate(F_NUMBERS) if f <= fnum]  # a fine tune only raises it
    return 12 * block + (below[-1] if below else 0)


def note_name(n):
    return "%s%d" % (NAMES[n % 12], n // 12)


def render(writes, start_ns, samples, mute, exe, tmp, name):
    first = start_ns * RATE // 10**9
    path = os.path.join(tmp, name + ".regs")
    with open(path, "w") as f:
        f.write("0 1 20\n")
        for ns, reg, value in writes:
            s = ns * RATE // 10**9
            if s >= first + samples:
                break
            if 0xB0 <= reg <= 0xB8 and (reg - 0xB0) in mute:
                value &= ~0x20
            f.write("%d %x %x\n" % (s, reg, value))
        f.write("# samples %d\n" % (first + samples))
    out = subprocess.run([exe, path], check=True, stdout=subprocess.PIPE).stdout
    pcm = array.array("h")
    pcm.frombytes(out)
    if sys.byteorder == "big":
        pcm.byteswap()
    return pcm[first:]


def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x)) if len(x) else 0.0


def fft(x):
    n = len(x)
    a = list(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            wk = 1
            for k in range(start, start + half):
                t = a[k + half] * wk
                a[k + half] = a[k] - t
                a[k] += t
                wk *= w
        size *= 2
    return a


def centroid(pcm, onsets, length=2048):
    """Power-weighted mean frequency of the hits, each a Hann-windowed span from its onset."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / length) for i in range(length)]
    power = [0.0] * (length // 2)
    for s in onsets:
        span = pcm[s:s + length]
        if len(span) < length:
            continue
        spec = fft([v * w for v, w in zip(span, window)])
        for k in range(length // 2):
            power[k] += abs(spec[k]) ** 2
    total = sum(power)
    return sum(k * RATE / length * p for k, p in enumerate(power)) / total if total else 0.0


def hit_length(pcm, onsets, drop_db=20.0, step=124):
    """Mean time in ms until a hit's 2.5 ms RMS falls drop_db below its loudest, looked for
    up to the next hit (a hit still above that then counts as lasting until it)."""
    lengths = []
    for s, e in zip(onsets, onsets[1:] + [len(pcm)]):
        env = [rms(pcm[i:i + step]) for i in range(s, min(e, s + RATE // 2), step)]
        if not env or max(env) == 0:
            continue
        peak = env.index(max(env))
        limit = max(env) * 10 ** (-drop_db / 20)
        end = next((i for i in range(peak, len(env)) if env[i] < limit), len(env))
        lengths.append(end * step * 1000.0 / RATE)
    return sum(lengths) / len(lengths) if lengths else 0.0


def power_spectra(signals, length=SEGMENT):
    """Mean one-sided power per bin of each signal (Hann-windowed segments of `length`
    samples, end to end), scaled so that a spectrum's bins add up to the signal's mean
    square. Two real signals share one complex transform."""
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / length) for i in range(length)]
    norm = length * sum(w * w for w in window)  # Parseval, less the window's own power
    half = length // 2
    spectra = [[0.0] * (half + 1) for _ in signals]
    segments = min(len(x) for x in signals) // length
    for p in range(0, len(signals), 2):
        x = signals[p]
        y = signals[p + 1] if p + 1 < len(signals) else None
        for g in range(segments):
            o = g * length
            if y is None:
                z = fft([v * w for v, w in zip(x[o:o + length], window)])
            else:
                z = fft([complex(a * w, b * w) for a, b, w in zip(x[o:o + length], y[o:o + length], window)])
            for k in range(half + 1):
                zc = z[-k % length].conjugate()
                weight = 1.0 if k in (0, half) else 2.0
                spectra[p][k] += weight * abs((z[k] + zc) / 2) ** 2
                if y is not None:
                    spectra[p + 1][k] += weight * abs((z[k] - zc) / 2) ** 2
    return [[v / (norm * max(segments, 1)) for v in sp] for sp in spectra]


def bin_hz(k, length=SEGMENT):
    return k * RATE / length


def band_power(spectrum, low, high):
    return sum(v for k, v in enumerate(spectrum) if low <= bin_hz(k) < high)


def a_weight(f):
    """The A-weighting curve's power gain at f Hz (0 dB at 1 kHz)."""
    f2 = f * f
    ra = 12194.0 ** 2 * f2 * f2 / ((f2 + 20.6 ** 2) * math.sqrt((f2 + 107.7 ** 2) * (f2 + 737.9 ** 2)) * (f2 + 12194.0 ** 2))
    return (ra * 10 ** (2.0 / 20)) ** 2


def a_weighted_rms(spectrum):
    return math.sqrt(sum(v * a_weight(bin_hz(k)) for k, v in enumerate(spectrum)))


def narrow_bands(spectrum, width=20.0, length=SEGMENT):
    """The spectrum's power in bands of `width` Hz from 0 Hz, each bin shared out by how
    much of its span falls in a band."""
    step = RATE / length
    bands = [0.0] * (int(RATE / 2 / width) + 2)
    for k, v in enumerate(spectrum):
        lo, hi = max(0.0, (k - 0.5) * step), (k + 0.5) * step
        b = int(lo // width)
        while b * width < hi and b < len(bands):
            overlap = min(hi, (b + 1) * width) - max(lo, b * width)
            if overlap > 0:
                bands[b] += v * overlap / (hi - lo)
            b += 1
    return bands


def high_pass(x, cutoff=150.0):
    """Fourth order Butterworth high-pass: two biquads (Q 0.541 and 1.307)."""
    y = [float(v) for v in x]
    for q in (0.5412, 1.3066):
        w = 2 * math.pi * cutoff / RATE
        alpha = math.sin(w) / (2 * q)
        cw = math.cos(w)
        a0 = 1 + alpha
        b0, b1, b2 = (1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0
        a1, a2 = -2 * cw / a0, (1 - alpha) / a0
        x1 = x2 = y1 = y2 = 0.0
        out = []
        for v in y:
            o = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, v, y1, o
            out.append(o)
        y = out
    return y


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("trace")
    ap.add_argument("--render", default=None, help="the opl2-render program")
    ap.add_argument("--tonic", default="A-", help="the key's minor tonic as the tracker labels it")
    ap.add_argument("--drums", default="6,7,8", help="channels left out of the key check")
    ap.add_argument("--bass", type=int, default=0)
    ap.add_argument("--lead", type=int, default=1)
    ap.add_argument("--echo", type=int, default=3)
    ap.add_argument("--kick", type=int, default=6)
    ap.add_argument("--snare", type=int, default=7)
    ap.add_argument("--hat", type=int, default=8)
    ap.add_argument("--keep", default=None, help="folder to keep the renders in (.raw, 16-bit)")
    args = ap.parse_args()

    exe = args.render or shutil.which("opl2-render")
    if exe is None:
        here = os.path.dirname(os.path.abspath(__file__))
        for cand in ("build/dev/opl2-render", "build/release/opl2-render", "build/run/opl2-render"):
            if os.access(os.path.join(here, "..", cand), os.X_OK):
                exe = os.path.join(here, "..", cand)
                break
    if exe is None:
        sys.exit("song_levels: no opl2-render found; give it with --render")

    writes, ticks, play, fade = read_trace(args.trace)
    if play is None:
        sys.exit("song_levels: the trace has no KIT play")
    ticks = [t for t in ticks if t >= play]
    groups = tick_writes(writes, ticks)
    events = channel_events(groups)
    first_row = next((i for i, g in enumerate(groups) if any(0xB0 <= r <= 0xB8 and v & 0x20 for r, v in g)), None)
    if first_row is None:
        sys.exit("song_levels: no note in the trace")
    pass_ticks = ROWS_PER_PASS * TICKS_PER_ROW
    passes = (len(ticks) - first_row) // pass_ticks if fade is None else 0
    if fade is not None:
        while first_row + (passes + 1) * pass_ticks < len(ticks) and ticks[first_row + (passes + 1) * pass_ticks] <= fade:
            passes += 1
    if passes < 1:
        sys.exit("song_levels: less than one whole pass before the fade")
    start_ns = ticks[first_row]
    samples = passes * pass_ticks * TICK_NS * RATE // 10**9
    out = []
    out.append("measured: %d whole pass(es) of %d ticks from %.3f s, %d samples" % (passes, pass_ticks, start_ns / 1e9, samples))

    tmp = tempfile.mkdtemp(prefix="song_levels.")
    try:
        mix = render(writes, start_ns, samples, set(), exe, tmp, "mix")
        solos = [render(writes, start_ns, samples, set(range(9)) - {c}, exe, tmp, "solo%d" % c) for c in range(9)]
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            for name, pcm in [("mix", mix)] + [("solo%d" % c, s) for c, s in enumerate(solos)]:
                with open(os.path.join(args.keep, name + ".raw"), "wb") as f:
                    pcm.tofile(f)
    finally:
        shutil.rmtree(tmp)

    mix_rms = rms(mix)
    peak = max(abs(v) for v in mix)
    clipped = sum(1 for v in mix if v >= 32767 or v <= -32768)
    dc = abs(sum(mix) / len(mix))
    out.append("mix: RMS %.1f dBFS, peak %.1f dBFS, clipped samples %d, DC %.1f dBFS"
               % (db(mix_rms / FULL_SCALE), db(peak / FULL_SCALE), clipped, db(dc / FULL_SCALE)))
    spectra = power_spectra([mix] + solos)
    mix_spectrum, solo_spectra = spectra[0], spectra[1:]
    energy = [rms(s) ** 2 for s in solos]
    weighted = [a_weighted_rms(sp) for sp in solo_spectra]
    mix_weighted = a_weighted_rms(mix_spectrum)
    out.append("mix A-weighted: %.1f dBFS" % db(mix_weighted / FULL_SCALE))
    for c, s in enumerate(solos):
        r = math.sqrt(energy[c])
        out.append("channel %d solo: RMS %.1f dBFS, %+.1f dB against the mix, %.1f %% of the solo energy; A-weighted %.1f dBFS, %+.1f dB against the mix"
                   % (c, db(r / FULL_SCALE), db(r / mix_rms) if r else float("-inf"), 100 * energy[c] / sum(energy),
                      db(weighted[c] / FULL_SCALE), db(weighted[c] / mix_weighted) if weighted[c] else float("-inf")))

    def bands_line(name, sp):
        total = sum(sp)
        parts = ["%s %.1f dBFS (%.1f %%)" % (label, db(math.sqrt(band_power(sp, lo, hi)) / FULL_SCALE),
                                             100 * band_power(sp, lo, hi) / total if total else 0.0)
                 for lo, hi, label in BANDS]
        return "%s bands: %s" % (name, ", ".join(parts))
    out.append(bands_line("mix", mix_spectrum))
    for c in range(9):
        out.append(bands_line("channel %d" % c, solo_spectra[c]))
    out.append("mix above 12 kHz against 6-12 kHz: %+.1f dB"
               % (10 * math.log10(band_power(mix_spectrum, 12000, RATE) / band_power(mix_spectrum, 6000, 12000))))
    drums = {int(c) for c in args.drums.split(",") if c}
    melodic = [c for c in range(9) if c not in drums]
    for c in melodic:
        if c not in (args.bass, args.lead):
            out.append("lead over channel %d%s, A-weighted: %+.1f dB" % (
                c, " (the echo)" if c == args.echo else "", db(weighted[args.lead] / weighted[c]) if weighted[c] else float("inf")))
    kick_sp, lead_sp = solo_spectra[args.kick], solo_spectra[args.lead]
    out.append("kick: 150 Hz-2 kHz band %+.1f dB against the lead's; %.1f %% of its energy above 150 Hz" % (
        10 * math.log10(band_power(kick_sp, 150, 2000) / band_power(lead_sp, 150, 2000)),
        100 * band_power(kick_sp, 150, RATE) / sum(kick_sp)))
    snare_sp = solo_spectra[args.snare]
    out.append("snare: %.1f %% of its energy at 150 Hz-2 kHz; above 12 kHz against 2-12 kHz: %+.1f dB" % (
        100 * band_power(snare_sp, 150, 2000) / sum(snare_sp),
        10 * math.log10(band_power(snare_sp, 12000, RATE) / band_power(snare_sp, 2000, 12000))))
    hat_bands = narrow_bands(solo_spectra[args.hat])
    strongest = max(range(len(hat_bands)), key=lambda b: hat_bands[b])
    high = sorted(hat_bands[b] for b in range(len(hat_bands)) if 2000 <= b * 20 and (b + 1) * 20 <= 20000)
    median = high[len(high) // 2]
    out.append("hi-hat: strongest 20 Hz band at %d-%d Hz, %+.1f dB over the median 20 Hz band of 2-20 kHz; solo %+.1f dB against the snare's"
               % (strongest * 20, strongest * 20 + 20, 10 * math.log10(hat_bands[strongest] / median),
                  db(math.sqrt(energy[args.hat] / energy[args.snare]))))

    # Onsets: the samples at which the channel's notes were keyed on, in the measured span.
    first_sample = start_ns * RATE // 10**9
    def onsets(c):
        found = []
        for t in range(first_row, first_row + passes * pass_ticks):
            if isinstance(events[t][c], tuple):
                found.append(ticks[t] * RATE // 10**9 - first_sample)
        return [s for s in found if 0 <= s < samples]
    snare_c = centroid(solos[args.snare], onsets(args.snare))
    hat_c = centroid(solos[args.hat], onsets(args.hat))
    out.append("snare: spectral centroid %.0f Hz, hit length to -20 dB %.0f ms" % (snare_c, hit_length(solos[args.snare], onsets(args.snare))))
    out.append("hi-hat: spectral centroid %.0f Hz, hit length to -20 dB %.0f ms" % (hat_c, hit_length(solos[args.hat], onsets(args.hat))))
    out.append("centroid ratio hi-hat / snare: %.2f" % (hat_c / snare_c if snare_c else float("inf")))
    kick = high_pass(solos[args.kick])
    span = RATE // 100
    later = RATE // 10
    gaps = []
    for s in onsets(args.kick):
        if s + later + span <= len(kick):
            gaps.append(db(rms(kick[s:s + span]) / max(rms(kick[s + later:s + later + span]), 1e-9)))
    if gaps:
        out.append("kick above 150 Hz: onset (10 ms) over the tail 100 ms later: min %.1f dB, mean %.1f dB over %d hits"
                   % (min(gaps), sum(gaps) / len(gaps), len(gaps)))

    # The notes of one pass, row by row.
    rows = [events[first_row + r * TICKS_PER_ROW] for r in range(ROWS_PER_PASS)]
    half = ROWS_PER_PASS // 2
    differ = sum(1 for r in range(half) if rows[r] != rows[r + half])
    out.append("the two halves differ in %d of %d rows (%.0f %%)" % (differ, half, 100.0 * differ / half))
    bars = [tuple(rows[b * ROWS_PER_BAR + r][args.lead] for r in range(ROWS_PER_BAR)) for b in range(ROWS_PER_PASS // ROWS_PER_BAR)]
    copies = [(a + 1, b + 1) for a in range(len(bars)) for b in range(a + 1, len(bars)) if bars[a] == bars[b]]
    out.append("lead bars that copy another: %s" % (", ".join("%d = %d" % p for p in copies) or "none"))
    held = sounding_rows(events, first_row + (passes - 1) * pass_ticks, ROWS_PER_PASS)
    rubs = semitone_rubs(held, melodic)
    out.append("voices a semitone apart for more than a row: %s" % ("; ".join(
        "ch %d %s / ch %d %s at %s to %s" % (a, note_name(na), b, note_name(nb), row_name(f), row_name(l))
        for a, b, f, l, na, nb in rubs) or "none"))
    on_bass = [r for r, ev in enumerate(rows) if isinstance(ev[args.kick], tuple) and ev[args.kick][1] == held[r][args.bass]]
    out.append("kicks on the bass's sounding note: %s" % (", ".join(row_name(r) for r in on_bass) or "none"))
    tonic = NAMES.index(args.tonic)
    outside = {}
    lead_notes = []
    for r, ev in enumerate(rows):
        for c, e in enumerate(ev):
            if isinstance(e, tuple):
                if c == args.lead:
                    lead_notes.append(e[1])
                if c not in drums and (e[1] - tonic) % 12 not in MINOR:
                    outside.setdefault(note_name(e[1]), []).append("row %d ch %d" % (r, c))
    out.append("notes outside %s minor (harmonic minor's 7th allowed): %s" % (
        args.tonic.rstrip("-"), "; ".join("%s at %s" % (n, ", ".join(w)) for n, w in sorted(outside.items())) or "none"))
    if lead_notes:
        out.append("lead range: %s to %s, %d semitones" % (note_name(min(lead_notes)), note_name(max(lead_notes)), max(lead_notes) - min(lead_notes)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
