# SPDX-License-Identifier: GPL-3.0-or-later
"""What a person does with the program in any desktop session, in the program's terms: press a
part of the hare, open the chooser or a message box, pick an ear, close a window with Return,
and see what the hare window shows."""

import sys
import time

from .facts import MESSAGE_TITLE
from .picking import opens_chooser
from .screen import REPAINT_TIMEOUT, expect_hare
from .session import LEFT

EXIT_TIMEOUT = 2  # seconds from a close request to the end of the process


class HareUser:
    """The program in `session`, the window files `windows` saying where everything is."""

    def __init__(self, session, windows):
        self.session = session
        self.windows = windows
        self.hare = windows.hare
        self.hare_window = None

    def start(self, extra_env=None):
        """Starts the program; returns its hare window once the desktop shows it."""
        self.hare_window = self.session.start_program(extra_env, title=self.windows.hare_title)
        return self.hare_window

    def opens(self, part):
        """The title of the window a press on `part` alone opens."""
        return self.windows.chooser_title if opens_chooser(part) else MESSAGE_TITLE

    def press_part(self, part, button=LEFT, hare=None, avoid=()):
        """A click on a point only `part` covers (of `hare`, the one shown at start by
        default), outside the client rectangles `avoid`."""
        point = (hare or self.hare).point_only_on(part, avoid)
        self.session.click(self.hare_window, *point, button)

    def wait_for_opened(self, title, what):
        """Waits until the window `title` is open over the hare window and has the focus."""
        opened = self.session.wait_for_windows([self.windows.hare_title, title], what)[1]
        self.session.wait_until_focused(opened)
        return opened

    def open_part(self, part, button=LEFT):
        """Presses `part`; returns the window that opens, once it has the focus."""
        self.press_part(part, button)
        return self.wait_for_opened(self.opens(part), f"button {button} pressed on {part}")

    def open_chooser(self, hare=None):
        self.press_part("leve_ucho", hare=hare)
        chooser = self.wait_for_opened(self.windows.chooser_title, "a press on the left ear")
        covered = self.covered_by(chooser)
        if not self.session.places_dialogs_over_parent and any(
                layer.rect.intersects(covered) for layer in self.hare.layers.values()):
            # Where the desktop put it on the hare, a person drags it aside to see the hare:
            # onto the hare window's panel.
            panel = self.windows.main.controls["Panel1"].rect
            chooser = self.session.drag_window(
                chooser, *self.hare_window.on_screen(panel.x + 8, panel.y + 40))
        return chooser

    def open_message_box(self, part="hlava"):
        self.press_part(part)
        return self.wait_for_opened(MESSAGE_TITLE, f"a press on {part}")

    def close_with_return(self, what):
        """Return in the window with the focus: the message box's OK, the chooser's default
        button; only the hare window is left."""
        self.session.key("Return")
        return self.session.wait_for_windows([self.windows.hare_title], f"Return in {what}")

    def click_variant(self, chooser, number):
        self.session.click(chooser, *self.windows.variant(number).rect.center())

    def wearing(self, number):
        """The hare with left ear `number` of the chooser."""
        return self.hare.with_left_ear(self.windows.variant(number).picture)

    def covered_by(self, window):
        """The part of the hare window's client area `window` covers, in client points."""
        return self.hare_window.in_client(window.frame)

    def expect_hare(self, hare, name, covered=(), region=None, timeout=REPAINT_TIMEOUT,
                    factor=None):
        """The hare window shows `hare` within `timeout` seconds (see screen.expect_hare)."""
        return expect_hare(self.session, self.hare_window, self.windows, hare, name, covered,
                           region, timeout, factor)

    def close_and_expect_exit(self, what, timeout=EXIT_TIMEOUT):
        """A close request to the program's first window; the program must end with exit code
        0 within `timeout` seconds. Says how long it took."""
        started = time.monotonic()
        self.session.request_close(self.session.windows()[0])
        code = self.session.wait_for_exit(timeout)
        if code is None:
            self.session.fail(f"{what}: the program still runs {timeout} s after the close "
                              f"request; windows: {self.session.titles()}")
        assert code == 0, f"{what}: exit code {code} after the close request"
        print(f"\n{what}: ended {(time.monotonic() - started) * 1000:.0f} ms after the close "
              f"request", file=sys.stderr)

    def over_hare(self, window):
        """Whether `window` lies wholly over the hare window's client area."""
        inside, outer = self.hare_window.geometry, window.geometry
        return inside.contains(outer.x, outer.y) and inside.contains(
            outer.x + outer.width - 1, outer.y + outer.height - 1)
