#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the running program's accessibility tree over AT-SPI, as a screen reader does.

On a virtual display and a session bus of its own, starts the program, finds it on the
accessibility bus, and checks that every picture layer the window files declare is there as an
image with the declared name. Then opens the left-ear chooser by a real click on a point that
only the left ear covers and checks the chooser's three variants the same way. Every wait is
bounded; a failure keeps the logs, the steps and a screenshot in ARTIFACTS_DIR.

Debian's own python3 runs it: python3-pyatspi is installed for that one.
Usage: atspi_tree.py PROGRAM ASSETS_DIR ARTIFACTS_DIR
"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit.facts import hare_windows  # noqa: E402
from zajic_testkit.processes import COMMAND_TIMEOUT, poll  # noqa: E402
from zajic_testkit.screen_reader import application_on_bus  # noqa: E402
from zajic_testkit.x11 import XSession  # noqa: E402


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


class ScreenReader:
    """The program as AT-SPI presents it, read through pyatspi."""

    def __init__(self, session, pyatspi):
        self.session = session
        self.atspi = pyatspi

    def wait_for(self, what, find):
        found = poll(find, COMMAND_TIMEOUT, interval=0.1)
        if found is None:
            self.session.fail(f"gave up waiting for {what} after {COMMAND_TIMEOUT} s")
        return found

    def program(self, pid):
        return application_on_bus(self.atspi, pid)

    def frame_named(self, app, title):
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and child.name == title and \
                    child.getState().contains(self.atspi.STATE_SHOWING):
                return child
        return None

    def layer_rects(self, frame, window_file):
        """Every declared picture layer is an image named as declared; returns their screen
        rectangles by object name once all have a size, None before."""
        images = {node.name: node for node in descendants(frame)
                  if node.getRole() == self.atspi.ROLE_IMAGE}
        declared = window_file.picture_layers()
        rects = {}
        for layer in declared:
            if not layer.accessible_name:
                self.session.fail(f"{layer.name} declares no accessible name")
            if layer.accessible_name not in images:
                return None
            ext = images[layer.accessible_name].queryComponent().getExtents(
                self.atspi.DESKTOP_COORDS)
            rects[layer.name] = (ext.x, ext.y, ext.width, ext.height)
        if len(images) != len(declared):
            self.session.fail(f"{frame.name!r} shows {len(images)} images "
                              f"{sorted(images)}, its window file declares {len(declared)}")
        if not all(width > 0 for _, _, width, _ in rects.values()):
            return None
        for layer in declared:
            print(f"ok: {frame.name}: image {layer.accessible_name!r} at {rects[layer.name]}")
        return rects


def main():
    program, assets, artifacts = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    windows = hare_windows(assets)
    hare_file, chooser_file = windows.main, windows.chooser
    with XSession(program, artifacts, window_manager=False) as session:
        # pyatspi finds the accessibility bus through the session bus when it is imported.
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"):
            os.environ[name] = session.env[name]
        import pyatspi
        reader = ScreenReader(session, pyatspi)
        process = session.launch_program({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                          "QT_ACCESSIBILITY": "1"})
        app = reader.wait_for("the program on the accessibility bus",
                              lambda: reader.program(process.pid))
        hare = reader.wait_for("the hare window", lambda: reader.frame_named(app, hare_file.title))
        rects = reader.wait_for("the hare window's layers with their sizes",
                                lambda: reader.layer_rects(hare, hare_file))
        # The point in the window file's coordinates, moved to where the ear is on the screen.
        ear = hare_file.controls["leve_ucho"].rect
        px, py = windows.hare.point_only_on("leve_ucho")
        x, y = rects["leve_ucho"][0] + px - ear.x, rects["leve_ucho"][1] + py - ear.y
        session.artifacts.step(f"clicking the left ear at {x},{y}")
        print(f"clicking the left ear at {x},{y}")
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)
        chooser = reader.wait_for("the left-ear chooser",
                                  lambda: reader.frame_named(app, chooser_file.title))
        reader.wait_for("the chooser's variants with their sizes",
                        lambda: reader.layer_rects(chooser, chooser_file))
        if process.poll() is not None:
            session.fail(f"the program ended: {session.program_status()}")
    print("ok: the hare and the chooser read as a screen reader sees them")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as failure:
        print("FAIL:", failure, file=sys.stderr)
        sys.exit(1)
