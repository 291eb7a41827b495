#!/usr/bin/env python3
"""The CPU the page costs in headless chromium, beside the native window's, in one sitting.
It builds nothing: it takes a built page folder and a built bbsintro.

  page      each of the browser's processes (renderer, GPU, audio, the browser itself)
            over 20 s of the starfield (seed 7), and the window over the same 20 s (SDL
            under a virtual X display, SDL's dummy sound device playing the music); page
            and window runs taken in turn, median of 3; also the busiest threads, and what
            the page handed the canvas per frame
  floors    the same for pages that do only what the browser must do for ours: nothing;
            a requestAnimationFrame loop; that loop putting a whole canvas of the page's
            size each refresh; putting only a strip of it; an AudioWorklet playing
            silence; the strip and the worklet together
  against F the page beside another build of it in folder F (a before and after), in turn
  flags     the page and the worklet floor under other browser flags than the tests'
            (with sound output, with software GL instead of no GPU), one run each

usage: bench/page_cpu.py BBSINTRO [PAGE_FOLDER] [page|floors|flags|against FOLDER ...]
       (PAGE_FOLDER: default build/web, made by scripts/web.sh build; default: all three)
Pin it as the builds are pinned (taskset -c 2-14): the browser's processes inherit it."""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "web"))
sys.path.insert(0, os.path.join(here, "..", "scripts"))
import cdp  # noqa: E402
import serve_page  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
MEASURE_S = 20
RUNS = 3
WIDTH, HEIGHT = 1280, 960  # the browser's window; the page's canvas fills it at 4:3


# ---- CPU time from /proc ----

def cpu_seconds(path):
    """utime + stime of /proc/PID or /proc/PID/task/TID, or None once it is gone."""
    try:
        with open(f"{path}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICKS


def descendants(root):
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open(f"/proc/{name}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def kind(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # The browser's processes rewrite their titles: arguments by NULs or spaces.
            args = re.split(r"[\0 ]", f.read().decode(errors="replace"))
    except OSError:
        return "gone"
    kinds = [a.split("=", 1)[1] for a in args if a.startswith("--type=")]
    if not kinds:
        return "browser"
    sub = [a.split("=", 1)[1] for a in args if a.startswith("--utility-sub-type=")]
    if kinds[0] == "utility" and sub:
        return "audio" if "audio" in sub[0].lower() else "utility " + sub[0].rsplit(".", 1)[-1]
    return kinds[0]


def threads(pid):
    """{thread path: 'kind/thread name'} of one process."""
    found = {}
    try:
        names = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for tid in names:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                found[f"/proc/{pid}/task/{tid}"] = f.read().strip()
        except OSError:
            pass
    return found


class Sample:
    """CPU shares of one core over a stretch of time: per kind of process, per thread name."""

    def __init__(self, kinds, threads):
        self.kinds, self.threads = kinds, threads
        self.draws = ""

    def total(self):
        return sum(self.kinds.values())


def measure(root, seconds):
    """The share of a core each of `root`'s processes (and their threads) used over `seconds`."""
    before = {}
    for pid in descendants(root):
        for path in threads(pid):
            before[path] = cpu_seconds(path)
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    kinds, by_thread = {}, {}
    for pid in descendants(root):
        k = kind(pid)
        for path, name in threads(pid).items():
            now = cpu_seconds(path)
            if now is None:
                continue
            share = 100 * (now - (before.get(path) or 0)) / wall
            kinds[k] = kinds.get(k, 0) + share
            # Pool threads share a name: added up under it.
            key = f"{k}/{re.sub(r'[0-9]+$', '', name)}"
            by_thread[key] = by_thread.get(key, 0) + share
    return Sample(kinds, by_thread)


# ---- the window ----

def own_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def window_share(bbsintro, display, mute=False):
    """The window's share over MEASURE_S of its starfield, its music played to SDL's dummy device."""
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    args = [bbsintro, "--seed", "7", "--until", str(MEASURE_S + 5), "--quiet"] + (["--mute"] if mute else [])
    process = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(3)  # past the start, into the starfield, as on the page
        sample = measure(process.pid, MEASURE_S)
    finally:
        process.wait()
    return sample.total()


# ---- pages ----

class Served:
    """A folder served on loopback and one browser with one tab."""

    def __init__(self, folder, flags=cdp.FLAGS):
        self.server = serve_page.make_server(folder, 0)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.browser = cdp.Browser(WIDTH, HEIGHT, flags=flags)
        self.browser.open_page()

    def close(self):
        self.browser.close()
        self.server.shutdown()


# Counts what the page hands the canvas, without changing it.
COUNT_DRAWS = """(() => {
  const player = Module.bbsPlayer, draw = player.draw;
  window.benchDraws = {calls: 0, rects: 0, pixels: 0, since: performance.now()};
  player.draw = (heap, rgba, width, height, rects, frame) => {
    ++benchDraws.calls;
    for (let i = 0; i < rects.length; i += 4) { ++benchDraws.rects; benchDraws.pixels += rects[i + 2] * rects[i + 3]; }
    return draw(heap, rgba, width, height, rects, frame);
  };
  return true;
})()"""


def start_intro(served):
    served.browser.navigate(f"{served.base}/?seed=7")
    served.browser.wait_for("window.bbsintro && bbsintro.state.phase === 'ready'", timeout=30)
    served.browser.mouse(WIDTH // 2, HEIGHT // 2)
    served.browser.wait_for("bbsintro.stats.frames.length > 0", timeout=30)
    # Into the starfield: 2 s of pictures after the start.
    served.browser.wait_for("(() => { const g = bbsintro.stats.frames.filter(f => f[3]);"
                            " return g.length > 1 && g[g.length - 1][1] - g[0][1] >= 2000; })()",
                            timeout=120, interval=0.2)


def page_sample(folder, flags=cdp.FLAGS):
    served = Served(folder, flags)
    try:
        start_intro(served)
        served.browser.evaluate(COUNT_DRAWS)
        sample = measure(served.browser.process.pid, MEASURE_S)
        draws = served.browser.evaluate("[benchDraws, performance.now(), bbsintro.stats.refreshes.length,"
                                        " document.getElementById('picture').width,"
                                        " document.getElementById('picture').height]")
    finally:
        served.close()
    counted, now = draws[0], draws[1]
    seconds = (now - counted["since"]) / 1000
    sample.draws = (f"{counted['calls'] / seconds:.1f} draws/s, {counted['rects'] / max(1, counted['calls']):.1f} "
                    f"rectangles and {counted['pixels'] / max(1, counted['calls']) / 1000:.1f} kpx a draw, "
                    f"canvas {draws[3]} x {draws[4]}")
    return sample


FLOOR_SCRIPT = """
const canvas = document.querySelector('canvas');
const wanted = new URLSearchParams(location.search);
const strip = Number(wanted.get('strip') || 0);     // rows put each refresh
const rects = Number(wanted.get('rects') || 0);     // or this many 26 x 25 rectangles, spread
let context = null, image = null, y = 0, refreshes = 0;
if (canvas) {
  // The page's size: the largest 4:3 box in the window, in device pixels.
  const w = Math.round(innerWidth * devicePixelRatio), h = Math.round(innerHeight * devicePixelRatio);
  const box = Math.min(w, Math.floor(h * 4 / 3));
  canvas.style.width = box / devicePixelRatio + 'px';
  canvas.style.height = Math.floor(box * 3 / 4) / devicePixelRatio + 'px';
  // Or fewer pixels, stretched to the box by the browser.
  const fraction = Number(wanted.get('fraction') || 1);
  canvas.width = Math.round(box * fraction);
  canvas.height = Math.floor(canvas.width * 3 / 4);
  context = canvas.getContext('2d', {alpha: false, desynchronized: wanted.has('desynchronized')});
  // One image made once, as the page keeps its pixels in one place.
  image = new ImageData(canvas.width, canvas.height);
  for (let i = 3; i < image.data.length; i += 4) image.data[i] = 255;
}
function refresh() {
  ++refreshes;
  if (context) {
    image.data[(y * canvas.width + (refreshes %% canvas.width)) * 4] = refreshes & 255;  // a star moves
    if (rects > 0) {
      for (let i = 0; i < rects; ++i) {
        const x = (i * 197 + refreshes * 7) %% (canvas.width - 26), top = (i * 131 + refreshes * 3) %% (canvas.height - 25);
        context.putImageData(image, 0, 0, x, top, 26, 25);
      }
    } else if (strip > 0) {
      context.putImageData(image, 0, 0, 0, y, canvas.width, strip);
      y = (y + strip) %% (canvas.height - strip);
    } else {
      context.putImageData(image, 0, 0);
    }
  }
  requestAnimationFrame(refresh);
}
if (wanted.has('raf')) requestAnimationFrame(refresh);
window.floor = {get refreshes() { return refreshes; }, sound: null};
if (wanted.has('worklet')) {
  const code = "registerProcessor('silence', class extends AudioWorkletProcessor {" +
               " process(inputs, outputs) { return true; } });";
  const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
  const audio = new AudioContext({sampleRate: 49716, latencyHint: 1024 / 49716});
  audio.audioWorklet.addModule(url).then(() => {
    new AudioWorkletNode(audio, 'silence', {numberOfInputs: 0, outputChannelCount: [1]}).connect(audio.destination);
    return audio.resume();
  }).then(() => { floor.sound = audio.state; });
}
"""

# name, query; the canvas is left out of the page for floors that do not draw.
FLOORS = [
    ("nothing", ""),
    ("raf loop", "raf"),
    ("raf + whole canvas put", "raf&canvas"),
    ("raf + 16-row strip put", "raf&canvas&strip=16"),
    ("raf + 84 rectangles of 26 x 25 put", "raf&canvas&rects=84"),
    ("worklet of silence", "worklet"),
    ("raf + strip + worklet", "raf&canvas&strip=16&worklet"),
]


def write_floor_pages(folder):
    script = FLOOR_SCRIPT % {}
    for with_canvas in (False, True):
        canvas = ('<canvas style="position:fixed;left:0;top:0;image-rendering:pixelated"></canvas>'
                  if with_canvas else "")
        page = ("<!doctype html><html><head><meta charset='utf-8'><title>floor</title></head>"
                f"<body style='margin:0;background:#000'>{canvas}<script>{script}</script></body></html>")
        with open(os.path.join(folder, "canvas.html" if with_canvas else "index.html"), "w") as f:
            f.write(page)
    with open(os.path.join(folder, "favicon.ico"), "wb"):
        pass


def floor_sample(folder, query, flags=cdp.FLAGS):
    served = Served(folder, flags)
    try:
        name = "canvas.html" if "canvas" in query else "index.html"
        served.browser.navigate(f"{served.base}/{name}?{query}")
        if "worklet" in query:
            served.browser.wait_for("floor.sound === 'running'", timeout=30)
        time.sleep(1)
        sample = measure(served.browser.process.pid, MEASURE_S)
        sample.draws = served.browser.evaluate("`${(floor.refreshes / performance.now() * 1000).toFixed(1)} refreshes/s,"
                                               " canvas ${document.querySelector('canvas')?.width}"
                                               " x ${document.querySelector('canvas')?.height}`")
    finally:
        served.close()
    return sample


# ---- reports ----

def say_run(label, sample):
    kinds = ", ".join(f"{k} {v:.1f}" for k, v in sorted(sample.kinds.items()))
    print(f"  {label}: together {sample.total():.1f} % ({kinds}); {sample.draws}", flush=True)


def say_medians(label, samples):
    kinds = sorted({k for s in samples for k in s.kinds})
    parts = [f"{k} {statistics.median(s.kinds.get(k, 0) for s in samples):.1f}" for k in kinds]
    print(f"{label}: median together {statistics.median(s.total() for s in samples):.1f} % of a core "
          f"({', '.join(parts)})", flush=True)
    names = sorted({t for s in samples for t in s.threads})
    busiest = sorted(((statistics.median(s.threads.get(t, 0) for s in samples), t) for t in names), reverse=True)
    print("    busiest threads: " + ", ".join(f"{t} {v:.1f}" for v, t in busiest[:8] if v >= 0.3), flush=True)


def page(bbsintro, folder, others=()):
    """The page in `folder` beside the window; `others`: more builds of the page, measured in
    turn with it, for a before and after in one sitting."""
    xvfb, display = own_display()
    folders = [folder, *others]
    samples, windows, muted = {f: [] for f in folders}, [], []
    try:
        for run in range(RUNS):
            for f in folders:
                samples[f].append(page_sample(f))
                say_run(f"run {run + 1}{' ' + f if others else ''}", samples[f][-1])
            windows.append(window_share(bbsintro, display))
            muted.append(window_share(bbsintro, display, mute=True))
            print(f"  run {run + 1}: window {windows[-1]:.1f} %, muted {muted[-1]:.1f} %", flush=True)
    finally:
        xvfb.kill()
        xvfb.wait()
    for f in folders:
        say_medians(f"page, starfield{' (' + f + ')' if others else ''}", samples[f])
    print(f"window, starfield: median {statistics.median(windows):.1f} % of a core with its music "
          f"({', '.join(f'{w:.1f}' for w in windows)}); {statistics.median(muted):.1f} % with --mute", flush=True)


def floors(folder, flags=cdp.FLAGS, runs=RUNS, which=FLOORS):
    with tempfile.TemporaryDirectory(prefix="bbsintro-floor-") as pages:
        write_floor_pages(pages)
        for name, query in which:
            samples = []
            for run in range(runs):
                samples.append(floor_sample(pages, query, flags))
                say_run(f"{name} run {run + 1}", samples[-1])
            say_medians(f"floor '{name}'", samples)


FLAG_SETS = [
    ("sound output on (no --mute-audio)", tuple(f for f in cdp.FLAGS if f != "--mute-audio")),
    ("software GL (no --disable-gpu)", tuple(f for f in cdp.FLAGS if f != "--disable-gpu")),
]


def flags(folder):
    for label, flag_set in FLAG_SETS:
        print(f"-- {label}", flush=True)
        sample = page_sample(folder, flag_set)
        say_run("page", sample)
        floors(folder, flag_set, runs=1, which=[FLOORS[1], FLOORS[3], FLOORS[5]])


def arguments(usage):
    """BBSINTRO [PAGE_FOLDER] [MEASUREMENT ...] from the command line, as absolute paths."""
    args = sys.argv[1:]
    if not args or args[0] in ("-h", "--help"):
        sys.exit(usage)
    bbsintro = os.path.abspath(args.pop(0))
    folder = os.path.join(here, "..", "build", "web")
    if args and os.path.isdir(args[0]):
        folder = args.pop(0)
    if not os.path.isfile(os.path.join(folder, "bbsintro.wasm")):
        sys.exit(f"no built page in {folder} (scripts/web.sh build makes one)")
    if not os.access(bbsintro, os.X_OK):
        sys.exit(f"{bbsintro} is not a program (scripts/run.sh or cmake builds it)")
    return bbsintro, os.path.abspath(folder), args


def main():
    bbsintro, folder, wanted = arguments(__doc__)
    print(f"browser flags: {' '.join(cdp.FLAGS)}; window {WIDTH} x {HEIGHT}; {MEASURE_S} s a run", flush=True)
    wanted = wanted or ["page", "floors", "flags"]
    while wanted:
        what = wanted.pop(0)
        print(f"== {what}", flush=True)
        if what == "against" and wanted:
            page(bbsintro, folder, [os.path.abspath(wanted.pop(0))])
        elif what == "page":
            page(bbsintro, folder)
        elif what == "floors":
            floors(folder)
        elif what == "flags":
            flags(folder)
        else:
            sys.exit(f"page_cpu: unknown measurement '{what}'")


if __name__ == "__main__":
    main()
