#!/usr/bin/env python3
"""Figures of the web page in headless chromium: the gzipped weight of its three files,
the time from the start click to the first frame drawn (and to the first paint after
it), median of 5 loads, and how long a whole keyed run takes with fast=1.

usage: bench/web_page.py [PAGE_FOLDER]    (default build/web, made by scripts/web.sh build)"""
import gzip
import os
import statistics
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
sys.path.insert(0, os.path.join(here, "..", "scripts"))
from cdp import Browser  # noqa: E402
import serve_page  # noqa: E402

LOADS = 5


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "web")
    total = 0
    for name in ("index.html", "bbsintro.js", "bbsintro.wasm"):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += packed
        print(f"{name:14} {len(data):8,} bytes, {packed:7,} gzipped")
    print(f"{'together':14} {total:8,} bytes gzipped ({total / 1024:.1f} KiB)")

    server = serve_page.make_server(folder, 0)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    browser = Browser()
    try:
        browser.open_page()
        drawn, painted = [], []
        for _ in range(LOADS):
            browser.navigate(base + "/?seed=7")
            browser.wait_for("window.bbsintro && bbsintro.state.phase === 'ready'")
            time.sleep(0.5)  # as a person would: the page has settled before the click
            browser.mouse(640, 480)
            s = browser.wait_for("bbsintro.stats.firstPaintAt !== null && bbsintro.stats")
            drawn.append(s["firstFrameAt"] - s["startAt"])
            painted.append(s["firstPaintAt"] - s["startAt"])
        print(f"start click to first frame drawn: median {statistics.median(drawn):.1f} ms "
              f"({', '.join(f'{v:.1f}' for v in drawn)})")
        print(f"start click to the paint after it: median {statistics.median(painted):.1f} ms "
              f"({', '.join(f'{v:.1f}' for v in painted)})")
        runs = []
        for _ in range(3):
            browser.navigate(base + "/?seed=7&key-at=6&fast=1")
            browser.wait_for("window.bbsintro && bbsintro.state.phase === 'ready'")
            browser.mouse(640, 480)
            s = browser.wait_for("bbsintro.stats.exitCode !== null && bbsintro.stats", interval=0.01)
            last = s["frames"][-1]
            runs.append((last[1] - s["startAt"], last[2]))
        wall = statistics.median(r[0] for r in runs)
        print(f"whole keyed run with fast=1 (seed 7, key at 6 s, {runs[0][1] / 1000:.1f} s virtual): "
              f"median {wall:.0f} ms, {runs[0][1] / wall:.0f} times real time")
    finally:
        browser.close()
        server.shutdown()


if __name__ == "__main__":
    main()
