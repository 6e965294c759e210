"""The Python test toolkit: the program's pictures and windows read from its own files, and a
private display server (X with a window manager, or a Wayland compositor) running the built
program, driven and read from outside as a user would, keeping everything a failure needs to
explain itself."""

import datetime
import json
import os
import re
import select
import signal
import shutil
import socket
import struct
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET
import zlib
from dataclasses import dataclass
from pathlib import Path

WHITE = 0xFFFFFF
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
COMMAND_TIMEOUT = 30  # seconds for any one helper command; generous for a loaded 2-core machine
BUTTONS = {"left": 1, "middle": 2, "right": 3}
HARE_TITLE = "Zajíc"
CHOOSER_TITLE = "Výběr levého ucha"
MESSAGE_TITLE = "info"

# Variables of the developer's own desktop that would lead the program under test to it.
DESKTOP_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                     "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_SESSION_TYPE",
                     "SWAYSOCK")


def poll(check, timeout, interval=0.05):
    """Calls `check` until it returns something truthy or `timeout` seconds pass; returns the
    last result either way."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


def environment_without_desktop(**extra):
    """This process's environment with no way to the desktop it runs in, plus `extra`."""
    env = {k: v for k, v in os.environ.items() if k not in DESKTOP_VARIABLES}
    env.update(extra)
    return env


# -- pictures ----------------------------------------------------------------------------------

@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int

    def contains(self, px, py):
        return self.x <= px < self.x + self.width and self.y <= py < self.y + self.height

    def intersects(self, other):
        return (self.x < other.x + other.width and other.x < self.x + self.width
                and self.y < other.y + other.height and other.y < self.y + self.height)

    def center(self):
        return (self.x + self.width / 2, self.y + self.height / 2)

    def moved(self, dx, dy):
        return Rect(self.x + dx, self.y + dy, self.width, self.height)


class Image:
    """A 24-bit picture held as one 0xRRGGBB value per pixel, row by row."""

    def __init__(self, width, height, pixels=None):
        self.width = width
        self.height = height
        self.pixels = pixels if pixels is not None else [WHITE] * (width * height)

    def pixel(self, x, y):
        return self.pixels[y * self.width + x]

    def set_pixel(self, x, y, value):
        self.pixels[y * self.width + x] = value

    def crop(self, rect):
        rows = [self.pixels[(rect.y + row) * self.width + rect.x:
                            (rect.y + row) * self.width + rect.x + rect.width]
                for row in range(rect.height)]
        return Image(rect.width, rect.height, [p for row in rows for p in row])

    @staticmethod
    def from_bmp(path):
        """Reads an uncompressed 24-bit Windows bitmap, bottom-up or top-down."""
        data = Path(path).read_bytes()
        if data[:2] != b"BM":
            raise ValueError(f"{path} is not a BMP file")
        offset, = struct.unpack_from("<I", data, 10)
        width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
        if bits != 24 or compression != 0:
            raise ValueError(f"{path}: {bits} bits, compression {compression}; expected 24, none")
        top_down = height < 0
        height = abs(height)
        stride = (width * 3 + 3) & ~3
        image = Image(width, height)
        for row in range(height):
            start = offset + row * stride
            y = row if top_down else height - 1 - row
            for x in range(width):
                b, g, r = data[start + 3 * x:start + 3 * x + 3]
                image.set_pixel(x, y, (r << 16) | (g << 8) | b)
        return image

    @staticmethod
    def from_ppm(path):
        """Reads a binary PPM (P6) with 8 bits a channel, as the screen grabber writes it."""
        data = Path(path).read_bytes()
        tokens, pos = [], 0
        while len(tokens) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            tokens.append(data[pos:end])
            pos = end
        if tokens[0] != b"P6" or tokens[3] != b"255":
            raise ValueError(f"{path}: not an 8-bit P6 image")
        width, height = int(tokens[1]), int(tokens[2])
        raw = data[pos + 1:pos + 1 + width * height * 3]
        pixels = [(raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 3)]
        return Image(width, height, pixels)

    def write_png(self, path):
        rows = b"".join(
            b"\x00" + b"".join(p.to_bytes(3, "big")
                               for p in self.pixels[y * self.width:(y + 1) * self.width])
            for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                               + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def differences(seen, expected, excluded=()):
    """The pixels where two equal-sized images differ, outside the excluded rects."""
    return [(x, y, seen.pixel(x, y), expected.pixel(x, y))
            for y in range(expected.height) for x in range(expected.width)
            if seen.pixel(x, y) != expected.pixel(x, y)
            and not any(r.contains(x, y) for r in excluded)]


def difference_image(seen, expected, excluded=()):
    """Black where equal, red where different, grey where excluded: shows a failure at a glance."""
    image = Image(expected.width, expected.height, [0] * (expected.width * expected.height))
    for y in range(expected.height):
        for x in range(expected.width):
            if any(r.contains(x, y) for r in excluded):
                image.set_pixel(x, y, 0x808080)
            elif seen.pixel(x, y) != expected.pixel(x, y):
                image.set_pixel(x, y, 0xFF0000)
    return image


# -- the program's windows as its window files declare them --------------------------------------

@dataclass(frozen=True)
class Control:
    name: str
    kind: str  # the widget class in the window file
    rect: Rect
    picture: Image = None
    accessible_name: str = None


class WindowFile:
    """One Qt Designer window file: the window's size and title, and its controls in the file's
    order (which is their stacking order, lowest first) with places and pictures."""

    def __init__(self, ui_path, assets=None):
        assets = Path(assets) if assets is not None else Path(ui_path).parent
        root = ET.parse(ui_path).getroot()
        window = root.find("widget")
        self.size = self._rect(window).width, self._rect(window).height
        self.title = window.findtext("property[@name='windowTitle']/string")
        self.controls = {}
        for child in window.findall("widget"):
            pixmap = child.findtext("property[@name='BitmapResource']/string")
            picture = Image.from_bmp(assets / Path(pixmap).name) if pixmap else None
            name = child.get("name")
            self.controls[name] = Control(
                name, child.get("class"), self._rect(child), picture,
                child.findtext("property[@name='accessibleName']/string"))

    def picture_layers(self):
        """The picture layers in painting order, lowest first."""
        return [c for c in self.controls.values() if c.kind == "TPictureLayer"]

    @staticmethod
    def _rect(widget):
        rect = widget.find("property[@name='geometry']/rect")
        return Rect(*(int(rect.findtext(k)) for k in ("x", "y", "width", "height")))


class Hare:
    """A window's pictures in painting order, any of them replaceable; by default the hare
    window's, with the left ear the one a choice replaces."""

    def __init__(self, window_file):
        self.window = window_file
        self.layers = {layer.name: layer for layer in window_file.picture_layers()}

    def with_left_ear(self, picture):
        return self.with_picture("leve_ucho", picture)

    def with_picture(self, name, picture):
        changed = Hare(self.window)
        changed.layers = dict(self.layers)
        old = self.layers[name]
        changed.layers[name] = Control(old.name, old.kind,
                                       Rect(old.rect.x, old.rect.y, picture.width, picture.height),
                                       picture, old.accessible_name)
        return changed

    def composition(self):
        """The client area as the pictures paint it over white, exact white seen through."""
        width, height = self.window.size
        image = Image(width, height)
        for layer in self.layers.values():
            for y in range(layer.picture.height):
                for x in range(layer.picture.width):
                    value = layer.picture.pixel(x, y)
                    if value != WHITE:
                        image.set_pixel(layer.rect.x + x, layer.rect.y + y, value)
        return image

    def on_part(self, name, x, y):
        layer = self.layers[name]
        return (layer.rect.contains(x, y)
                and layer.picture.pixel(x - layer.rect.x, y - layer.rect.y) != WHITE)

    def parts_at(self, x, y):
        """The names of the layers with a non-white pixel at client point (x, y)."""
        return {name for name in self.layers if self.on_part(name, x, y)}

    def point_covered_by(self, names, avoid=()):
        """A client point on a non-white pixel of exactly the layers `names` (no other layer has
        one there), whose eight neighbours are alike, nearest the middle of such points, outside
        every rect in `avoid`. With no names: a point inside a layer's rectangle on no part."""
        wanted = set(names)
        search = [self.layers[n].rect for n in wanted] or [l.rect for l in self.layers.values()]
        first = search[0]

        def fits(x, y):
            return (self.parts_at(x, y) == wanted
                    and not any(rect.contains(x, y) for rect in avoid))

        inner = [(x, y)
                 for y in range(first.y, first.y + first.height)
                 for x in range(first.x, first.x + first.width)
                 if all(r.contains(x, y) for r in search[1:] if wanted)
                 and all(fits(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))]
        if not inner and not wanted:
            inner = [(x, y) for rect in search
                     for y in range(rect.y, rect.y + rect.height)
                     for x in range(rect.x, rect.x + rect.width) if fits(x, y)][:1]
        if not inner:
            raise AssertionError(f"no point that exactly {sorted(wanted)} cover")
        cx = sum(x for x, _ in inner) / len(inner)
        cy = sum(y for _, y in inner) / len(inner)
        return min(inner, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)

    def point_only_on(self, name, avoid=()):
        """A client point on `name`'s non-white pixels where no other picture has one."""
        return self.point_covered_by([name], avoid)

    def white_point(self, avoid=()):
        """A client point inside a picture's rectangle on which no picture has a non-white
        pixel: a press there lies on no part."""
        return self.point_covered_by([], avoid)


# -- what a test run keeps -------------------------------------------------------------------------


# Where a test finds the program and its data: CTest passes them in the environment, and the
# source tree is the fallback for the pictures when a test is run by hand.
SOURCE = Path(__file__).resolve().parents[2]
ASSETS = Path(os.environ.get("ZAJIC_ASSETS", SOURCE / "assets"))
PROGRAM = os.environ.get("ZAJIC_BINARY", "")
ARTIFACTS = Path(os.environ.get("ZAJIC_ARTIFACTS", "e2e-artifacts"))


class HareWindowFiles:
    """For test classes: the hare window's and the chooser's window files and the hare they
    define, read once for each class."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.main = WindowFile(ASSETS / "Unit1.ui", ASSETS)
        cls.chooser = WindowFile(ASSETS / "Unit2.ui", ASSETS)
        cls.hare = Hare(cls.main)


class Artifacts:
    """A folder that keeps what one test saw: the logs of the processes it started, the
    environment they ran with, a time-stamped line for each step, screenshots, and on failure a
    report that says what each log holds (an empty log is reported as one the process wrote
    nothing to)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True, exist_ok=True)
        self._started = time.monotonic()
        self._steps = open(self.folder / "steps.log", "w", encoding="utf-8")
        self._logs = {}  # file name -> (what wrote it, open file)
        self.failed = False

    def path(self, name):
        return self.folder / name

    def step(self, text):
        """Notes a step with the time since the test began and the wall-clock time."""
        if self._steps.closed:
            return
        now = datetime.datetime.now(datetime.timezone.utc).strftime("%H:%M:%S.%f")[:-3]
        self._steps.write(f"{time.monotonic() - self._started:9.3f} s  {now}  {text}\n")
        self._steps.flush()

    def log(self, name, writer):
        """A file for a process's output; `writer` says whose it is in the failure report."""
        log = open(self.folder / name, "wb")
        self._logs[name] = (writer, log)
        return log

    def keep_environment(self, env, name="environment.txt"):
        self.path(name).write_text("".join(f"{k}={v}\n" for k, v in sorted(env.items())),
                                   encoding="utf-8")

    def log_summary(self, tail_lines=15):
        """Each log's size and last lines; an empty log is said to be one."""
        parts = []
        for name, (writer, log) in self._logs.items():
            if not log.closed:
                log.flush()
            text = self.path(name).read_text(encoding="utf-8", errors="replace")
            if not text:
                parts.append(f"{name}: empty: {writer} printed nothing")
            else:
                lines = text.splitlines()
                parts.append(f"{name} ({len(text)} bytes, last {min(tail_lines, len(lines))} "
                             f"lines):\n    " + "\n    ".join(lines[-tail_lines:]))
        return "\n".join(parts)

    def report_failure(self, message, details=""):
        """Writes failure.txt: the message, the extra details and the logs' summary."""
        self.failed = True
        self.step(f"FAILED: {message}")
        report = f"{message}\n\n{details}\n\n{self.log_summary()}\n\nsteps:\n" + \
            self.path("steps.log").read_text(encoding="utf-8")
        self.path("failure.txt").write_text(report, encoding="utf-8")
        return report

    def close(self):
        for _, log in self._logs.values():
            log.close()
        self._steps.close()


def stop(process):
    """Ends a process started here in a session of its own, with whatever it started in its
    process group: politely, then by force; returns the process's exit status."""
    if process is None:
        return None

    def signal_group(number):
        try:
            os.killpg(process.pid, number)
        except (ProcessLookupError, PermissionError):
            pass
    if process.poll() is None:
        signal_group(signal.SIGTERM)
        try:
            process.wait(timeout=3)
        except subprocess.TimeoutExpired:
            signal_group(signal.SIGKILL)
            process.wait(timeout=3)
    signal_group(signal.SIGKILL)  # what it started and left behind
    return process.returncode


def describe_status(process):
    if process is None:
        return "not started"
    code = process.poll()
    if code is None:
        return f"pid {process.pid}: still running"
    if code < 0:
        return f"pid {process.pid}: killed by signal {-code}"
    return f"pid {process.pid}: ended with exit code {code}"


class DisplaySession:
    """What every private display server the tests start has in common: a runtime folder, the
    artifacts, the program's process with its own stdout and stderr logs, and a failure record
    taken at the moment of failure. A subclass starts the server (and a window manager or
    compositor) in `_start_display`, fills `self.env`, and can take a screenshot."""

    def __init__(self, program, artifacts):
        self.program_path = program
        self.artifacts = artifacts if isinstance(artifacts, Artifacts) else Artifacts(artifacts)
        self._runtime = tempfile.TemporaryDirectory(prefix="zajic-test-")
        self.runtime = Path(self._runtime.name)
        os.chmod(self.runtime, 0o700)
        self.env = None
        self.program = None
        self._helpers = []  # display server, window manager...: ended last, in reverse order
        self._closed = False

    def __enter__(self):
        try:
            self._start_display()
        except BaseException as error:
            self.record_failure(f"the display did not come up: {error}")
            self.close()
            raise
        self.artifacts.keep_environment(self.env)
        return self

    def __exit__(self, *exc):
        self.close()

    def _start_display(self):
        raise NotImplementedError

    def _start_helper(self, command, log_name, **options):
        """Starts a process that serves the session, its stderr kept as `log_name`."""
        self.artifacts.step(f"start {' '.join(map(str, command))}")
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                   stderr=self.artifacts.log(log_name, command[0]),
                                   start_new_session=True, **options)
        self._helpers.append(process)
        return process

    def start_session_bus(self):
        """A D-Bus session bus of this session's own (which starts the accessibility bus when
        asked), for the program and, through the address returned, for the test."""
        read_end, write_end = os.pipe()
        try:
            self._start_helper(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                f"--print-address={write_end}"], "dbus.log",
                               env=self.env, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            address = b""
            deadline = time.monotonic() + COMMAND_TIMEOUT
            while b"\n" not in address and time.monotonic() < deadline:
                if not select.select([read_end], [], [], deadline - time.monotonic())[0]:
                    break
                chunk = os.read(read_end, 256)
                if not chunk:
                    break
                address += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        address = address.decode(errors="replace").strip()
        if not address:
            self.fail(f"the session bus gave no address within {COMMAND_TIMEOUT} s")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.artifacts.step(f"session bus at {address}")
        return address

    def launch_program(self, extra_env=None):
        """Starts the program on this display; its stdout and stderr are kept apart. A value of
        None in `extra_env` leaves that variable out."""
        env = {name: value for name, value in dict(self.env, **(extra_env or {})).items()
               if value is not None}
        if extra_env:
            self.artifacts.keep_environment(env, "program-environment.txt")
        self.program = subprocess.Popen(
            [str(self.program_path)], env=env, stdin=subprocess.DEVNULL,
            stdout=self.artifacts.log("zajic.out", "the program (stdout)"),
            stderr=self.artifacts.log("zajic.err", "the program (stderr)"),
            start_new_session=True)
        self.artifacts.step(f"started the program, pid {self.program.pid}")
        return self.program

    def program_output(self):
        """What the program has written so far: its stdout and its stderr, as text."""
        return tuple(self.artifacts.path(name).read_text(encoding="utf-8", errors="replace")
                     for name in ("zajic.out", "zajic.err"))

    def program_status(self):
        return describe_status(self.program)

    def screenshot(self, name):
        """Keeps the whole screen as `name`.png; returns whether it could."""
        return False

    def _grab_with(self, command_for, rect, name):
        """Runs the screen grabber `command_for(ppm)` names, which writes the pixels of `rect`
        to the file `ppm`; returns them, kept in the artifacts folder as `name`.png."""
        ppm = self.artifacts.path(f"{name}.ppm")
        command = command_for(ppm)
        done = subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"{Path(command[0]).name} failed: {done.stderr.strip()}")
        image = Image.from_ppm(ppm)
        ppm.unlink()
        image.write_png(self.artifacts.path(f"{name}.png"))
        self.artifacts.step(f"grabbed {rect} as {name}.png")
        return image

    def record_failure(self, message):
        """Keeps a screenshot of this moment and a failure report; once per session."""
        if self.artifacts.failed:
            return
        self.artifacts.step("failure: taking the screenshot")
        try:
            shot = "screen-at-failure.png" if self.screenshot("screen-at-failure") else \
                "no screenshot could be taken"
        except Exception as error:  # the server may be the thing that failed
            shot = f"no screenshot: {error}"
        stack = self._keep_program_stack()
        helpers = "\n".join(f"{p.args[0]}: {describe_status(p)}" for p in self._helpers)
        self.artifacts.report_failure(
            message, f"program: {self.program_status()}\n{helpers}\nscreenshot: {shot}\n"
                     f"program's threads: {stack}\nartifacts: {self.artifacts.folder}")

    def _keep_program_stack(self):
        """Keeps where each thread of a still running program is (program-stack.txt): what a
        program that shows nothing is waiting for."""
        if self.program is None or self.program.poll() is not None:
            return "the program is not running"
        gdb = shutil.which("gdb")
        if gdb is None:
            return "gdb is not installed"
        self.artifacts.step("failure: reading the program's stack")
        try:
            done = subprocess.run([gdb, "-p", str(self.program.pid), "-batch", "-nx",
                                   "-ex", "thread apply all bt 40"], capture_output=True,
                                  text=True, timeout=COMMAND_TIMEOUT, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            return "gdb did not finish"
        self.artifacts.path("program-stack.txt").write_text(done.stdout + done.stderr,
                                                            encoding="utf-8")
        return "program-stack.txt"

    def failure_summary(self):
        """The program's state, what each log holds and where the artifacts are: what a
        failure message adds to explain itself."""
        return (f"program: {self.program_status()}\n{self.artifacts.log_summary()}\n"
                f"artifacts: {self.artifacts.folder}")

    def fail(self, message):
        """Records the failure here and now and raises it, explained."""
        self.record_failure(message)
        raise AssertionError(f"{message}\n{self.failure_summary()}")

    def close(self):
        if self._closed:
            return
        self._closed = True
        if self.program is not None:
            running = self.program.poll() is None
            code = stop(self.program)
            self.artifacts.step(f"program {'stopped' if running else 'had ended'}, status {code}")
        for process in reversed(self._helpers):
            stop(process)
        self._helpers.clear()
        self.artifacts.step("session closed")
        self.artifacts.close()
        self._runtime.cleanup()

    def wait_for_exit(self, timeout):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None


# -- an X display ----------------------------------------------------------------------------------

@dataclass(frozen=True)
class ClientWindow:
    """A top-level window of the program as the X server and the window manager know it."""
    id: int
    title: str
    client: Rect          # the client area in screen coordinates
    frame_extents: tuple  # left, right, top, bottom, as the window manager framed it
    transient_for: int
    min_size: tuple
    max_size: tuple
    motif_hints: tuple
    states: tuple

    @property
    def frame(self):
        left, right, top, bottom = self.frame_extents
        return Rect(self.client.x - left, self.client.y - top,
                    self.client.width + left + right, self.client.height + top + bottom)

    def close_button(self):
        """The middle of the close button at the right end of the window manager's title bar."""
        top = self.frame_extents[2]
        frame = self.frame
        return frame.x + frame.width - top // 2, frame.y + top // 2


@dataclass(frozen=True)
class Monitor:
    """One monitor of a screen split as `xrandr --setmonitor` splits it."""
    name: str
    rect: Rect
    primary: bool = False


class XSession(DisplaySession):
    """Xvfb on a display number it picks itself with a screen of `screen` (width, height) split
    into `monitors` (one monitor when empty), a window manager on it (openbox, or "twm" when
    `window_manager` names it; none when it is false), and the program; everything it starts is
    ended when the session closes, also after a failure."""

    def __init__(self, program, artifacts, window_manager=True,
                 screen=(SCREEN_WIDTH, SCREEN_HEIGHT), monitors=()):
        super().__init__(program, artifacts)
        self.with_window_manager = window_manager
        self.screen = Rect(0, 0, *screen)
        self.monitors = tuple(monitors)
        self.xvfb = self.wm = None
        self.last_x_failure = None
        grabber = os.environ.get("ZAJIC_GRAB_SCREEN")
        self.grabber = Path(grabber) if grabber else None

    @property
    def display(self):
        return self.env["DISPLAY"]

    # A session bus of the session's own, as a desktop session has; set to False before
    # entering the session for a program that finds no bus.
    session_bus = True

    def _start_display(self):
        self._start_server()
        self._split_into_monitors()
        if self.with_window_manager == "twm":
            self._start_twm()
        elif self.with_window_manager:
            self._start_window_manager()

    def _start_server(self):
        # The server admits only clients holding this session's cookie, so that no other
        # program on the machine that guesses the display number can put windows on it.
        cookie = os.urandom(16).hex()
        server_auth, client_auth = self.runtime / "server.xauth", self.runtime / "client.xauth"
        self._xauth(server_auth, ":0", cookie)  # the server reads every cookie in its file
        read_end, write_end = os.pipe()
        try:
            # -noreset: a client that comes and goes must not reset the server under the others.
            self.xvfb = self._start_helper(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{self.screen.width}x{self.screen.height}x24", "-nolisten", "tcp", "-noreset",
                 "-auth", str(server_auth)], "xvfb.log", pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        if not number.isdigit():
            raise RuntimeError(f"Xvfb reported no display number within {COMMAND_TIMEOUT} s "
                               f"(Xvfb {describe_status(self.xvfb)})")
        self.artifacts.step(f"Xvfb serves display :{number}")
        self._xauth(client_auth, f":{number}", cookie)
        self.env = environment_without_desktop(
            DISPLAY=f":{number}", XAUTHORITY=str(client_auth), QT_QPA_PLATFORM="xcb",
            QT_ENABLE_HIGHDPI_SCALING="0", XDG_RUNTIME_DIR=str(self.runtime),
            HOME=str(self.runtime), LC_ALL="C.UTF-8")
        if self.session_bus:
            self.start_session_bus()

    @staticmethod
    def _read_display_number(read_end):
        # Xvfb writes the number and its newline in two writes and ends with a fatal error if
        # the second finds the pipe closed, so read the whole line before closing it.
        deadline = time.monotonic() + COMMAND_TIMEOUT
        received = b""
        while b"\n" not in received:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            received += chunk
        return received.decode(errors="replace").strip()

    @staticmethod
    def _xauth(path, display, cookie):
        subprocess.run(["xauth", "-q", "-f", str(path), "add", display, "MIT-MAGIC-COOKIE-1",
                        cookie], check=True, capture_output=True, timeout=COMMAND_TIMEOUT)

    def _split_into_monitors(self):
        # Monitors with no output of their own, so they replace the screen's one monitor; at
        # 96 dpi, so that no program scales for them.
        for monitor in self.monitors:
            r = monitor.rect
            name = f"*{monitor.name}" if monitor.primary else monitor.name
            geometry = f"{r.width}/{r.width * 254 // 960}x{r.height}/{r.height * 254 // 960}" \
                       f"+{r.x}+{r.y}"
            subprocess.run(["xrandr", "--setmonitor", name, geometry, "none"], env=self.env,
                           check=True, capture_output=True, timeout=COMMAND_TIMEOUT)
        if self.monitors:
            self.artifacts.step("monitors: " + self._x("xrandr", "--listmonitors").strip())

    def _start_window_manager(self):
        # openbox claims the screen (_NET_SUPPORTING_WM_CHECK) before it has loaded its theme
        # and taken over the windows already there; a window mapped in between was seen left
        # unmapped and unmanaged for good. Its start-up command runs once it is done starting,
        # just before it handles events: only then may the program come.
        started = self.runtime / "openbox-started"
        self.wm = self._start_helper(["openbox", "--sm-disable", "--startup",
                                      f"touch {started}"], "openbox.log", env=self.env)
        if not poll(lambda: started.exists() or self.wm.poll() is not None, COMMAND_TIMEOUT) \
                or not started.exists():
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
            raise RuntimeError(
                f"openbox did not finish starting on {self.display} within "
                f"{COMMAND_TIMEOUT} s (openbox {describe_status(self.wm)}; xprop said "
                f"{probe.stdout.strip()!r} {probe.stderr.strip()!r})")
        self.artifacts.step("openbox manages the screen")

    def _start_twm(self):
        # twm keeps no property on the root window; it is taking windows once it has made the
        # windows of its own (its size and information boxes), which it does after asking to
        # manage the screen's windows.
        before = self._root_children()
        self.wm = self._start_helper(["twm"], "twm.log", env=self.env)
        if not poll(lambda: self._root_children() > before or self.wm.poll() is not None,
                    COMMAND_TIMEOUT) or self.wm.poll() is not None:
            raise RuntimeError(f"twm did not start on {self.display} within {COMMAND_TIMEOUT} s "
                               f"(twm {describe_status(self.wm)})")
        self.artifacts.step("twm manages the screen")

    def _root_children(self):
        return len(re.findall(r"^\s+0x[0-9a-f]+", self._x("xwininfo", "-root", "-children"),
                              re.MULTILINE))

    def stacking(self):
        """The top-level windows from the bottom of the stack to its top, each as the id of the
        window the window manager framed it in (the window itself without one)."""
        return [int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+)",
                                               self._x("xwininfo", "-root", "-children"),
                                               re.MULTILINE)][::-1]

    def frame_of(self, window_id):
        """The root window's child that holds `window_id`: its frame, or the window itself."""
        while True:
            tree = self._x("xwininfo", "-id", hex(window_id), "-tree")
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
            root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
            if parent is None or root is None or parent.group(1) == root.group(1):
                return window_id
            window_id = int(parent.group(1), 16)

    def window_ids_titled(self, title):
        """The ids of every top-level client window named `title` (managed or not)."""
        tree = self._x("xwininfo", "-root", "-tree")
        return [int(w, 16) for w in re.findall(r'^\s+(0x[0-9a-f]+) "' + re.escape(title) + '":',
                                               tree, re.MULTILINE)]

    def start_program(self, extra_env=None):
        """Starts the program and waits for its hare window, framed by the window manager."""
        self.launch_program(extra_env)
        return self.wait_for_windows([HARE_TITLE], "the hare window after start")[0]

    # -- reading the windows -------------------------------------------------------------

    def _x(self, *command):
        """The output of an X client command; a failure is kept for the next report, since an
        empty answer would otherwise read as 'no windows'."""
        done = subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            self.last_x_failure = (f"{' '.join(command)} failed with status {done.returncode}: "
                                   f"{done.stderr.strip()}")
            self.artifacts.step(self.last_x_failure)
        return done.stdout

    def windows(self):
        """The program's managed top-level windows, oldest first."""
        listing = self._x("xprop", "-root", "_NET_CLIENT_LIST")
        ids = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", listing.partition("#")[2])]
        return [w for w in (self._describe(i) for i in ids) if w is not None]

    def top_level_windows(self):
        """(title, map state) of every named top-level window, managed or not: tells a window
        the window manager did not take from one the program never showed."""
        tree = self._x("xwininfo", "-root", "-tree")
        found = []
        for window_id, title in re.findall(r'^\s+(0x[0-9a-f]+) "([^"]*)":', tree, re.MULTILINE):
            state = re.search(r"Map State: (\w+)", self._x("xwininfo", "-id", window_id))
            found.append((title, state.group(1) if state else "gone"))
        return found

    def mapped_titles(self):
        """Titles of every viewable top-level window, managed or not."""
        return [title for title, state in self.top_level_windows() if state == "IsViewable"]

    def mapped_window(self, title):
        """The screen rectangle of the mapped top-level window named `title`, managed or not
        (with no window manager, the client area itself), or None while there is none. The
        tree lists windows that are not mapped yet too: a window the program has created but
        not yet placed and shown is not one a user could see, move or press on."""
        entry = re.compile(r'^\s+(0x[0-9a-f]+) "' + re.escape(title) +
                           r'":.*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$',
                           re.MULTILINE)
        for match in entry.finditer(self._x("xwininfo", "-root", "-tree")):
            state = re.search(r"Map State: (\w+)", self._x("xwininfo", "-id", match.group(1)))
            if state and state.group(1) == "IsViewable":
                width, height, x, y = map(int, match.groups()[1:])
                return Rect(x, y, width, height)
        return None

    def _describe(self, window_id):
        props = self._x("xprop", "-id", hex(window_id), "_NET_WM_NAME", "_NET_FRAME_EXTENTS",
                        "WM_TRANSIENT_FOR", "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS",
                        "_NET_WM_STATE")
        info = self._x("xwininfo", "-id", hex(window_id))
        numbers = {key: int(value) for key, value in re.findall(
            r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", info)}
        if len(numbers) < 4:
            return None  # gone while being read
        title = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
        extents = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = ([\d, ]+)", props)
        transient = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        minimum = re.search(r"program specified minimum size: (\d+) by (\d+)", props)
        maximum = re.search(r"program specified maximum size: (\d+) by (\d+)", props)
        motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = ([0-9a-fx, ]+)", props)
        states = re.search(r"_NET_WM_STATE\(ATOM\) = (.*)", props)
        return ClientWindow(
            id=window_id,
            title=title.group(1) if title else "",
            client=Rect(numbers["Absolute upper-left X"], numbers["Absolute upper-left Y"],
                        numbers["Width"], numbers["Height"]),
            frame_extents=tuple(int(v) for v in extents.group(1).split(",")) if extents
            else (0, 0, 0, 0),
            transient_for=int(transient.group(1), 16) if transient else 0,
            min_size=tuple(map(int, minimum.groups())) if minimum else None,
            max_size=tuple(map(int, maximum.groups())) if maximum else None,
            motif_hints=tuple(int(v, 16) for v in motif.group(1).split(",")) if motif else None,
            states=tuple(s.strip() for s in states.group(1).split(",") if s.strip())
            if states else ())

    def titles(self):
        return [w.title for w in self.windows()]

    def wait_for_windows(self, titles, what, timeout=COMMAND_TIMEOUT):
        """Waits until the program's windows carry exactly `titles`, oldest first, each framed
        by the window manager; returns them, or fails saying what was there instead."""
        self.artifacts.step(f"waiting for windows {list(titles)}: {what}")
        last = []

        def settled():
            seen = self.windows()
            last[:] = seen
            if [w.title for w in seen] == list(titles) and all(
                    w.frame_extents != (0, 0, 0, 0) for w in seen):
                return seen
            if self.program is not None and self.program.poll() is not None:
                return "the program has ended"  # no window can come any more
            return None
        found = poll(settled, timeout)
        if not isinstance(found, list):
            self.fail(f"{what}: expected windows {list(titles)} within {timeout} s, saw "
                      f"{[(w.title, w.frame_extents) for w in last]}; top-level windows: "
                      f"{self.top_level_windows()}; last failing X command: "
                      f"{self.last_x_failure or 'none'}")
        self.artifacts.step(f"windows {list(titles)} are there")
        return found

    def active_window(self):
        listing = self._x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        match = re.search(r"window id # (0x[0-9a-f]+)", listing)
        return int(match.group(1), 16) if match else 0

    def wait_until_active(self, window, timeout=COMMAND_TIMEOUT):
        self.artifacts.step(f"waiting for {window.title!r} to have the focus")
        if not poll(lambda: self.active_window() == window.id, timeout):
            self.fail(f"window {window.title!r} was not given the keyboard focus within "
                      f"{timeout} s; the active window is {self.active_window():#x}")

    def wait_for_viewable(self, title, timeout=COMMAND_TIMEOUT):
        """Waits until a top-level window named `title` is viewable, with or without a window
        manager."""
        self.artifacts.step(f"waiting for a viewable window {title!r}")
        if not poll(lambda: title in self.mapped_titles(), timeout):
            self.fail(f"no viewable window {title!r} within {timeout} s; viewable: "
                      f"{self.mapped_titles()}")

    # -- the screen ----------------------------------------------------------------------

    def grab(self, rect, name):
        """The screen's pixels in `rect`; kept in the artifacts folder as `name`.png."""
        if self.grabber is None:
            raise RuntimeError("ZAJIC_GRAB_SCREEN names no screen grabber")
        return self._grab_with(lambda ppm: [str(self.grabber), str(ppm), str(rect.x), str(rect.y),
                                            str(rect.width), str(rect.height)], rect, name)

    def screenshot(self, name):
        if self.grabber is None or self.env is None or self.xvfb is None \
                or self.xvfb.poll() is not None:
            return False
        self.grab(self.screen, name)
        return True

    # -- input through XTest -------------------------------------------------------------

    def _xdotool(self, *args):
        self.artifacts.step(f"xdotool {' '.join(args)}")
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=COMMAND_TIMEOUT,
                       capture_output=True)

    def click(self, x, y, button="left"):
        self._xdotool("mousemove", str(x), str(y), "click", str(BUTTONS[button]))

    def press(self, x, y, button="left"):
        self._xdotool("mousemove", str(x), str(y), "mousedown", str(BUTTONS[button]))

    def release(self, button="left"):
        self._xdotool("mouseup", str(BUTTONS[button]))

    def key(self, name):
        """A key typed to whichever window has the focus, as a keyboard would."""
        self._xdotool("key", name)

    def move_window(self, window, x, y):
        self._xdotool("windowmove", hex(window.id), str(x), str(y))

    def end_server(self, signal_number):
        """Ends the X server under the program, as a display that goes away."""
        self.artifacts.step(f"sending signal {signal_number} to Xvfb")
        self.xvfb.send_signal(signal_number)
        self.xvfb.wait(timeout=COMMAND_TIMEOUT)


# -- a Wayland compositor --------------------------------------------------------------------------

# sway refuses to run as root; as root, the compositor and its helpers run as this unprivileged
# uid (and gid), which exists on every Debian system as "nobody".
COMPOSITOR_UID = 65534
RFB_BUTTONS = {"left": 1, "middle": 2, "right": 4}  # RFB button mask bits
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D}  # X keysyms of the keys the tests type


@dataclass(frozen=True)
class CompositorWindow:
    """A toplevel of the program as sway's tree shows it, in logical output coordinates."""
    con_id: int
    title: str
    app_id: str
    shell: str
    pid: int
    client: Rect  # the content, without any border the compositor draws
    focused: bool
    floating: bool


class RfbClient:
    """The input half of an RFB 3.8 client (RFC 6143) on a local socket: pointer and key
    events, no pictures (none are asked for, so the server sends none)."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(COMMAND_TIMEOUT)
        self.sock.connect(str(path))
        version = self._read(12)
        if not version.startswith(b"RFB 003."):
            raise RuntimeError(f"not an RFB server: {version!r}")
        self.sock.sendall(b"RFB 003.008\n")
        count, = self._read(1)
        if count == 0:
            length, = struct.unpack(">I", self._read(4))
            raise RuntimeError(f"the RFB server refused: {self._read(length)!r}")
        types = self._read(count)
        if 1 not in types:
            raise RuntimeError(f"the RFB server offers no unauthenticated access: {list(types)}")
        self.sock.sendall(b"\x01")  # security type None
        result, = struct.unpack(">I", self._read(4))
        if result != 0:
            raise RuntimeError(f"the RFB security handshake failed ({result})")
        self.sock.sendall(b"\x01")  # ClientInit: share the desktop
        self.width, self.height = struct.unpack(">HH", self._read(4))
        self._read(16)  # the pixel format
        name_length, = struct.unpack(">I", self._read(4))
        self.name = self._read(name_length).decode(errors="replace")
        self.buttons = 0

    def _read(self, size):
        data = b""
        while len(data) < size:
            chunk = self.sock.recv(size - len(data))
            if not chunk:
                raise RuntimeError("the RFB server closed the connection")
            data += chunk
        return data

    def pointer(self, x, y, buttons):
        """A PointerEvent: the pointer at frame-buffer pixel (x, y) with `buttons` held."""
        self.buttons = buttons
        self.sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))

    def key(self, keysym, down):
        """A KeyEvent for an X keysym."""
        self.sock.sendall(struct.pack(">BBxxI", 4, 1 if down else 0, keysym))

    def close(self):
        self.sock.close()


class WindowEvents:
    """The compositor's window events from the moment the listening began, in order: what
    polling its tree can miss when the focus moves on again at once, and the moment a window
    first shows."""

    def __init__(self, session):
        self.session = session
        self.listener = subprocess.Popen(
            # Line-buffered: swaymsg writes to a pipe through stdio.
            ["stdbuf", "-oL", "swaymsg", "-s", str(session.ipc_socket), "-r", "-m", "-t",
             "subscribe", '["window", "tick"]'], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self._buffer = b""
        self.focused = []  # con_ids, in the order they got the focus
        # sway answers a subscription to ticks with a first tick at once: once it is read, the
        # window events are being listened to.
        while True:
            message = self._next(COMMAND_TIMEOUT)
            if message is None:
                self.close()
                raise RuntimeError(f"no first tick from sway within {COMMAND_TIMEOUT} s")
            if message.get("first") is True:
                break

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _next(self, timeout):
        """The next message, or None after `timeout` seconds without one."""
        decoder = json.JSONDecoder()
        deadline = time.monotonic() + timeout
        while True:
            text = self._buffer.decode(errors="replace").lstrip()
            if text:
                try:
                    message, end = decoder.raw_decode(text)
                    self._buffer = text[end:].encode()
                    return message
                except json.JSONDecodeError:
                    pass
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.listener.stdout], [], [], remaining)[0]:
                return None
            chunk = os.read(self.listener.stdout.fileno(), 65536)
            if not chunk:
                return None
            self._buffer += chunk

    def wait_for_focus(self, windows, what, timeout=COMMAND_TIMEOUT):
        """Waits until `windows` have got the focus in this order (others may come between)."""
        wanted = [w.con_id for w in windows]
        self.session.artifacts.step(f"waiting for the focus to go to "
                                    f"{[w.title for w in windows]}: {what}")
        deadline = time.monotonic() + timeout

        def seen_in_order():
            position = 0
            for con_id in self.focused:
                if position < len(wanted) and con_id == wanted[position]:
                    position += 1
            return position == len(wanted)
        while not seen_in_order():
            message = self._next(max(0.0, deadline - time.monotonic()))
            if message is None:
                self.session.fail(f"{what}: the focus did not go to {[w.title for w in windows]}"
                                  f" in that order within {timeout} s; it went to "
                                  f"{self.focused} (con_ids; wanted {wanted})")
            self._note(message)

    def _note(self, message):
        if message.get("change") == "focus":
            self.focused.append(message["container"]["id"])

    def wait_for_new_window(self, pid, timeout=COMMAND_TIMEOUT):
        """Waits until a window of process `pid` is mapped, which sway does at its first frame;
        returns the monotonic time the event was read, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            message = self._next(max(0.0, deadline - time.monotonic()))
            if message is None:
                return None
            self._note(message)
            if message.get("change") == "new" and message["container"].get("pid") == pid:
                return time.monotonic()

    def close(self):
        stop(self.listener)
        self.listener.stdout.close()


class WaylandSession(DisplaySession):
    """A headless sway with its own runtime folder, wayvnc on it for a virtual pointer and
    keyboard, and the program as a native Wayland client; everything it starts is ended when the
    session closes, also after a failure. Coordinates given and returned are logical ones, as
    the compositor's tree reports them; at output scale `scale` a logical pixel is scale × scale
    pixels of the output."""

    def __init__(self, program, artifacts, scale=1):
        super().__init__(program, artifacts)
        self.scale = scale
        # The compositor's folder belongs to its uid; the program's is its own, beside it.
        os.chmod(self.runtime, 0o711)
        self.compositor_runtime = self.runtime / "compositor"
        self.client_runtime = self.runtime / "client"
        self.compositor_runtime.mkdir(mode=0o700)
        self.client_runtime.mkdir(mode=0o700)
        self.sway = self.vnc = self.rfb = None
        self.ipc_socket = self.display_socket = None

    def _as_compositor_user(self, command):
        if os.geteuid() != 0:
            return command
        return ["setpriv", f"--reuid={COMPOSITOR_UID}", f"--regid={COMPOSITOR_UID}",
                "--clear-groups", *command]

    def _compositor_env(self, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               "XDG_RUNTIME_DIR": str(self.compositor_runtime),
               "HOME": str(self.compositor_runtime), "LC_ALL": "C.UTF-8"}
        env.update(extra)
        return env

    def _start_display(self):
        self._start_compositor()
        self._start_vnc()
        self.start_session_bus()  # as a desktop session has

    def _start_compositor(self):
        config = self.compositor_runtime / "sway.config"
        # No borders or title bars (sway draws no window buttons anyway): a window's content
        # is then all of its container. Focus moves by clicks and by the compositor only.
        config.write_text(
            f"output HEADLESS-1 resolution {SCREEN_WIDTH * self.scale}x"
            f"{SCREEN_HEIGHT * self.scale} position 0 0 scale {self.scale}\n"
            "xwayland disable\n"
            "default_border none\n"
            "default_floating_border none\n"
            "focus_follows_mouse no\n", encoding="utf-8")
        if os.geteuid() == 0:
            for path in (self.compositor_runtime, config):
                os.chown(path, COMPOSITOR_UID, COMPOSITOR_UID)
        self.sway = self._start_helper(
            self._as_compositor_user(["sway", "-c", str(config)]), "sway.log",
            env=self._compositor_env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                     WLR_RENDERER="pixman"))

        def ready():
            if self.sway.poll() is not None:
                return "ended"
            sockets = sorted(self.compositor_runtime.glob("sway-ipc.*.sock"))
            displays = [p for p in self.compositor_runtime.glob("wayland-*")
                        if not p.name.endswith(".lock")]
            if not sockets or not displays:
                return None
            self.ipc_socket, self.display_socket = sockets[0], displays[0]
            done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), "-r", "-t",
                                   "get_outputs"], capture_output=True, text=True,
                                  timeout=COMMAND_TIMEOUT)
            if done.returncode == 0 and any(o.get("active") for o in json.loads(done.stdout)):
                return "ready"
            return None
        state = poll(ready, COMMAND_TIMEOUT)
        if state != "ready":
            raise RuntimeError(f"sway did not bring up its output within {COMMAND_TIMEOUT} s "
                               f"(sway {describe_status(self.sway)}; last state {state!r})")
        self.artifacts.step(f"sway serves {self.display_socket} at scale {self.scale}")
        # An absolute WAYLAND_DISPLAY lets the program keep a runtime folder of its own.
        self.env = environment_without_desktop(
            WAYLAND_DISPLAY=str(self.display_socket), QT_QPA_PLATFORM="wayland",
            XDG_RUNTIME_DIR=str(self.client_runtime), HOME=str(self.client_runtime),
            LC_ALL="C.UTF-8")
        for variable in ("QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                         "QT_ENABLE_HIGHDPI_SCALING", "QT_WAYLAND_SHELL_INTEGRATION"):
            self.env.pop(variable, None)

    def _start_vnc(self):
        vnc_socket = self.compositor_runtime / "vnc.sock"
        self.vnc = self._start_helper(
            self._as_compositor_user(["wayvnc", "--config=/dev/null", "--unix-socket",
                                      str(vnc_socket)]), "wayvnc.log",
            env=self._compositor_env(WAYLAND_DISPLAY=self.display_socket.name))
        last_error = []

        def connected():
            if self.vnc.poll() is not None or not vnc_socket.exists():
                return None
            try:
                return RfbClient(vnc_socket)
            except (OSError, RuntimeError) as error:
                last_error[:] = [error]
                return None
        self.rfb = poll(connected, COMMAND_TIMEOUT)
        if self.rfb is None:
            raise RuntimeError(f"wayvnc took no RFB connection within {COMMAND_TIMEOUT} s "
                               f"(wayvnc {describe_status(self.vnc)}; last error {last_error})")
        self.artifacts.step(f"wayvnc gives a {self.rfb.width}x{self.rfb.height} pointer area")

    def start_program(self, extra_env=None):
        """Starts the program and waits for its hare window to be mapped."""
        self.launch_program(extra_env)
        return self.wait_for_windows([HARE_TITLE], "the hare window after start")[0]

    def close(self):
        if self.rfb is not None:
            self.rfb.close()
            self.rfb = None
        super().close()

    # -- reading the compositor's tree ---------------------------------------------------

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), *args],
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)} failed: {done.stdout} {done.stderr}")
        return done.stdout

    def windows(self):
        """The program's toplevels, oldest first (sway numbers containers as they come)."""
        found = []

        def visit(node, floating):
            if node.get("type") in ("con", "floating_con") and node.get("pid") is not None:
                rect, inner = node["rect"], node["window_rect"]
                found.append(CompositorWindow(
                    con_id=node["id"], title=node.get("name") or "",
                    app_id=node.get("app_id") or "", shell=node.get("shell") or "",
                    pid=node["pid"],
                    client=Rect(rect["x"] + inner["x"], rect["y"] + inner["y"],
                                inner["width"], inner["height"]),
                    focused=bool(node.get("focused")), floating=floating))
            for child in node.get("nodes", []):
                visit(child, floating)
            for child in node.get("floating_nodes", []):
                visit(child, True)
        visit(json.loads(self.swaymsg("-r", "-t", "get_tree")), False)
        return sorted(found, key=lambda w: w.con_id)

    def titles(self):
        return [w.title for w in self.windows()]

    def window_events(self):
        """Listens to the compositor's window events from now on (a context manager)."""
        return WindowEvents(self)

    def wait_for_windows(self, titles, what, timeout=COMMAND_TIMEOUT):
        """Waits until the program's windows carry exactly `titles`, oldest first, each with a
        size; returns them, or fails saying what was there instead."""
        self.artifacts.step(f"waiting for windows {list(titles)}: {what}")

        def settled():
            seen = self.windows()
            if [w.title for w in seen] == list(titles) and all(
                    w.client.width > 0 and w.client.height > 0 for w in seen):
                return seen
            return None
        found = poll(settled, timeout)
        if not found:
            self.fail(f"{what}: expected windows {list(titles)} within {timeout} s, "
                      f"saw {self.titles()}")
        return found

    def wait_until_focused(self, window, timeout=COMMAND_TIMEOUT):
        """Waits until the compositor gives `window` the keyboard focus."""
        def focused():
            return any(w.focused and w.con_id == window.con_id for w in self.windows())
        if not poll(focused, timeout):
            self.fail(f"window {window.title!r} was not given the keyboard focus within "
                      f"{timeout} s; focused: {[w.title for w in self.windows() if w.focused]}")

    # -- the screen ----------------------------------------------------------------------

    def grab(self, rect, name, scale=None):
        """The output's pixels in the logical `rect`, `scale` pixels to a logical pixel (the
        output's scale when None); kept in the artifacts folder as `name`.png."""
        return self._grab_with(
            lambda ppm: ["grim", "-t", "ppm", "-s", str(scale or self.scale), "-g",
                         f"{rect.x},{rect.y} {rect.width}x{rect.height}", str(ppm)], rect, name)

    def screenshot(self, name):
        if self.env is None or self.sway is None or self.sway.poll() is not None:
            return False
        self.grab(Rect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), name)
        return True

    # -- input through wayvnc ------------------------------------------------------------

    def _output_pixel(self, x, y):
        # wayvnc's frame buffer is the output pixel for pixel, the tree's points are logical.
        return (int(x * self.rfb.width / SCREEN_WIDTH),
                int(y * self.rfb.height / SCREEN_HEIGHT))

    def move(self, x, y):
        self.artifacts.step(f"pointer to ({x}, {y})")
        self.rfb.pointer(*self._output_pixel(x, y), self.rfb.buttons)

    def press(self, x, y, button="left"):
        self.move(x, y)
        self.artifacts.step(f"{button} button down")
        self.rfb.pointer(*self._output_pixel(x, y), self.rfb.buttons | RFB_BUTTONS[button])

    def release(self, x, y, button="left"):
        self.artifacts.step(f"{button} button up")
        self.rfb.pointer(*self._output_pixel(x, y), self.rfb.buttons & ~RFB_BUTTONS[button])

    def click(self, x, y, button="left"):
        self.press(x, y, button)
        self.release(x, y, button)

    def key(self, name):
        """A key typed to whichever window has the keyboard focus, as a keyboard would."""
        self.artifacts.step(f"key {name}")
        self.rfb.key(KEYSYMS[name], True)
        self.rfb.key(KEYSYMS[name], False)

    def focus(self, window):
        """What picking a window from the desktop's window list does: focuses and raises it."""
        self.artifacts.step(f"focus to {window.title!r} (con_id {window.con_id})")
        self.swaymsg(f"[con_id={window.con_id}]", "focus")

    def request_close(self, window):
        """What a desktop's close control does: asks the window to close."""
        self.artifacts.step(f"close request to {window.title!r} (con_id {window.con_id})")
        self.swaymsg(f"[con_id={window.con_id}]", "kill")


def failure_hook(test_case, session_attribute="session"):
    """Makes a unittest case record a failure in its session at the moment it happens: every
    failed assertion creates the case's `failureException`, and this one has the session keep
    its screenshot and report before anything is closed. Errors other than failed assertions
    are recorded by the clean-up, which runs before the session closes. Call in setUp once the
    session exists."""

    def record(message):
        session = getattr(test_case, session_attribute, None)
        if session is not None:
            session.record_failure(message)
        return session

    class RecordedFailure(test_case.failureException):
        def __init__(self, *args):
            message = str(args[0]) if args else "assertion failed"
            session = record(message)
            if session is not None and not message.endswith(str(session.artifacts.folder)):
                args = (f"{message}\n{session.failure_summary()}", *args[1:])
            super().__init__(*args)

    RecordedFailure.__name__ = RecordedFailure.__qualname__ = "AssertionError"
    RecordedFailure.__module__ = "builtins"  # reported as the assertion failure it is
    test_case.failureException = RecordedFailure

    def after_test():
        outcome = getattr(test_case, "_outcome", None)
        if outcome is not None and not getattr(outcome, "success", True):
            record("the test ended with an error (see the test's output)")
    test_case.addCleanup(after_test)
