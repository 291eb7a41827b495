#!/usr/bin/env python3
"""The web page in headless chromium: exact to the native program frame for frame and in
its sound, bad URL parameters refused, opened from disk, its icon, the picture's box in
device pixels at three sizes, real-time pacing on the display's refreshes, the start
overlay, the text left at the end, a hidden tab with and without sound, and the keys,
clicks, double clicks, taps and fullscreen of a person at the page; a board in the
address and board files dropped and chosen, bad ones said as the program says them; the
board editor; the player page's weight.

usage: page_test.py BBSINTRO PAGE_FOLDER [SCREENSHOT_FOLDER]"""
import base64
import gzip
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import tomllib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))

from cdp import Browser, BrowserError  # noqa: E402
from native_report import native_report  # noqa: E402
import serve_page  # noqa: E402

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FRAME_HZ = 25_175_000 / (800 * 449)  # mode 13h
CENTRE = (640, 480)
DOUBLE_CLICK_MS = 300  # the page's double-click interval
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print(f"  FAILED: {message}", flush=True)
    return condition


class Page:
    def __init__(self, browser, base):
        self.browser, self.base = browser, base

    def load(self, query, fragment=""):
        if fragment:
            # Only the fragment may differ from the page shown: leave it first, so that the
            # page loads anew rather than moving within itself.
            self.browser.navigate("about:blank")
        self.browser.navigate(f"{self.base}/?{query}{fragment}")
        return self.browser.wait_for("window.bbsintro && bbsintro.state.phase !== 'loading' && "
                                     "bbsintro.state.phase", timeout=20)

    def value(self, expression):
        return self.browser.evaluate(expression)

    def wait_end(self, timeout):
        return self.browser.wait_for("bbsintro.stats.exitCode !== null && {code: bbsintro.stats.exitCode}",
                                     timeout=timeout, interval=0.2)["code"]

    def fullscreen(self):
        return self.value("document.fullscreenElement !== null")

    def wait_fullscreen(self, on):
        """Whether fullscreen became `on`: the browser switches a moment later, waited for."""
        try:
            self.browser.wait_for(f"(document.fullscreenElement !== null) === {'true' if on else 'false'}",
                                  timeout=30)
        except BrowserError:
            pass
        return self.fullscreen() == on

    def wait_frames(self):
        """Waits until the run has handed over its first frame: it is under way."""
        self.browser.wait_for("bbsintro.stats.frames.length > 0", timeout=60)

    def wait_graphics_span(self, ms):
        """Waits until the graphics frames span `ms` on the page's clock, however long the
        page takes to get there."""
        self.browser.wait_for("(() => { const g = bbsintro.stats.frames.filter(f => f[3]);"
                              f" return g.length > 1 && g[g.length - 1][1] - g[0][1] >= {ms}; }})()",
                              timeout=300, interval=0.2)


def centre_of(page, element_id):
    return page.value(f"(() => {{ const r = document.getElementById('{element_id}').getBoundingClientRect();"
                      " return [r.x + r.width / 2, r.y + r.height / 2]; })()")


def test_exact(page, bbsintro, query, native_args, fragment="", give=None):
    """`give`, when given, hands the page what it needs after loading (a board file)."""
    print(f"exactness: ?{query}{fragment[:16]} against --headless {' '.join(native_args)}", flush=True)
    expected, code = native_report(bbsintro, native_args)
    phase = page.load(query, fragment)
    if give is not None:
        phase = give(page)
    check(phase == "ready", f"the page is ready to start (phase {phase})")
    page.browser.mouse(*CENTRE)
    page.browser.wait_for("document.title.startsWith('bbsintro exit ')", timeout=120, interval=0.2)
    got = page.value("document.getElementById('report').textContent").splitlines()
    check(page.value("document.title") == f"bbsintro exit {code}", f"the title says exit {code}")
    if not check(len(got) == len(expected), f"{len(got)} report lines, {len(expected)} expected"):
        return
    wrong = [(g, e) for g, e in zip(got, expected) if g != e]
    check(not wrong, f"{len(wrong)} lines differ, the first: page '{wrong[0][0] if wrong else ''}', "
                     f"native '{wrong[0][1] if wrong else ''}'")
    print(f"  {len(got) - 2} frames and {got[-2]} equal", flush=True)


def board_link(bbsintro, board_file):
    done = subprocess.run([bbsintro, "--board-link", board_file], capture_output=True, text=True, check=True)
    return done.stdout.strip()


def test_board_link(page, bbsintro):
    """The example board in a link: the run equals the native one with that board file, and
    the exit text shows its lines on their rows."""
    board_file = os.path.join(SOURCE_DIR, "examples", "box.toml")
    fragment = board_link(bbsintro, board_file)
    check(fragment.startswith("#board="), f"--board-link prints the page's fragment, got '{fragment[:20]}'")
    test_exact(page, bbsintro, "seed=7&key-at=6&fast=1&report=1", ["--seed", "7", "--key-at", "6", "--board",
                                                                    board_file], fragment)
    print("the board link's lines on the exit text", flush=True)
    rows = page.value("document.getElementById('text').hidden ? [] :"
                      " document.getElementById('text').innerText.split('\\n')")
    with open(board_file, "rb") as f:
        lines = tomllib.load(f)["line"]
    for line in lines:
        shown = rows[line["row"] - 1].rstrip() if line["row"] <= len(rows) else ""
        check(shown == line["text"].rstrip(), f"row {line['row']} shows '{line['text'].strip()[:30]}...', "
                                              f"got '{shown.strip()[:30]}'")


def test_bad_board_links(page, bbsintro):
    print("bad board links", flush=True)
    good = board_link(bbsintro, os.path.join(SOURCE_DIR, "examples", "box.toml"))
    cases = [
        ("#board=" + good[7:-40], "the board in the address: it ends inside its song"),
        (good + "AAAA", "bytes follow the board's song"),
        ("#board=Zm9v*", "which base64url has not"),
        ("#board=" + "A" * 90_000, "characters long; a link carries at most"),
        ("#song=x", "holds a board as #board="),
    ]
    for fragment, said in cases:
        phase = page.load("fast=1", fragment)
        message = page.value("document.getElementById('message').hidden ? '' : "
                             "document.getElementById('message').textContent")
        check(phase == "refused", f"{fragment[:20]}: refused (phase {phase})")
        check(said in message and "\n" not in message, f"{fragment[:20]}: one line saying '{said}', got '{message}'")


def drop_files(page, files):
    """Drops `files` (name and bytes) on the page as a person would from a file manager, and
    returns the phase the page comes to."""
    read = page.value("bbsintro.state.boardFilesRead")
    parts = ", ".join(f"new File([Uint8Array.from(atob('{base64.b64encode(data).decode()}'), c => c.charCodeAt(0))],"
                      f" {json.dumps(name)})" for name, data in files)
    page.value("(() => { const t = new DataTransfer();"
               f" for (const f of [{parts}]) t.items.add(f);"
               " window.dispatchEvent(new DragEvent('drop', {dataTransfer: t, bubbles: true, cancelable: true}));"
               " })()")
    return wait_board_read(page, read)


def choose_files(page, paths):
    """Chooses `paths` with the page's board button's file chooser."""
    read = page.value("bbsintro.state.boardFilesRead")
    root = page.browser.send("DOM.getDocument")["root"]["nodeId"]
    node = page.browser.send("DOM.querySelector", {"nodeId": root, "selector": "#board-file"})["nodeId"]
    page.browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(p) for p in paths]})
    return wait_board_read(page, read)


def wait_board_read(page, before):
    """The phase the page is in once the files given after `before` were read."""
    return page.browser.wait_for(f"bbsintro.state.boardFilesRead > {before} && bbsintro.state.phase", timeout=60)


def page_message(page):
    return page.value("document.getElementById('message').hidden ? '' : "
                      "document.getElementById('message').textContent")


def test_board_files(page, bbsintro):
    """A board file with its song, chosen and dropped: the run equals the native one with
    that file, the address then carries the board; bad files say what the program says."""
    examples = os.path.join(SOURCE_DIR, "examples")
    box, song = os.path.join(examples, "box.toml"), os.path.join(examples, "box.hsc")
    native = ["--seed", "7", "--key-at", "6", "--board", box]
    test_exact(page, bbsintro, "seed=7&key-at=6&fast=1&report=1", native, give=lambda p: choose_files(p, [box, song]))
    check(page.value("window.location.hash") == board_link(bbsintro, box),
          "the address carries the chosen board as --board-link gives it")
    files = [(os.path.basename(p), open(p, "rb").read()) for p in (song, box)]
    test_exact(page, bbsintro, "seed=7&key-at=6&fast=1&report=1", native, give=lambda p: drop_files(p, files))

    print("bad board files", flush=True)
    with open(box, encoding="utf-8") as f:
        good = f.read()
    cases = [
        ("a key that is none", good.replace("[[line]]\nrow = 5", "[[line]]\nrows = 5"), True),
        ("a row off the screen", good.replace("row = 8", "row = 25"), True),
        ("a character outside CP437", good.replace("Node 1", "Node \u20ac"), True),
        ("bad TOML", good.replace('song = "box.hsc"', 'song = "box.hsc'), True),
        ("its song not given", good, False),
    ]
    with tempfile.TemporaryDirectory(prefix="bbsintro-boards-") as tmp:
        for name, text, with_song in cases:
            with open(os.path.join(tmp, "my.toml"), "w", encoding="utf-8") as f:
                f.write(text)
            given = [("my.toml", text.encode())] + ([files[0]] if with_song else [])
            if with_song:
                with open(os.path.join(tmp, "box.hsc"), "wb") as f:
                    f.write(files[0][1])
            else:
                os.remove(os.path.join(tmp, "box.hsc"))
            native_error = subprocess.run([os.path.abspath(bbsintro), "--check-board", "my.toml"], cwd=tmp,
                                          capture_output=True, text=True)
            phase = drop_files(page, given)
            message = page_message(page)
            check(phase == "refused", f"{name}: refused (phase {phase})")
            if with_song:
                expected = native_error.stderr.strip().removeprefix("bbsintro: ")
                check(native_error.returncode == 2 and message == expected,
                      f"{name}: the page says what the program says: '{message}', the program '{expected}'")
            else:
                check(message.startswith("my.toml:") and "box.hsc was not given" in message,
                      f"{name}: the page asks for the song with line and key, got '{message}'")
    # A good board mends a refused one.
    check(drop_files(page, files) == "ready" and page_message(page) == "", "a good board file after a bad one is taken")


def centre_of_selector(page, selector):
    """The centre of the element, scrolled into view first, as a person would."""
    return page.value(f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
                      " e.scrollIntoView({block: 'center'});"
                      " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")


def click(page, selector):
    page.browser.mouse(*centre_of_selector(page, selector))


def type_into(page, selector, typed, replace=True):
    """Clicks into the field and types `typed` there, over all it held when `replace`."""
    click(page, selector)
    if replace:
        page.value(f"document.querySelector({json.dumps(selector)}).select()")
    page.browser.send("Input.insertText", {"text": typed})


def wait_file(path):
    """Waits for a download to be complete: the browser gives it its name at the end."""
    deadline = time.monotonic() + 60
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise BrowserError(f"no download {os.path.basename(path)} in 60 s")
        time.sleep(0.1)
    with open(path, "rb") as f:
        return f.read()


def wait_preview_end(page):
    page.browser.wait_for("bbsEditor.state.preview === 'ended' || bbsEditor.state.preview === 'refused'",
                          timeout=120, interval=0.1)
    return page.value("(() => { const d = document.getElementById('preview').contentDocument;"
                      " const t = d.getElementById('text');"
                      " return t.hidden ? [] : t.innerText.split('\\n'); })()")


def field_fault(page, line):
    return page.value(f"document.getElementById('line-text-{line}').closest('.line').querySelector('.fault')"
                      ".textContent")


def test_editor(page, bbsintro, shots):
    """The board editor: a line typed (a character of the code page clicked in) shows on the
    preview's exit screen; faults show at their fields in the program's words; the board
    file and .COM downloaded, the .COM equal to --write-com's with that board file; the
    copied link opens the same board; the editor's look at desktop and phone size."""
    print("the board editor", flush=True)
    examples = os.path.join(SOURCE_DIR, "examples")
    with tempfile.TemporaryDirectory(prefix="bbsintro-editor-") as tmp:
        page.browser.send("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": tmp}, session=False)
        page.browser.send("Browser.grantPermissions", {"origin": page.base, "permissions": [
            "clipboardReadWrite", "clipboardSanitizedWrite"]}, session=False)
        page.browser.navigate(f"{page.base}/edit.html")
        page.browser.wait_for("window.bbsEditor && bbsEditor.state.preview === 'ready'", timeout=60)
        check(page.value("bbsEditor.state.faults.length") == 0, "the compiled-in board opens without a fault")
        check(page.value("document.getElementById('line-text-1').value").strip().startswith("Copper Lantern"),
              "the editor opens with the compiled-in board")

        # A line typed, with characters clicked in from the code page, on a row of its own.
        type_into(page, "#line-text-8", "Typed here ")
        click(page, ".glyph[data-code='178']")  # B2h, a block
        click(page, ".glyph[data-code='205']")  # CDh, a double line
        page.browser.send("Input.insertText", {"text": " end"})
        type_into(page, "#line-row-8", "12")
        typed = "Typed here ▓═ end"
        held = page.value("document.getElementById('line-text-8').value")
        check(held == typed, f"the line holds what was typed and clicked, got {held!r}")
        check(page.value("document.getElementById('line-text-8').closest('.line').querySelector('.count')"
                         ".textContent") == f"{len(typed)} / 80", "the line's count follows the typing")
        click(page, "#exit-screen")
        rows = wait_preview_end(page)
        shown = rows[11].rstrip() if len(rows) > 11 else ""
        check(shown == typed, f"the preview's exit screen shows the typed line on row 12, got {shown!r}")

        # Faults at their fields, in the words of the program's own check of a board file.
        type_into(page, "#line-row-8", "25")
        fault = field_fault(page, 8)
        with open(os.path.join(tmp, "bad.toml"), "w", encoding="utf-8") as f:
            f.write("scroll = \"s\"\n[[line]]\nrow = 25\ntext = \"x\"\n")
        native = subprocess.run([os.path.abspath(bbsintro), "--check-board", "bad.toml"], cwd=tmp,
                                capture_output=True, text=True)
        said = native.stderr.strip().split("key 'line[1].row': ", 1)[-1]
        check(fault == said and native.returncode == 2,
              f"a row off the screen: the line's field says what the program says, '{fault}' against '{said}'")
        check(page.value("document.getElementById('line-row-8').getAttribute('aria-invalid')") == "true",
              "the row's field is marked")
        check(page.value("['restart', 'exit-screen', 'download-board', 'download-com', 'copy-link']"
                         ".every((id) => document.getElementById(id).disabled)"),
              "nothing runs or is made while a field is at fault")
        type_into(page, "#scroll", " 5 €", replace=False)
        scroll_fault = page.value("document.getElementById('scroll-fault').textContent")
        check("'€' (U+20AC), is not in code page 437" in scroll_fault,
              f"a character outside the code page is said at the scroll text, got '{scroll_fault}'")
        page.browser.send("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": "Backspace", "code": "Backspace",
                                                     "windowsVirtualKeyCode": 8})
        type_into(page, "#line-row-8", "12")
        faults = page.value("bbsEditor.state.faults")
        check(faults == [], f"mended, the board has no fault: {faults}")

        # A song loaded; the board file and the .COM downloaded.
        root = page.browser.send("DOM.getDocument")["root"]["nodeId"]
        node = page.browser.send("DOM.querySelector", {"nodeId": root, "selector": "#song-file"})["nodeId"]
        page.browser.send("DOM.setFileInputFiles", {"nodeId": node, "files": [os.path.abspath(os.path.join(examples, "box.hsc"))]})
        page.browser.wait_for("document.getElementById('song-name').textContent.startsWith('box.hsc')", timeout=30)
        click(page, "#download-board")
        board_text = wait_file(os.path.join(tmp, "myboard.toml")).decode()
        click(page, "#download-com")
        com = wait_file(os.path.join(tmp, "BBSINTRO.COM"))
        with open(os.path.join(examples, "box.hsc"), "rb") as src, open(os.path.join(tmp, "box.hsc"), "wb") as dst:
            dst.write(src.read())
        board_file = os.path.join(tmp, "myboard.toml")
        checked = subprocess.run([bbsintro, "--check-board", board_file], capture_output=True, text=True)
        check(checked.returncode == 0 and 'song = "box.hsc"' in board_text and typed in board_text,
              f"the downloaded board file is good: {checked.stderr.strip()}")
        native_com = os.path.join(tmp, "native.com")
        subprocess.run([bbsintro, "--write-com", native_com, "--board", board_file], check=True)
        with open(native_com, "rb") as f:
            expected = f.read()
        check(com == expected, f"the downloaded .COM ({len(com)} bytes) equals --write-com's ({len(expected)} bytes)")

        # The link copied opens the same board on the player page.
        click(page, "#copy-link")
        page.browser.wait_for("document.getElementById('status').textContent.startsWith('link copied')", timeout=30)
        link = page.value("navigator.clipboard.readText()")
        fragment = board_link(bbsintro, board_file)
        check(link == f"{page.base}/index.html{fragment}", f"the link copied is the page with --board-link's fragment, "
                                                          f"got {link[:60]}...")
        desktop_editor(page, shots)
        page.browser.navigate(link)
        page.browser.wait_for("window.bbsintro && bbsintro.state.phase !== 'loading'", timeout=30)
        check(page.value("bbsintro.state.phase") == "ready" and
              page.value("Module.UTF8ToString(Module._bbs_board_fragment())") == fragment,
              "the copied link opens the player ready with that board")
        test_exact(page, bbsintro, "seed=7&key-at=6&fast=1&report=1", ["--seed", "7", "--key-at", "6", "--board",
                                                                        board_file], fragment)
    phone_editor(page, shots)


def desktop_editor(page, shots):
    try:
        page.browser.send("Emulation.setDeviceMetricsOverride", {"width": 1280, "height": 800, "deviceScaleFactor": 1,
                                                                "mobile": False})
        page.value("window.scrollTo(0, 0)")
        page.browser.screenshot(os.path.join(shots, "editor-desktop.png"))
    finally:
        page.browser.send("Emulation.clearDeviceMetricsOverride")


def phone_editor(page, shots):
    print("the board editor at a phone's size", flush=True)
    try:
        page.browser.send("Emulation.setDeviceMetricsOverride", {"width": 390, "height": 844, "deviceScaleFactor": 3,
                                                                "mobile": True})
        page.browser.navigate(f"{page.base}/edit.html")
        page.browser.wait_for("window.bbsEditor && bbsEditor.state.preview === 'ready'", timeout=60)
        sizes = page.value("(() => { const p = document.getElementById('preview').getBoundingClientRect();"
                           " return [document.documentElement.scrollWidth, innerWidth, p.width, p.height, p.top]; })()")
        check(sizes[0] <= sizes[1], f"nothing wider than the phone's screen ({sizes[0]} for {sizes[1]})")
        check(sizes[2] >= 300 and abs(sizes[2] * 3 - sizes[3] * 4) <= 8 and sizes[4] < 200,
              f"the preview is on top, 4:3 and most of the width ({sizes[2:]})")
        page.browser.screenshot(os.path.join(shots, "editor-phone.png"))
        click(page, "#exit-screen")
        rows = wait_preview_end(page)
        check(any("Copper Lantern" in r for r in rows), "the phone's preview shows the exit screen")
        page.value("window.scrollTo(0, 0)")
        page.browser.screenshot(os.path.join(shots, "editor-phone-exit.png"))
    finally:
        page.browser.send("Emulation.clearDeviceMetricsOverride")


def test_weight(folder):
    print("the player page's weight", flush=True)
    total = sum(len(gzip.compress(open(os.path.join(folder, n), "rb").read(), 9))
                for n in ("index.html", "bbsintro.js", "bbsintro.wasm"))
    check(total <= 150_000, f"the page loads at most 150 KB gzipped, {total:,} bytes")
    print(f"  {total:,} bytes gzipped", flush=True)


BAD_QUERIES = [
    ("seed=abc", "seed takes a whole number"),
    ("seed=4294967296", "seed takes a whole number"),
    ("key-at=", "key-at"),
    ("key-at", "key-at needs a value"),
    ("until=5s", "until takes a time in seconds"),
    ("start-mode=text40", "start-mode takes text25, text50 or mode13"),
    ("fast=2", "fast takes 1 or 0"),
    ("colour=1", "unknown URL parameter 'colour'"),
    ("seed=1%zz", "malformed % escape"),
    ("seed=7&trace=x", "unknown URL parameter 'trace'"),
]


def test_bad_parameters(page):
    print("bad URL parameters", flush=True)
    for query, said in BAD_QUERIES:
        phase = page.load(query)
        message = page.value("document.getElementById('message').hidden ? '' : "
                             "document.getElementById('message').textContent")
        check(phase == "refused", f"?{query}: refused (phase {phase})")
        check(said in message and "\n" not in message, f"?{query}: one line saying '{said}', got '{message}'")
        page.browser.mouse(*CENTRE)
        page.browser.key("Space", " ", 32, " ")
        # Nothing to wait for: a start would show at once; this only lets the page's
        # handlers run.
        time.sleep(0.1)
        check(page.value("bbsintro.stats.startAt === null && bbsintro.stats.frames.length === 0"),
              f"?{query}: a click and a key do not start the intro")


def refresh_counts(refreshes, begin, end):
    """From the page's record of what each refresh showed, between two times on its clock:
    the refreshes, those that showed the frame the one before showed, and frames drawn
    beyond the one a refresh showed."""
    within = [r for r in refreshes if begin <= r[0] <= end]
    repeated = sum(1 for a, b in zip(within, within[1:]) if b[1] == a[1])
    unseen = sum(max(0, r[2] - 1) for r in within)
    return {"refreshes": len(within), "repeated": repeated, "unseen": unseen}


def test_from_disk(page, folder):
    print("opened from disk, the page says it must be served", flush=True)
    page.browser.navigate("file://" + os.path.abspath(os.path.join(folder, "index.html")))
    message = page.value("document.getElementById('message').hidden ? '' : "
                         "document.getElementById('message').textContent")
    check("must be served" in message and "scripts/web.sh" in message, f"the page says how to serve it: '{message}'")
    check(page.value("document.getElementById('overlay').hidden"), "no 'loading' left on the page")


def test_favicon(page):
    print("the page's icon", flush=True)
    page.load("")
    icon = page.value("(async () => { const link = document.querySelector('link[rel=icon]');"
                      " const r = await fetch(link.href); const b = new Uint8Array(await r.arrayBuffer());"
                      " return [r.status, r.headers.get('content-type'), b[1], b[2], b[3], b.length]; })()")
    check(icon[0] == 200 and icon[1] == "image/png" and bytes(icon[2:5]) == b"PNG" and icon[5] > 100,
          f"favicon.png is served as a PNG, got {icon}")


SIZES = [(1280, 800, 1), (500, 1200, 1), (390, 844, 3)]


def test_sizes(page):
    print("the picture's box in device pixels and the exit text, at three sizes", flush=True)
    try:
        for width, height, dpr in SIZES:
            name = f"{width} x {height} at pixel ratio {dpr}"
            page.browser.send("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                                    "deviceScaleFactor": dpr, "mobile": dpr > 1})
            page.load("seed=7&key-at=3&fast=1")
            page.browser.mouse(width / 2, height / 2)
            check(page.wait_end(60) == 0, f"{name}: the run ended")
            # The picture's box as laid out (the canvas itself is hidden at the end).
            box = page.value("(() => { const c = document.getElementById('picture'); const s = c.style;"
                             " return [parseFloat(s.left), parseFloat(s.top), parseFloat(s.width),"
                             " parseFloat(s.height), c.width, c.height, innerWidth, innerHeight,"
                             " devicePixelRatio]; })()")
            x, y, w, h, cw, ch, iw, ih, ratio = box
            check(ratio == dpr, f"{name}: the pixel ratio is {ratio}")
            check(abs(cw - w * dpr) < 0.51 and abs(ch - h * dpr) < 0.51,
                  f"{name}: the canvas has its box's device pixels ({cw} x {ch} for {w * dpr} x {h * dpr})")
            check(abs(cw * 3 - ch * 4) <= 4, f"{name}: the canvas is 4:3 ({cw} x {ch})")
            check(abs(x - (iw - w) / 2) <= 1 and abs(y - (ih - h) / 2) <= 1, f"{name}: the box is centred")
            check(abs(w - iw) <= 1 or abs(h - ih) <= 1, f"{name}: the box fills the width or the height")
            text = page.value("(() => { const t = document.getElementById('text'); const r = t.getBoundingClientRect();"
                              " return [r.x, r.y, r.width, r.height, parseFloat(getComputedStyle(t).fontSize),"
                              " t.scrollWidth <= t.clientWidth]; })()")
            check(abs(text[0] - x) <= 1 and abs(text[2] - w) <= 1 and abs(text[3] - h) <= 1,
                  f"{name}: the exit text fills the picture's box ({text[:4]} against {box[:4]})")
            check(text[4] >= 10, f"{name}: the exit text is readable, {text[4]:.1f} px")
            check(text[5], f"{name}: the exit text's 80 columns fit its box")
    finally:
        page.browser.send("Emulation.clearDeviceMetricsOverride")


def test_hidden_tab(page):
    print("a hidden tab: the music goes on without a gap, the run with it", flush=True)
    page.load("seed=7")
    page.browser.mouse(*CENTRE)
    page.wait_graphics_span(1_000)
    before = page.value("[bbsintro.stats.audio, bbsintro.stats.frames.length]")
    other = page.browser.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
    try:
        page.browser.wait_for("document.visibilityState === 'hidden'", timeout=30)
        hidden_at = page.value("performance.now()")
        # Two seconds of frames on the page's clock, however long that takes.
        page.browser.wait_for(f"bbsintro.stats.frames.filter(f => f[1] > {hidden_at}).length > 140", timeout=120)
    finally:
        page.browser.send("Target.closeTarget", {"targetId": other}, session=False)
    page.browser.wait_for("document.visibilityState === 'visible'", timeout=30)
    shown = page.value("bbsintro.stats.frames.length")
    page.browser.wait_for(f"bbsintro.stats.frames.length > {shown + 70}", timeout=120)
    after = page.value("bbsintro.stats.audio")
    if check(before[0] is not None and after is not None, "the page has sound"):
        print(f"  played as silence while hidden: {after['starvedMs'] - before[0]['starvedMs']:.1f} ms in "
              f"{after['gaps'] - before[0]['gaps']} gaps", flush=True)
        # Said, not held: a gap here depends on how busy the machine is. What a hidden tab
        # changes is held above: the run went on at the music's pace (a run paced by
        # timers there gets about a frame a second and would not reach 140 frames).
    hidden_frames = page.value(f"bbsintro.stats.frames.filter(f => f[1] > {hidden_at})")
    check(not any(f[4] for f in hidden_frames[:140]), "nothing drawn while hidden")
    page.browser.key("Space", " ", 32, " ")


def test_hidden_tab_muted(page):
    print("a hidden tab without sound: the run pauses and goes on where it was", flush=True)
    page.load("seed=7&mute=1")
    page.browser.mouse(*CENTRE)
    page.wait_graphics_span(500)
    other = page.browser.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
    try:
        page.browser.wait_for("document.visibilityState === 'hidden'", timeout=30)
        hidden_at = page.value("performance.now()")
        last = page.value("bbsintro.stats.frames[bbsintro.stats.frames.length - 1]")
        page.browser.wait_for(f"performance.now() - {hidden_at} > 1500", timeout=30)
        during = page.value(f"bbsintro.stats.frames.filter(f => f[1] > {hidden_at} + 100).length")
        check(during == 0, f"no frames run while hidden, {during} came")
    finally:
        page.browser.send("Target.closeTarget", {"targetId": other}, session=False)
    page.browser.wait_for("document.visibilityState === 'visible'", timeout=30)
    page.browser.wait_for(f"bbsintro.stats.frames.some(f => f[1] > {hidden_at} + 1500)", timeout=60)
    resumed = page.value(f"bbsintro.stats.frames.filter(f => f[0] > {last[0]})")
    check(resumed and resumed[0][0] == last[0] + 1 and resumed[0][2] - last[2] < 15,
          "shown again, the run goes on from the frame it paused at")
    page.browser.key("Space", " ", 32, " ")


def test_real_time(page, shots):
    print("real time: overlay, fullscreen keys, 70 Hz, a key, the text left behind", flush=True)
    check(page.load("report=1") == "ready", "the page is ready to start")
    overlay = page.value("document.getElementById('overlay').hidden ? '' : "
                         "document.getElementById('overlay').textContent")
    check(overlay == "click or press a key to start", f"the start overlay shows, got '{overlay}'")
    page.browser.screenshot(os.path.join(shots, "overlay.png"))
    page.browser.mouse(*CENTRE)
    check(page.value("bbsintro.state.phase") == "running", "the click started the intro")
    check(page.value("bbsintro.stats.keys") == 0, "the start click is not the intro's key")
    page.wait_frames()
    page.browser.key("F11", "F11", 122)
    check(page.wait_fullscreen(True), "F11 turns fullscreen on")
    page.browser.key("F11", "F11", 122)
    check(page.wait_fullscreen(False), "F11 again turns it off")
    page.browser.mouse(*centre_of(page, "fullscreen"))
    check(page.wait_fullscreen(True), "the small button turns fullscreen on")
    page.browser.mouse(*centre_of(page, "fullscreen"))
    check(page.wait_fullscreen(False), "the small button again turns it off")
    check(page.value("bbsintro.stats.keys") == 0 and page.value("bbsintro.state.phase") == "running",
          "fullscreen keys and the button do not reach the PC")
    page.wait_graphics_span(5_000)
    page.browser.screenshot(os.path.join(shots, "starfield.png"))
    page.wait_graphics_span(10_050)
    frames = page.value("bbsintro.stats.frames")
    graphics = [f for f in frames if f[3]]
    span = [f for f in graphics if f[1] - graphics[0][1] <= 10_000] if graphics else []
    if check(len(span) > 600 and span[-1][1] - span[0][1] > 9_900, f"10 s of the starfield ({len(span)} frames)"):
        rate = (len(span) - 1) * 1000 / (span[-1][1] - span[0][1])
        print(f"  {rate:.3f} frames a second on the page's clock over 10 s of the starfield", flush=True)
        check(abs(rate / FRAME_HZ - 1) < 0.01, f"70.086 Hz within 1 %, got {rate:.3f}")
        shown = sum(1 for f in span if f[4])
        refresh = page.value("bbsintro.state.refreshHz")
        print(f"  {shown} of them drawn for a display of {refresh} Hz", flush=True)
        counts = refresh_counts(page.value("bbsintro.stats.refreshes"), span[0][1], span[-1][1])
        print(f"  {counts['refreshes']} refreshes: {counts['repeated']} repeated a picture, "
              f"{counts['unseen']} frames drawn that no refresh showed", flush=True)
        check(counts["refreshes"] >= min(refresh, 70) * 10 * 0.98, "a record of every refresh")
        if refresh <= 70:
            check(counts["repeated"] == 0, "no refresh repeated a picture")
        check(counts["unseen"] == 0, "no frame was drawn that no refresh showed")
        queues = [f[5] for f in span if f[5] >= 0]
        if check(len(queues) > len(span) // 2, "sound was queued each frame"):
            median = statistics.median(queues)
            print(f"  sound queued: median {median:.1f} ms, from {min(queues):.1f} to {max(queues):.1f} ms",
                  flush=True)
            check(30 <= median <= 60, f"30 to 60 ms of sound queued, median {median:.1f} ms")
        audio = page.value("bbsintro.stats.audio")
        check(audio is not None and audio["rateHz"] == 49716 and not audio["resampled"],
              f"sound at the chip's own rate, got {audio}")
    page.browser.key("Space", " ", 32, " ")
    check(page.value("bbsintro.stats.keys") == 1, "the key reached the PC")
    code = page.wait_end(60)
    check(code == 0, f"the run ended with exit 0, got {code}")
    text = page.value("document.getElementById('text').hidden ? '' : document.getElementById('text').innerText")
    check("Dial:" in text, "the exit text is on the page")
    selected = page.value("(() => { const s = getSelection(); s.selectAllChildren(document.getElementById('text'));"
                          " return s.toString(); })()")
    check("Dial:" in selected and page.value("getComputedStyle(document.getElementById('text')).userSelect")
          == "text", "the exit text can be selected")
    check(page.value("!document.getElementById('again').hidden"), "'play again' shows")
    page.value("getSelection().removeAllRanges()")
    page.browser.screenshot(os.path.join(shots, "exit.png"))


def wait_past_double_click(page):
    """Waits until the page's clock is past the double-click interval after the start,
    so that the next click is a click of its own."""
    page.browser.wait_for(f"performance.now() - bbsintro.stats.startAt > {DOUBLE_CLICK_MS}", timeout=30)


def test_tap_and_play_again(page):
    print("a tap is the intro's key; 'play again' starts a new run", flush=True)
    page.load("fast=1&report=1")
    page.browser.mouse(*CENTRE)
    page.wait_frames()
    wait_past_double_click(page)
    page.browser.tap(*CENTRE)
    # Without the tap the run would go on to the 600 s limit and end with 124.
    check(page.wait_end(60) == 0, "the tap ended the intro")
    check(page.value("bbsintro.stats.keys") == 1, "one key from the tap")
    page.browser.mouse(*centre_of(page, "again"))
    check(page.value("bbsintro.state.phase") == "running", "'play again' started a new run")
    page.wait_frames()
    page.browser.key("KeyQ", "q", 81, "q")
    check(page.wait_end(60) == 0, "a key ended the second run")


def test_double_click(page):
    print("a double click gives fullscreen and leaves the intro running; a click is its key", flush=True)
    page.load("fast=1&report=1")
    page.browser.mouse(*CENTRE)
    page.wait_frames()
    wait_past_double_click(page)
    page.browser.mouse(*CENTRE, clicks=2)
    check(page.wait_fullscreen(True), "the double click turned fullscreen on")
    clicked = page.value("performance.now()")
    page.browser.wait_for(f"performance.now() - {clicked} > {2 * DOUBLE_CLICK_MS}", timeout=30)
    check(page.value("bbsintro.stats.doubleClicks") == 1 and page.value("bbsintro.stats.keys") == 0 and
          page.value("bbsintro.state.phase") == "running", "neither click of the double click reached the PC")
    page.browser.mouse(*CENTRE, clicks=2)
    check(page.wait_fullscreen(False), "a second double click turns it off")
    clicked = page.value("performance.now()")
    page.browser.wait_for(f"performance.now() - {clicked} > {2 * DOUBLE_CLICK_MS}", timeout=30)
    clicked = page.value("performance.now()")
    page.browser.mouse(*CENTRE)
    check(page.wait_end(60) == 0, "a single click ended the intro")
    key_at = page.value("bbsintro.stats.lastKeyAt")
    check(page.value("bbsintro.stats.keys") == 1 and key_at - clicked >= DOUBLE_CLICK_MS,
          f"the click became the key when the interval ended ({key_at - clicked:.0f} ms after it)")


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    bbsintro, folder = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) == 4 else os.path.join(folder, "..", "web-test")
    os.makedirs(shots, exist_ok=True)
    server = serve_page.make_server(folder, 0)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = Browser()
    try:
        browser.open_page()
        page = Page(browser, f"http://127.0.0.1:{server.server_address[1]}")
        test_exact(page, bbsintro, "seed=7&key-at=6&fast=1&report=1", ["--seed", "7", "--key-at", "6"])
        test_exact(page, bbsintro, "seed=7&key-at=6&start-mode=text50&fast=1&report=1",
                   ["--seed", "7", "--key-at", "6", "--start-mode", "text50"])
        test_exact(page, bbsintro, "seed=3&key-at=2.5&start-mode=mode13&fast=1&report=1",
                   ["--seed", "3", "--key-at", "2.5", "--start-mode", "mode13"])
        test_exact(page, bbsintro, "seed=11&break-at=4&fast=1&report=1", ["--seed", "11", "--break-at", "4"])
        test_bad_parameters(page)
        test_board_link(page, bbsintro)
        test_bad_board_links(page, bbsintro)
        test_board_files(page, bbsintro)
        test_editor(page, bbsintro, shots)
        test_weight(folder)
        test_from_disk(page, folder)
        test_favicon(page)
        test_sizes(page)
        test_tap_and_play_again(page)
        test_double_click(page)
        test_real_time(page, shots)
        test_hidden_tab(page)
        test_hidden_tab_muted(page)
    except BrowserError as error:
        failures.append(str(error))
        print(f"  FAILED: {error}")
    finally:
        browser.close()
        server.shutdown()
    if failures:
        print(f"page test: {len(failures)} checks failed")
        sys.exit(1)
    print(f"page test: all passed (screenshots in {os.path.normpath(shots)})")


if __name__ == "__main__":
    main()
