# SPDX-License-Identifier: GPL-3.0-or-later
"""An X server read as data over a connection of the tests' own (python-xlib): properties as
numbers, atom names and text, the size hints, where a window lies on the screen and whether it
is viewable, and the window tree; and the buttons the server has handled. Nothing here knows of
window managers or of the program."""

import os
from contextlib import contextmanager
from dataclasses import dataclass

from Xlib import X, Xatom, display, error
from Xlib.ext import ge, xinput

from .pictures import Rect

# WM_NORMAL_HINTS flags (ICCCM 4.1.2.3).
US_POSITION, P_POSITION, P_MIN_SIZE, P_MAX_SIZE = 1, 4, 16, 32
MAP_STATES = {X.IsUnmapped: "IsUnMapped", X.IsUnviewable: "IsUnviewable",
              X.IsViewable: "IsViewable"}
# Compound Text designates the right half of an ISO 8859 part with ESC - F (the final byte F);
# Xlib writes text that Latin-1 cannot hold this way, a WM_NAME in Czech among them.
ESCAPE = 0x1B
RIGHT_HALVES = {ord("A"): "iso8859-1", ord("B"): "iso8859-2", ord("C"): "iso8859-3",
                ord("D"): "iso8859-4", ord("F"): "iso8859-7", ord("G"): "iso8859-6",
                ord("H"): "iso8859-8", ord("L"): "iso8859-5", ord("M"): "iso8859-9"}


class WindowGone(LookupError):
    """The window was destroyed before or while it was read."""


class ServerGone(ConnectionError):
    """The connection to the X server is closed: the server ended or dropped it."""


@dataclass(frozen=True)
class SizeHints:
    """What WM_NORMAL_HINTS tells the window manager; a size is None where no flag tells it."""
    min_size: tuple
    max_size: tuple
    user_position: bool     # USPosition: the position was chosen, the manager is to keep it
    program_position: bool  # PPosition: the program placed it


NO_SIZE_HINTS = SizeHints(None, None, False, False)


@contextmanager
def reading(window_id):
    """Turns the errors of a read into what they mean for the tests."""
    try:
        yield
    except (error.BadWindow, error.BadDrawable) as gone:
        raise WindowGone(f"window {window_id:#x}: {gone}") from None
    except error.ConnectionClosedError as closed:
        raise ServerGone(str(closed)) from None


def connect(name, xauthority):
    """A python-xlib connection to the X server `name` with the cookie in `xauthority`."""
    # python-xlib takes the cookie file from the process's environment only.
    saved = os.environ.get("XAUTHORITY")
    os.environ["XAUTHORITY"] = str(xauthority)
    try:
        return display.Display(name)
    except error.DisplayError as refused:
        raise ServerGone(f"cannot connect to {name}: {refused}") from None
    finally:
        if saved is None:
            del os.environ["XAUTHORITY"]
        else:
            os.environ["XAUTHORITY"] = saved


def close(connection):
    try:
        connection.close()
    except error.ConnectionClosedError:
        pass  # the server went first


class XServer:
    """A connection to the X server `name`, admitted with the cookie in the file `xauthority`."""

    def __init__(self, name, xauthority):
        self.connection = connect(name, xauthority)
        self.root = self.connection.screen().root
        self.atom_names = {}

    def close(self):
        close(self.connection)

    def window(self, window_id):
        return self.connection.create_resource_object("window", window_id)

    def pointer(self):
        """Where the server has the pointer, in root coordinates."""
        answer = self.root.query_pointer()
        return answer.root_x, answer.root_y

    def atom_name(self, atom):
        if atom not in self.atom_names:
            self.atom_names[atom] = self.connection.get_atom_name(atom)
        return self.atom_names[atom]

    def raw_property(self, window_id, name):
        with reading(window_id):
            return self.window(window_id).get_full_property(self.connection.get_atom(name),
                                                            X.AnyPropertyType)

    def numbers(self, window_id, name):
        """A property of 32-bit items (CARDINAL, WINDOW, ATOM...) as a tuple, or None."""
        found = self.raw_property(window_id, name)
        return tuple(found.value) if found is not None and found.format == 32 else None

    def atoms(self, window_id, name):
        """An ATOM list property as atom names; () when the window has none."""
        with reading(window_id):
            return tuple(self.atom_name(atom) for atom in self.numbers(window_id, name) or ())

    def text(self, window_id, name):
        """A text property decoded by its type (UTF8_STRING, COMPOUND_TEXT, or Latin-1 for
        STRING), or None."""
        found = self.raw_property(window_id, name)
        if found is None or found.format != 8:
            return None
        kind = self.atom_name(found.property_type)
        if kind == "COMPOUND_TEXT":
            return decode_compound_text(found.value)
        return found.value.decode("utf-8" if kind == "UTF8_STRING" else "latin-1",
                                  errors="replace")

    def title(self, window_id):
        """_NET_WM_NAME, or the legacy WM_NAME where the window has none; "" without either."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            text = self.text(window_id, name)
            if text is not None:
                return text
        return ""

    def wm_class(self, window_id):
        """WM_CLASS as (instance, class), or None."""
        with reading(window_id):
            return self.window(window_id).get_wm_class()

    def size_hints(self, window_id):
        with reading(window_id):
            hints = self.window(window_id).get_wm_normal_hints()
        if hints is None:
            return NO_SIZE_HINTS
        return SizeHints(
            (hints.min_width, hints.min_height) if hints.flags & P_MIN_SIZE else None,
            (hints.max_width, hints.max_height) if hints.flags & P_MAX_SIZE else None,
            bool(hints.flags & US_POSITION), bool(hints.flags & P_POSITION))

    def transient_for(self, window_id):
        """The window WM_TRANSIENT_FOR names, or 0."""
        with reading(window_id):
            parent = self.window(window_id).get_wm_transient_for()
        return parent.id if parent is not None else 0

    def place(self, window_id):
        """The window's inside (within its border) as a rectangle on the root window."""
        with reading(window_id):
            window = self.window(window_id)
            size = window.get_geometry()
            corner = self.root.translate_coords(window, 0, 0)
        return Rect(corner.x, corner.y, size.width, size.height)

    def map_state(self, window_id):
        """"IsViewable", "IsUnviewable" (mapped under an unmapped parent) or "IsUnMapped"."""
        with reading(window_id):
            return MAP_STATES[self.window(window_id).get_attributes().map_state]

    def children(self, window_id):
        """The window's children from the bottom of the stack to its top."""
        with reading(window_id):
            return [child.id for child in self.window(window_id).query_tree().children]

    def parent(self, window_id):
        """The window that holds the window: the root for a top-level one."""
        with reading(window_id):
            return self.window(window_id).query_tree().parent.id

    def property_bytes(self, window_id, name):
        """The type and the bytes of an 8-bit property, or None when the window has none."""
        found = self.raw_property(window_id, name)
        if found is None or found.format != 8:
            return None
        return self.atom_name(found.property_type), bytes(found.value)

    def tree(self, window_id=None):
        """Every window below `window_id` (the root when None), each before its children and
        siblings bottom first; a window destroyed while the tree is walked is left out."""
        found = []
        try:
            children = self.children(self.root.id if window_id is None else window_id)
        except WindowGone:
            return found
        for child in children:
            found.append(child)
            found.extend(self.tree(child))
        return found


class HandledReleases:
    """Counts the button and key releases the X server `name` has handled, whatever window took
    them: XInput's raw events, which the server sends as it takes each event from its input
    queue, in the order the events came. A connection of its own, so that its events queue
    nowhere else."""

    def __init__(self, name, xauthority):
        self.connection = connect(name, xauthority)
        self.opcode = self.connection.query_extension(xinput.extname).major_opcode
        # Raw events reach a client during a grab (a pressed button holds one) from XInput 2.1.
        xinput.XIQueryVersion(display=self.connection.display, opcode=self.opcode,
                              major_version=2, minor_version=2)
        self.connection.screen().root.xinput_select_events(
            [(xinput.AllDevices, xinput.RawButtonReleaseMask | xinput.RawKeyReleaseMask)])
        self.connection.sync()
        self.count = 0
        self.key_count = 0

    def handled(self):
        """How many button releases the server has handled since the count began."""
        self.read_events()
        return self.count

    def handled_keys(self):
        """How many key releases the server has handled since the count began."""
        self.read_events()
        return self.key_count

    def read_events(self):
        while self.connection.pending_events():
            event = self.connection.next_event()
            if event.type != ge.GenericEventCode or event.extension != self.opcode:
                continue
            if event.evtype == xinput.RawButtonRelease:
                self.count += 1
            elif event.evtype == xinput.RawKeyRelease:
                self.key_count += 1

    def close(self):
        close(self.connection)


def decode_compound_text(data):
    """Compound Text with ASCII on the left and ISO 8859 parts on the right; a character of a
    set designated otherwise (CJK, extended segments) reads as U+FFFD."""
    text, left, right, at = [], "ascii", "iso8859-1", 0
    while at < len(data):
        if data[at] == ESCAPE:
            end = at + 1
            while end < len(data) and 0x20 <= data[end] <= 0x2F:
                end += 1  # intermediate bytes; the final byte follows them
            designation, final = data[at + 1:end], data[end] if end < len(data) else None
            if designation == b"-":
                right = RIGHT_HALVES.get(final)
            elif designation == b"(":
                left = "ascii" if final == ord("B") else None
            else:
                left = right = None
            at = end + 1
            continue
        encoding = left if data[at] < 0x80 else right
        text.append(bytes([data[at]]).decode(encoding, errors="replace") if encoding
                    else "\ufffd")
        at += 1
    return "".join(text)
