"""A private headless sway running the built program as a native Wayland client, driven and read
from outside the program: input through wayvnc's virtual pointer and keyboard, windows as the
compositor's tree shows them, pixels as grim captures them."""

import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from zajic_testkit import Image, Rect

OUTPUT_WIDTH, OUTPUT_HEIGHT = 1280, 1024  # the headless output, in logical pixels at any scale
COMMAND_TIMEOUT = 30  # seconds for any one helper command; generous for a loaded machine
# sway refuses to run as root: as root, the compositor and its helpers run as this uid.
COMPOSITOR_UID = 65534
# RFB button mask bits and X keysyms of the keys the tests type.
RFB_BUTTONS = {"left": 1, "middle": 2, "right": 4}
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "space": 0x20}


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
class CompositorWindow:
    """A toplevel of the program as sway's tree shows it, in logical output coordinates."""
    con_id: int
    title: str
    app_id: str
    shell: str
    pid: int
    client: Rect  # the content, without sway's border
    focused: bool
    floating: bool


class RfbClient:
    """The input half of an RFB 3.8 client (RFC 6143): pointer and key events, no pictures."""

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
            raise RuntimeError(f"RFB server refused: {self._read(length)!r}")
        types = self._read(count)
        if 1 not in types:
            raise RuntimeError(f"RFB server offers no unauthenticated access: {list(types)}")
        self.sock.sendall(b"\x01")
        result, = struct.unpack(">I", self._read(4))
        if result != 0:
            raise RuntimeError(f"RFB security handshake failed ({result})")
        self.sock.sendall(b"\x01")  # ClientInit: share the desktop
        self.width, self.height = struct.unpack(">HH", self._read(4))
        self._read(16)  # pixel format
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
        self.buttons = buttons
        self.sock.sendall(struct.pack(">BBHH", 5, buttons, x, y))

    def key(self, keysym, down):
        self.sock.sendall(struct.pack(">BBxxI", 4, 1 if down else 0, keysym))

    def close(self):
        self.sock.close()


class WaylandSession:
    """Headless sway on its own runtime folder, wayvnc on it, and the program; everything it
    starts is ended when the session closes, also after a failure. Coordinates the tests give
    and get are logical ones, as the compositor's tree reports them."""

    def __init__(self, program, artifacts, scale=1, program_env=None):
        self.program_path = program
        self.artifacts = Path(artifacts)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.scale = scale
        self.extra_env = dict(program_env or {})
        self._root = Path(tempfile.mkdtemp(prefix="zajic-wayland-"))
        self.runtime = self._root / "compositor"
        self.client_runtime = self._root / "client"
        self.sway = self.vnc = self.program = None
        self.rfb = None
        self.env = None
        self.ipc_socket = None
        self._logs = []

    # -- starting and ending -------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_compositor()
            self._start_vnc()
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

    def _as_compositor_user(self, command):
        if os.geteuid() != 0:
            return command
        return ["setpriv", f"--reuid={COMPOSITOR_UID}", f"--regid={COMPOSITOR_UID}",
                "--clear-groups", *command]

    def _compositor_env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                "XDG_RUNTIME_DIR": str(self.runtime), "HOME": str(self.runtime),
                "LC_ALL": "C.UTF-8"}

    def _start_compositor(self):
        os.chmod(self._root, 0o755)
        self.runtime.mkdir(mode=0o700)
        self.client_runtime.mkdir(mode=0o700)
        config = self.runtime / "sway.config"
        # No borders or title bars: a window's content is its whole container, as read back.
        config.write_text(
            f"output HEADLESS-1 resolution {OUTPUT_WIDTH * self.scale}x{OUTPUT_HEIGHT * self.scale} "
            "position 0 0 "
            f"scale {self.scale}\n"
            "xwayland disable\n"
            "default_border none\n"
            "default_floating_border none\n"
            "focus_follows_mouse no\n")
        if os.geteuid() == 0:
            for path in (self.runtime, config):
                os.chown(path, COMPOSITOR_UID, COMPOSITOR_UID)
        env = self._compositor_env()
        env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.sway = subprocess.Popen(
            self._as_compositor_user(["sway", "-c", str(config)]), env=env,
            stdout=subprocess.DEVNULL, stderr=self._log("sway.log"), start_new_session=True)

        def ready():
            if self.sway.poll() is not None:
                return "ended"
            sockets = sorted(self.runtime.glob("sway-ipc.*.sock"))
            displays = [p for p in self.runtime.glob("wayland-*") if not p.name.endswith(".lock")]
            if sockets and displays:
                self.ipc_socket, self.display = sockets[0], displays[0]
                return self._outputs_ready()
            return None
        state = poll(ready, COMMAND_TIMEOUT)
        if state != "ready":
            raise RuntimeError(f"sway did not come up within {COMMAND_TIMEOUT} s "
                               f"(exit status {self.sway.poll()}, state {state!r}); see sway.log")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY",
                                 "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS")}
        # An absolute WAYLAND_DISPLAY lets the program keep a runtime folder of its own.
        self.env.update(WAYLAND_DISPLAY=str(self.display), XDG_RUNTIME_DIR=str(self.client_runtime),
                        HOME=str(self.client_runtime), QT_QPA_PLATFORM="wayland",
                        QT_WAYLAND_DISABLE_WINDOWDECORATION="1", LC_ALL="C.UTF-8")
        self.env.update(self.extra_env)

    def _outputs_ready(self):
        done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), "-r", "-t", "get_outputs"],
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            return None
        outputs = json.loads(done.stdout)
        return "ready" if outputs and outputs[0].get("active") else None

    def _start_vnc(self):
        vnc_socket = self.runtime / "vnc.sock"
        env = self._compositor_env()
        env["WAYLAND_DISPLAY"] = self.display.name
        self.vnc = subprocess.Popen(
            self._as_compositor_user(["wayvnc", "-C", "/dev/null", "-u", str(vnc_socket)]),
            env=env, stdout=subprocess.DEVNULL, stderr=self._log("wayvnc.log"),
            start_new_session=True)

        def connected():
            if self.vnc.poll() is not None or not vnc_socket.exists():
                return None
            try:
                return RfbClient(vnc_socket)
            except OSError:
                return None
        self.rfb = poll(connected, COMMAND_TIMEOUT)
        if self.rfb is None:
            raise RuntimeError(f"wayvnc did not accept a connection within {COMMAND_TIMEOUT} s "
                               f"(exit status {self.vnc.poll()}); see wayvnc.log")

    def start_program(self, command=None, log_name="zajic.out"):
        """Starts the program (or `command`) as a Wayland client; returns its first window."""
        self.program = subprocess.Popen(command or [self.program_path], env=self.env,
                                        stdout=self._log(log_name), stderr=subprocess.STDOUT,
                                        start_new_session=True)
        return self.wait_for_windows(["Zajíc"], "the hare window after start")[0]

    def close(self):
        if self.rfb is not None:
            self.rfb.close()
            self.rfb = None
        for process in (self.program, self.vnc, self.sway):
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
        shutil.rmtree(self._root, ignore_errors=True)

    # -- reading the compositor's tree ---------------------------------------------------

    def swaymsg(self, *args):
        done = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), *args],
                              capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)} failed: {done.stdout} {done.stderr}")
        return done.stdout

    def tree(self):
        return json.loads(self.swaymsg("-r", "-t", "get_tree"))

    def windows(self):
        """The program's toplevels, oldest first (sway numbers containers in creation order)."""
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
        visit(self.tree(), False)
        return sorted(found, key=lambda w: w.con_id)

    def titles(self):
        return [w.title for w in self.windows()]

    def wait_for_windows(self, titles, what, timeout=COMMAND_TIMEOUT):
        """Waits until the program's windows carry exactly `titles`, oldest first, each mapped
        with its size; returns them, or fails saying what was there instead."""
        def settled():
            seen = self.windows()
            if [w.title for w in seen] == list(titles) and all(
                    w.client.width > 0 and w.client.height > 0 for w in seen):
                return seen
            return None
        found = poll(settled, timeout)
        if not found:
            raise AssertionError(f"{what}: expected windows {list(titles)} within {timeout} s, "
                                 f"saw {self.titles()}")
        return found

    def wait_until_focused(self, title, timeout=COMMAND_TIMEOUT):
        def focused():
            return next((w for w in self.windows() if w.focused and w.title == title), None)
        window = poll(focused, timeout)
        if window is None:
            raise AssertionError(f"window {title!r} was not given the keyboard focus within "
                                 f"{timeout} s; focused: "
                                 f"{[w.title for w in self.windows() if w.focused]}")
        return window

    # -- the screen ----------------------------------------------------------------------

    def grab(self, rect, name, scale=None):
        """The output's pixels in the logical `rect`, at `scale` device pixels per logical
        pixel (the output's when None); kept in the artifacts folder as `name`.png."""
        ppm = self.artifacts / f"{name}.ppm"
        done = subprocess.run(
            ["grim", "-t", "ppm", "-s", str(scale or self.scale), "-g",
             f"{rect.x},{rect.y} {rect.width}x{rect.height}", str(ppm)],
            env=self.env, capture_output=True, text=True, timeout=COMMAND_TIMEOUT)
        if done.returncode != 0:
            raise RuntimeError(f"grim failed: {done.stderr.strip()}")
        image = Image.from_ppm(ppm)
        ppm.unlink()
        image.write_png(self.artifacts / f"{name}.png")
        return image

    # -- input through wayvnc ------------------------------------------------------------

    def _device(self, x, y):
        # wayvnc's frame buffer is the output in device pixels.
        return round(x * self.scale), round(y * self.scale)

    def move(self, x, y):
        self.rfb.pointer(*self._device(x, y), self.rfb.buttons)

    def press(self, x, y, button="left"):
        self.move(x, y)
        self.rfb.pointer(*self._device(x, y), self.rfb.buttons | RFB_BUTTONS[button])

    def release(self, x, y, button="left"):
        self.rfb.pointer(*self._device(x, y), self.rfb.buttons & ~RFB_BUTTONS[button])

    def click(self, x, y, button="left"):
        self.press(x, y, button)
        self.release(x, y, button)

    def key(self, name):
        """A key typed to whichever window has the keyboard focus, as a keyboard would."""
        self.rfb.key(KEYSYMS[name], True)
        self.rfb.key(KEYSYMS[name], False)

    def request_close(self, window):
        """What a desktop's close control does: asks the window to close."""
        self.swaymsg(f"[con_id={window.con_id}]", "kill")

    # -- the program's process -----------------------------------------------------------

    def wait_for_exit(self, timeout):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
