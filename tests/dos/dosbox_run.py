"""One run of DOS programs in Debian's dosbox, driven as a person at its window would: a
scratch folder mounted as C:, a config of ours, a batch file, keys sent with xdotool.

Must run inside an X server of its own (dosbox_check.py starts one).
Every wait is for an event (a window, a line in dosbox's log, a file, the process's end),
bounded generously; nothing here depends on how fast the machine is."""
import os
import shutil
import subprocess
import time

CONFIG = """[sdl]
output=surface
usescancodes=false
[dosbox]
machine=vgaonly
captures={captures}
memsize=16
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=386
cycles=fixed 40000
[mixer]
nosound=false
rate=44100
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=opl2
oplemu=default
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[dos]
xms=true
ems=false
umb=false
keyboardlayout=none
"""

# dosbox's log lines when its raw FM capture is armed and when it stops.
OPL_ARMED = "Preparing to capture Raw OPL"
OPL_STOPPED = "Stopped Raw OPL"

# Where the pointer rests while keys are typed: inside dosbox's window at the screen's corner.
POINTER_XY = 16


class DosboxError(Exception):
    pass


def wait_for(condition, timeout, interval=0.05, what="an event"):
    """Polls `condition` until it gives something true, at most `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise DosboxError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class DosboxRun:
    """A dosbox process over `folder` (made afresh), running RUN.BAT from `batch_lines`
    with `programs` (paths) copied in."""

    def __init__(self, folder, programs, batch_lines):
        shutil.rmtree(folder, ignore_errors=True)
        self.folder = folder
        self.drive = os.path.join(folder, "c")
        self.captures = os.path.join(folder, "capture")
        self.home = os.path.join(folder, "home")
        for d in (self.drive, self.captures, self.home):
            os.makedirs(d)
        for p in programs:
            shutil.copy(p, os.path.join(self.drive, os.path.basename(p).upper()))
        with open(os.path.join(self.drive, "RUN.BAT"), "wb") as f:
            f.write(("\r\n".join(["@echo off"] + batch_lines + ["EXIT"]) + "\r\n").encode("ascii"))
        self.config = os.path.join(folder, "dosbox.conf")
        with open(self.config, "w") as f:
            f.write(CONFIG.format(captures=self.captures))
        self.log_path = os.path.join(folder, "dosbox.log")
        self.process = None
        self.window = None
        self.shots_seen = set()

    def start(self):
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", HOME=self.home)
        self.log = open(self.log_path, "wb")
        # Line-buffered, so that the log shows the capture's state as it changes.
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "-eL", "dosbox", "-conf", self.config, "-c", f"mount c {self.drive}", "-c", "c:",
             "-c", "RUN.BAT"],
            stdout=self.log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env, cwd=self.folder)
        self.window = wait_for(self._find_window, 120, 0.1, "dosbox's window")

    def _find_window(self):
        if self.process.poll() is not None:
            raise DosboxError(f"dosbox ended (status {self.process.returncode}) before its window showed")
        found = subprocess.run(["xdotool", "search", "--name", "DOSBox"], capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[-1] if found.returncode == 0 and ids else None

    def key(self, keys):
        """Types a key chord (xdotool's names) as the X server's own keyboard would (XTEST),
        with the pointer over dosbox's window, which sits at the screen's corner (no window
        manager) and takes the keys under the pointer (the server's focus stays PointerRoot).
        Not sent to the window as synthetic events: dosbox makes its window anew when the
        video mode changes, and then reads the server's real keyboard state, in which a
        synthetic Ctrl was never down; a Ctrl+F5 meant for its screenshot would reach the PC
        as F5 and end the intro."""
        self._xdotool(["mousemove", str(POINTER_XY), str(POINTER_XY), "key", keys], keys)

    def key_to_window(self, keys):
        """Sends a chord to the window as synthetic events: for Ctrl+Alt+F-keys, which the
        server's own keyboard turns into a console switch. Only while the video mode stays
        as it is (see key)."""
        self._xdotool(["key", "--window", self.window, keys], keys)

    def _xdotool(self, arguments, keys):
        for _ in range(10):
            sent = subprocess.run(["xdotool"] + arguments, capture_output=True, timeout=60)
            if sent.returncode == 0:
                return
            self.window = wait_for(self._find_window, 120, 0.1, "dosbox's window")
            if "--window" in arguments:
                arguments[arguments.index("--window") + 1] = self.window
        raise DosboxError(f"xdotool could not type {keys}: {sent.stderr.decode(errors='replace').strip()}")

    def window_size(self):
        """The size of dosbox's window now (width, height), or None while it has none."""
        if self.process.poll() is not None:
            raise DosboxError(f"dosbox ended (status {self.process.returncode})")
        window = self._find_window()
        if window is None:
            return None
        shown = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True)
        fields = dict(line.split("=", 1) for line in shown.stdout.split() if "=" in line)
        if shown.returncode != 0 or "WIDTH" not in fields or "HEIGHT" not in fields:
            return None
        self.window = window
        return int(fields["WIDTH"]), int(fields["HEIGHT"])

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("latin-1")

    def arm_opl_capture(self):
        """Ctrl+Alt+F7 (sent while WAITKEY waits) until dosbox says the raw FM capture waits
        for the first note; a chord dosbox missed is sent again, one it took is not (a second
        one would stop it)."""
        for _ in range(5):
            self.key_to_window("ctrl+alt+F7")
            try:
                wait_for(lambda: OPL_ARMED in self.log_text(), 30, 0.05, "the FM capture to be armed")
                return
            except DosboxError:
                if self.process.poll() is not None:
                    raise
        raise DosboxError("dosbox never armed its FM capture")

    def screenshot(self):
        """Ctrl+F5, then the PNG it wrote (retried if none came)."""
        for _ in range(5):
            before = set(os.listdir(self.captures))
            self.key("ctrl+F5")
            try:
                new = wait_for(lambda: self._new_png(before), 30, 0.02, "a screenshot")
            except DosboxError:
                if self.process.poll() is not None:
                    raise
                continue
            path = os.path.join(self.captures, new)
            # Written whole once dosbox's log names it, or once its size stops changing.
            wait_for(lambda: _png_complete(path), 120, 0.02, "the screenshot to be written")
            return path
        raise DosboxError("dosbox took no screenshot")

    def _new_png(self, before):
        for name in sorted(set(os.listdir(self.captures)) - before):
            if name.endswith(".png"):
                return name
        return None

    def wait_end(self, timeout):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise DosboxError(f"dosbox still running after {timeout} s") from None
        self.log.close()
        return self.process.returncode

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.wait(30)
        if self.process is not None and not self.log.closed:
            self.log.close()

    def describe(self):
        """What a failed run left, for the test's log: dosbox's status, the end of its log
        (repeated lines once), the files the batch wrote and the captures."""
        status = None if self.process is None else self.process.poll()
        lines = []
        for line in self.log_text().splitlines() if os.path.exists(self.log_path) else []:
            if not lines or line.split(",")[0] != lines[-1].split(",")[0]:
                lines.append(line)
        code = self.file("CODE.TXT")
        window = None
        if self.window is not None:
            named = subprocess.run(["xdotool", "getwindowname", self.window], capture_output=True, text=True)
            window = named.stdout.strip() or named.stderr.strip()
        return "\n".join([f"dosbox status {status}, window {window!r}, CODE.TXT {code!r}",
                          f"captures {sorted(os.listdir(self.captures))}", "log (last lines):"] +
                         ["    " + line for line in lines[-12:]])

    def file(self, name):
        """A file the DOS side wrote into C:, or None."""
        path = os.path.join(self.drive, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def dro_files(self):
        return sorted(os.path.join(self.captures, n) for n in os.listdir(self.captures) if n.endswith(".dro"))


def _png_complete(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.endswith(b"IEND\xaeB`\x82")
