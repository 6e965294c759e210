# SPDX-License-Identifier: GPL-3.0-or-later
"""The input half of an RFB 3.8 client (RFC 6143) on a local socket: a virtual pointer and
keyboard for a desktop served over VNC."""

import socket
import struct

from .processes import COMMAND_TIMEOUT

BUTTON_BITS = {1: 1, 2: 2, 3: 4}  # X button numbers to RFB button mask bits
# X keysyms of the keys the tests type; Super_L is sway's modifier in its configuration.
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Super_L": 0xFFEB, "f": 0x66}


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


    def button(self, x, y, button, down):
        """`button` pressed or released with the pointer at frame-buffer pixel (x, y)."""
        bit = BUTTON_BITS[button]
        self.pointer(x, y, self.buttons | bit if down else self.buttons & ~bit)

    def type_key(self, *names):
        """Keys pressed in order and released in reverse, by their X keysym names: one key, or
        a chord of modifiers and a key."""
        for name in names:
            self.key(KEYSYMS[name], True)
        for name in reversed(names):
            self.key(KEYSYMS[name], False)
