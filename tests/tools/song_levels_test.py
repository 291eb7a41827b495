#!/usr/bin/env python3
"""The measures of tools/song_levels.py on signals and note rows whose answers are known,
then the tool on a headless run of the song itself: no two voices a semitone apart for
more than a row, and no kick on the bass's sounding note.

usage: song_levels_test.py BBSINTRO SOURCE_DIR   (opl2-render is looked for beside bbsintro)"""
import math
import os
import subprocess
import sys
import tempfile
import unittest

EXE, SRC = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SRC, "tools"))
import song_levels as sl  # noqa: E402


def sine(hz, amplitude, samples):
    return [amplitude * math.sin(2 * math.pi * hz * i / sl.RATE) for i in range(samples)]


class Spectrum(unittest.TestCase):
    def test_two_signals_in_one_transform_keep_their_own_energy_and_band(self):
        n = 8 * sl.SEGMENT
        low, high = sine(100.0, 8000.0, n), sine(7000.0, 2000.0, n)
        sp_low, sp_high = sl.power_spectra([low, high])
        for sp, x, band in ((sp_low, low, (0, 150)), (sp_high, high, (6000, 12000))):
            mean_square = sum(v * v for v in x) / len(x)
            self.assertAlmostEqual(sum(sp) / mean_square, 1.0, delta=0.01)
            self.assertGreater(sl.band_power(sp, *band) / sum(sp), 0.99)

    def test_a_weighting_at_known_frequencies(self):
        for hz, gain_db in ((100, -19.1), (1000, 0.0), (2000, 1.2), (10000, -2.5)):
            self.assertAlmostEqual(10 * math.log10(sl.a_weight(hz)), gain_db, delta=0.1, msg=hz)

    def test_narrow_bands_keep_the_power_and_put_a_tone_in_its_band(self):
        sp = sl.power_spectra([sine(8830.0, 1000.0, 8 * sl.SEGMENT)])[0]
        bands = sl.narrow_bands(sp)
        self.assertAlmostEqual(sum(bands) / sum(sp), 1.0, places=6)
        self.assertEqual(max(range(len(bands)), key=lambda b: bands[b]), 8830 // 20)


class Rubs(unittest.TestCase):
    def test_runs_of_two_rows_or_more_round_the_loop(self):
        E5, F5, E6, C5 = 52, 53, 64, 48
        cases = [
            # name, rows of (lead, echo), expected (first row, last row) runs
            ("two rows", [(F5, E5), (F5, E5), (F5, F5), (C5, C5)], [(0, 1)]),
            ("one row only", [(F5, E5), (F5, F5), (E5, F5), (C5, C5)], []),
            ("across the loop", [(F5, E5), (C5, C5), (C5, C5), (E5, F5)], [(3, 0)]),
            ("an octave and a semitone", [(F5, E6), (F5, E6), (C5, C5), (C5, C5)], []),
            ("one voice released", [(F5, None), (F5, None), (C5, C5), (C5, C5)], []),
        ]
        for name, rows, expected in cases:
            held = [[None, lead, None, echo] + [None] * 5 for lead, echo in rows]
            found = [(f, l) for a, b, f, l, _, _ in sl.semitone_rubs(held, [1, 3])]
            self.assertEqual(found, expected, name)

    def test_a_carrier_at_twice_the_frequency_sounds_an_octave_up(self):
        def note_on(channel, block, f_number):
            return [(0xA0 + channel, f_number & 0xFF), (0xB0 + channel, 0x20 | block << 2 | f_number >> 8)]
        carrier_of_channel_2 = 0x20 + sl.CARRIER_OFFSETS[2]
        groups = [[(carrier_of_channel_2, 0x02)] + note_on(2, 4, 611),  # A-4 at x2
                  [(0xB2, 0x11)],                                       # key off
                  [(carrier_of_channel_2, 0x01), (0xB2, 0)] + note_on(2, 4, 611)]
        events = sl.channel_events(groups)
        self.assertEqual(events[0][2], ("note", 12 * 4 + 9 + 12))
        self.assertEqual(events[1][2], "off")
        self.assertEqual(events[2][2], ("note", 12 * 4 + 9))


class TheSong(unittest.TestCase):
    def test_no_semitone_rub_and_no_kick_on_the_bass(self):
        with tempfile.TemporaryDirectory() as tmp:
            trace = os.path.join(tmp, "trace.txt")
            run = subprocess.run([EXE, "--headless", "--quiet", "--seed", "7", "--until", "15",
                                  "--trace", trace], stdout=subprocess.DEVNULL)
            self.assertEqual(run.returncode, 124)
            render = os.path.join(os.path.dirname(os.path.abspath(EXE)), "opl2-render")
            out = subprocess.run([sys.executable, os.path.join(SRC, "tools", "song_levels.py"), trace,
                                  "--render", render], check=True, stdout=subprocess.PIPE, text=True).stdout
        for heading in ("voices a semitone apart for more than a row", "kicks on the bass's sounding note"):
            found = [line for line in out.splitlines() if line.startswith(heading + ":")]
            self.assertEqual(found, [heading + ": none"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
