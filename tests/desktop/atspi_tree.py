#!/usr/bin/env python3
"""Reads the running program's accessibility tree over AT-SPI, as a screen reader does.

Starts the program, finds it on the accessibility bus, and checks that every picture layer
the window definitions declare is there as an image with the declared name. Then opens the
left-ear chooser by a real click on a point that only the left ear covers and checks the
chooser's three variants the same way. Every wait is bounded.

Usage: atspi_tree.py PROGRAM ASSETS_DIR
"""
import os
import struct
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import pyatspi

TIMEOUT = 20.0


def fail(message):
    print("FAIL:", message, file=sys.stderr)
    sys.exit(1)


def layers_declared(ui_file):
    """(object name, accessible name, picture resource) of each picture layer in a .ui file."""
    found = []
    for widget in ET.parse(ui_file).getroot().iter("widget"):
        if widget.get("class") != "TPictureLayer":
            continue
        props = {p.get("name"): p for p in widget.findall("property")}
        name = props["accessibleName"].findtext("string") if "accessibleName" in props else None
        picture = props["BitmapResource"].findtext("string")
        found.append((widget.get("name"), name, picture))
    return found


def read_bmp(path):
    """Width, height and a function telling whether pixel (x, y) is exactly white."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        fail(f"{path} is not a 24-bit picture")
    stride = (width * 3 + 3) // 4 * 4
    bottom_up = height > 0
    height = abs(height)

    def white(x, y):
        row = height - 1 - y if bottom_up else y
        i = offset + row * stride + x * 3
        return data[i:i + 3] == b"\xff\xff\xff"

    return width, height, white


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    fail(f"gave up waiting for {what} after {TIMEOUT} s")


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def frame_named(app, title):
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child is not None and child.name == title and \
                child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def program_on_bus(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that left the bus meanwhile
            continue
    return None


def check_layers(frame, declared):
    """Every declared layer is an image named as declared; returns their screen rectangles."""
    images = {node.name: node for node in descendants(frame)
              if node.getRole() == pyatspi.ROLE_IMAGE}
    rects = {}
    for object_name, name, _ in declared:
        if not name:
            fail(f"{object_name} declares no accessible name")
        if name not in images:
            fail(f"no image named {name!r} in {frame.name!r}; images seen: {sorted(images)}")
        ext = images[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        rects[object_name] = (ext.x, ext.y, ext.width, ext.height)
        print(f"ok: {frame.name}: image {name!r} at {rects[object_name]}")
    if len(images) != len(declared):
        fail(f"{frame.name!r} shows {len(images)} images, declares {len(declared)}")
    return rects


def point_only_on(target, declared, rects, assets):
    """A screen point on a non-white pixel of `target` and on no other layer's."""
    pictures = {obj: read_bmp(os.path.join(assets, res.split("/")[-1])) for obj, _, res in declared}
    tx, ty, tw, th = rects[target]
    width, height, white = pictures[target]
    candidates = []
    for y in range(min(th, height)):
        for x in range(min(tw, width)):
            if white(x, y):
                continue
            sx, sy = tx + x, ty + y
            covered = False
            for other, (ox, oy, ow, oh) in rects.items():
                if other == target or not (ox <= sx < ox + ow and oy <= sy < oy + oh):
                    continue
                _, _, other_white = pictures[other]
                if not other_white(sx - ox, sy - oy):
                    covered = True
                    break
            if not covered:
                candidates.append((sx, sy))
    if not candidates:
        fail(f"no point lies only on {target}")
    return candidates[len(candidates) // 2]


def main():
    program, assets = sys.argv[1], sys.argv[2]
    main_layers = layers_declared(os.path.join(assets, "Unit1.ui"))
    chooser_layers = layers_declared(os.path.join(assets, "Unit2.ui"))
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
               QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program], env=env)
    try:
        app = wait_for("the program on the accessibility bus", lambda: program_on_bus(proc.pid))
        hare = wait_for("the hare window", lambda: frame_named(app, "Zajíc"))
        rects = wait_for("the layers with their sizes",
                         lambda: (lambda r: r if all(w > 0 for _, _, w, _ in r.values()) else None)(
                             check_layers(hare, main_layers)))
        x, y = point_only_on("leve_ucho", main_layers, rects, assets)
        print(f"clicking the left ear at {x},{y}")
        pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)
        chooser = wait_for("the left-ear chooser", lambda: frame_named(app, "Výběr levého ucha"))
        check_layers(chooser, chooser_layers)
        if proc.poll() is not None:
            fail(f"the program ended with status {proc.returncode}")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=5)
    print("ok: the hare and the chooser read as a screen reader sees them")


if __name__ == "__main__":
    main()
