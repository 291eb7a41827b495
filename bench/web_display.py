#!/usr/bin/env python3
"""How the page plays in headless chromium, beside the native window, in one sitting:

  cpu       the CPU share of the page's processes beside the window's: bench/page_cpu.py's
            page measurement (that script also measures the browser's own floors)
  refresh   over 10 s of the starfield, from the page's own record of what each display
            refresh showed: refreshes, repeated pictures, frames drawn that no refresh
            showed; four runs
  sizes     screenshots of the starfield and of the exit text at 1280 x 800, 500 x 1200
            and 390 x 844 (pixel ratio 3), with the canvas's box and the text's size
  hidden    the tab hidden for 5 s and shown again: the sound's own record (time played
            as silence while music was on, and gaps) and the frames run meanwhile

usage: bench/web_display.py BBSINTRO [PAGE_FOLDER] [cpu|refresh|sizes|hidden ...]
       (PAGE_FOLDER: default build/web, made by scripts/web.sh build; screenshots go to
       build/web-display/)"""
import os
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
sys.path.insert(0, os.path.join(here, "..", "scripts"))
from cdp import Browser  # noqa: E402
import page_cpu  # noqa: E402
import serve_page  # noqa: E402

class Page:
    def __init__(self, folder, width=1280, height=960):
        self.server = serve_page.make_server(folder, 0)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.browser = Browser(width, height)
        self.browser.open_page()

    def start(self, query):
        self.browser.navigate(f"{self.base}/?{query}")
        self.browser.wait_for("window.bbsintro && bbsintro.state.phase === 'ready'", timeout=30)
        self.browser.mouse(320, 240)
        self.browser.wait_for("bbsintro.stats.frames.length > 0", timeout=30)

    def wait_graphics(self, ms):
        self.browser.wait_for("(() => { const g = bbsintro.stats.frames.filter(f => f[3]);"
                              f" return g.length > 1 && g[g.length - 1][1] - g[0][1] >= {ms}; }})()",
                              timeout=300, interval=0.2)

    def close(self):
        self.browser.close()
        self.server.shutdown()


def refresh(folder):
    for run in range(4):
        page = Page(folder)
        try:
            page.start("seed=7")
            page.wait_graphics(11_000)
            frames = page.browser.evaluate("bbsintro.stats.frames.filter(f => f[3])")
            refreshes = page.browser.evaluate("bbsintro.stats.refreshes")
            begin = frames[0][1] + 500
            within = [r for r in refreshes if begin <= r[0] <= begin + 10_000]
            repeated = sum(1 for a, b in zip(within, within[1:]) if b[1] == a[1])
            unseen = sum(max(0, r[2] - 1) for r in within)
            skipped = sum(1 for f in frames if begin <= f[1] <= begin + 10_000 and not f[4])
            hz = page.browser.evaluate("bbsintro.stats.refreshHz")
            print(f"run {run + 1}: {len(within)} refreshes at {hz} Hz in 10 s: {repeated} repeated a picture, "
                  f"{unseen} frames drawn unseen, {skipped} frames not drawn (due in the same refresh as a newer one)",
                  flush=True)
        finally:
            page.close()


SIZES = [(1280, 800, 1), (500, 1200, 1), (390, 844, 3)]


def sizes(folder, shots):
    os.makedirs(shots, exist_ok=True)
    for width, height, dpr in SIZES:
        page = Page(folder, width, height)
        try:
            page.browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                                    "deviceScaleFactor": dpr, "mobile": dpr > 1})
            page.start("seed=7")
            page.wait_graphics(4000)
            name = f"{width}x{height}@{dpr}"
            page.browser.screenshot(os.path.join(shots, f"starfield-{name}.png"))
            box = page.browser.evaluate("(() => { const c = document.getElementById('picture');"
                                        " const r = c.getBoundingClientRect();"
                                        " return [r.x, r.y, r.width, r.height, c.width, c.height]; })()")
            page.browser.key("Space", " ", 32, " ")
            page.browser.wait_for("bbsintro.stats.exitCode !== null", timeout=120, interval=0.5)
            page.browser.screenshot(os.path.join(shots, f"exit-{name}.png"))
            text = page.browser.evaluate("(() => { const t = document.getElementById('text');"
                                         " const r = t.getBoundingClientRect(); const s = getComputedStyle(t);"
                                         " return [r.x, r.y, r.width, r.height, s.fontSize, s.lineHeight,"
                                         " s.transform]; })()")
            print(f"{name}: canvas box at {box[0]:.2f},{box[1]:.2f} size {box[2]:.2f} x {box[3]:.2f} CSS px, "
                  f"{box[4]} x {box[5]} device px (4:3 {box[4] * 3 / (box[5] * 4):.4f}); text box "
                  f"{text[2]:.1f} x {text[3]:.1f} at {text[0]:.1f},{text[1]:.1f}, font {text[4]}, line {text[5]}, "
                  f"{text[6]}", flush=True)
        finally:
            page.close()


def hidden(folder):
    page = Page(folder)
    try:
        page.start("seed=7")
        page.wait_graphics(3000)
        before = page.browser.evaluate("[bbsintro.stats.audio, bbsintro.stats.frames.length, performance.now()]")
        other = page.browser.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        page.browser.wait_for("document.visibilityState === 'hidden'", timeout=10)
        time.sleep(5)
        page.browser.send("Target.closeTarget", {"targetId": other}, session=False)
        page.browser.wait_for("document.visibilityState === 'visible'", timeout=10)
        shown = page.browser.evaluate("bbsintro.stats.frames.length")
        page.browser.wait_for(f"bbsintro.stats.frames.length > {shown + 140}", timeout=60)
        after = page.browser.evaluate("[bbsintro.stats.audio, bbsintro.stats.frames.length, performance.now()]")
        frames = page.browser.evaluate(f"bbsintro.stats.frames.filter(f => f[1] > {before[2]})")
        gaps = [b[1] - a[1] for a, b in zip(frames, frames[1:])]
        print(f"hidden 5 s: sound played as silence {after[0]['starvedMs'] - before[0]['starvedMs']:.1f} ms in "
              f"{after[0]['gaps'] - before[0]['gaps']} gaps (before hiding: {before[0]['starvedMs']:.1f} ms in "
              f"{before[0]['gaps']}); {after[1] - before[1]} frames in {(after[2] - before[2]) / 1000:.1f} s, "
              f"the longest time between two frames {max(gaps):.1f} ms", flush=True)
    finally:
        page.close()


def main():
    bbsintro, folder, wanted = page_cpu.arguments(__doc__)
    wanted = wanted or ["refresh", "sizes", "hidden", "cpu"]
    for what in wanted:
        print(f"== {what}", flush=True)
        if what == "cpu":
            page_cpu.page(bbsintro, folder)
        elif what == "refresh":
            refresh(folder)
        elif what == "sizes":
            sizes(folder, os.path.join(folder, "..", "web-display"))
        elif what == "hidden":
            hidden(folder)
        else:
            sys.exit(f"unknown measurement '{what}'")


if __name__ == "__main__":
    main()
