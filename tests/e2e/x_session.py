"""A private X server with a window manager running the built program, driven and read from
outside the program the way a user would: real input through XTest, windows as the server sees
them, pixels as the screen shows them."""

import os
import re
import select
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from picture_data import Image, Rect

SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024
COMMAND_TIMEOUT = 30  # seconds for any one helper command; generous for a loaded 2-core machine
BUTTONS = {"left": 1, "middle": 2, "right": 3}


def poll(check, timeout, interval=0.05):
    """Calls `check` until it returns something truthy or `timeout` seconds pass; returns the
    last result either way."""
    deadline = time.monotonic() + timeout
    while True:
        result = check()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(interval)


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


class XSession:
    """Xvfb on a free display, openbox on it, and the program; everything it starts is ended
    when the session closes, also after a failure."""

    def __init__(self, program, artifacts):
        self.program_path = program
        self.artifacts = Path(artifacts)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self._runtime = tempfile.TemporaryDirectory(prefix="zajic-e2e-")
        self.env = None
        self.xvfb = self.wm = self.program = None
        self._logs = []
        self.grabber = Path(os.environ["ZAJIC_GRAB_SCREEN"])

    # -- starting and ending -------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_server()
            self._start_window_manager()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _log(self, name):
        log = open(self.artifacts / name, "w")
        self._logs.append(log)
        return log

    def _start_server(self):
        # The server admits only clients holding this session's cookie, so that no other
        # program on the machine that guesses the display number can put windows on it.
        runtime = Path(self._runtime.name)
        cookie = os.urandom(16).hex()
        server_auth, client_auth = runtime / "server.xauth", runtime / "client.xauth"
        self._xauth(server_auth, ":0", cookie)  # the server reads every cookie in its file
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp", "-noreset",
                 "-auth", str(server_auth)],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                stderr=self._log("xvfb.log"), start_new_session=True)
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        if not number.isdigit():
            raise RuntimeError(f"Xvfb reported no display number within {COMMAND_TIMEOUT} s")
        self._xauth(client_auth, f":{number}", cookie)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        self.env.update(DISPLAY=f":{number}", XAUTHORITY=str(client_auth),
                        QT_QPA_PLATFORM="xcb",
                        QT_ENABLE_HIGHDPI_SCALING="0", XDG_RUNTIME_DIR=str(runtime),
                        HOME=str(runtime), LC_ALL="C.UTF-8")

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

    def _start_window_manager(self):
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL,
                                   stderr=self._log("openbox.log"),
                                   start_new_session=True)
        if not poll(lambda: "window id" in self._x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                    COMMAND_TIMEOUT):
            probe = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
            raise RuntimeError(
                f"openbox did not take over the screen {self.env['DISPLAY']} within "
                f"{COMMAND_TIMEOUT} s (openbox exit status {self.wm.poll()}; xprop said "
                f"{probe.stdout.strip()!r} {probe.stderr.strip()!r})")

    def start_program(self):
        self.program = subprocess.Popen([self.program_path], env=self.env,
                                        stdout=self._log("zajic.out"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        return self.wait_for_windows(["Zajíc"], "the hare window after start")[0]

    def close(self):
        for process in (self.program, self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=3)
        for log in self._logs:
            log.close()
        self._logs.clear()
        self._runtime.cleanup()

    # -- reading the windows -------------------------------------------------------------

    def _x(self, *command):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True,
                              timeout=COMMAND_TIMEOUT)
        return done.stdout

    def windows(self):
        """The program's managed top-level windows, oldest first."""
        listing = self._x("xprop", "-root", "_NET_CLIENT_LIST")
        ids = [int(w, 16) for w in re.findall(r"0x[0-9a-fA-F]+", listing.partition("#")[2])]
        return [w for w in (self._describe(i) for i in ids) if w is not None]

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
        def settled():
            seen = self.windows()
            if [w.title for w in seen] == list(titles) and all(
                    w.frame_extents != (0, 0, 0, 0) for w in seen):
                return seen
            return None
        found = poll(settled, timeout)
        if not found:
            raise AssertionError(f"{what}: expected windows {list(titles)} within {timeout} s, "
                                 f"saw {self.titles()}")
        return found

    def active_window(self):
        listing = self._x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        match = re.search(r"window id # (0x[0-9a-f]+)", listing)
        return int(match.group(1), 16) if match else 0

    def wait_until_active(self, window, timeout=COMMAND_TIMEOUT):
        if not poll(lambda: self.active_window() == window.id, timeout):
            raise AssertionError(f"window {window.title!r} was not given the keyboard focus "
                                 f"within {timeout} s")

    # -- the screen ----------------------------------------------------------------------

    def grab(self, rect, name):
        """The screen's pixels in `rect`; kept in the artifacts folder as `name`.png."""
        ppm = self.artifacts / f"{name}.ppm"
        done = subprocess.run([str(self.grabber), str(ppm), str(rect.x), str(rect.y),
                               str(rect.width), str(rect.height)], env=self.env,
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"screen grab failed: {done.stderr.strip()}")
        image = Image.from_ppm(ppm)
        ppm.unlink()
        image.write_png(self.artifacts / f"{name}.png")
        return image

    # -- input through XTest -------------------------------------------------------------

    def _xdotool(self, *args):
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

    # -- the program's process -----------------------------------------------------------

    def wait_for_exit(self, timeout):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
