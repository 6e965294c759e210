# SPDX-License-Identifier: GPL-3.0-or-later
"""The one screen comparison: grab a rectangle of the screen until it shows the picture
expected, and otherwise keep the expected picture and a difference picture beside the grab and
fail saying how many pixels differ and where."""

from .pictures import Image, Rect, difference_image, differences
from .processes import poll

REPAINT_TIMEOUT = 5  # seconds for a change to reach the screen


def expect_screen(session, rect, expected, name, excluded=(), timeout=REPAINT_TIMEOUT,
                  compare=differences):
    """Waits up to `timeout` seconds until the screen's device pixels in the logical screen
    rectangle `rect` show `expected`, outside the `excluded` rectangles (in the picture's
    pixels), as `compare(seen, expected, excluded)` judges: it returns the wrong pixels as
    (x, y, seen, expected). Returns the picture seen; fails through the session otherwise."""
    last = []

    def shown():
        seen = session.grab(rect, name)
        if (seen.width, seen.height) != (expected.width, expected.height):
            last[:] = [seen, None]
            return None
        wrong = compare(seen, expected, excluded)
        last[:] = [seen, wrong]
        return seen if not wrong else None
    seen = poll(shown, timeout, interval=0.1)
    if seen is not None:
        return seen
    seen, wrong = last
    if wrong is None:
        session.fail(f"{name}: {seen.width}x{seen.height} device pixels, expected "
                     f"{expected.width}x{expected.height}")
    expected.write_png(session.artifacts.path(f"{name}-expected.png"))
    difference_image(seen, expected, excluded).write_png(session.artifacts.path(f"{name}-diff.png"))
    sample = ", ".join(f"({x},{y}) seen {s:06x} expected {e:06x}" for x, y, s, e in wrong[:5])
    session.fail(f"{name}: {len(wrong)} device pixels differ from the picture expected within "
                 f"{timeout} s; first: {sample}; {name}.png, {name}-expected.png and "
                 f"{name}-diff.png kept")


def expect_hare(session, window, windows, hare, name, covered=(), region=None,
                timeout=REPAINT_TIMEOUT, factor=None):
    """The hare window `window` shows `hare`'s pictures composed over white, each picture pixel
    a `factor` × `factor` block of device pixels, pixel for pixel (`factor` is the session's
    scale unless the program draws at another whole ratio on it, as with QT_SCALE_FACTOR=2 on
    a screen of scale 1). Left out: the controls that are no pictures, and the client
    rectangles `covered` by other windows; `region` (client points) narrows the comparison to
    part of the window."""
    factor = session.scale if factor is None else factor
    composed = hare.composition()
    excluded = [scaled(r, factor) for r in (*windows.not_pictures(), *covered)]
    rect = window.geometry
    if region is not None:
        if factor != session.scale:
            raise ValueError("a region is in the session's points: compare it at its scale")
        composed = composed.crop(region)
        excluded = [r.moved(-region.x * factor, -region.y * factor) for r in excluded]
        rect = region.moved(rect.x, rect.y)
    return expect_screen(session, rect, doubled(composed, factor), name, excluded, timeout)


def scaled(rect, factor):
    return Rect(rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor)


def doubled(image, factor=2):
    """Each pixel as a `factor` × `factor` block of its colour: what the program makes of a 1×
    picture on a screen of whole device pixel ratio `factor` (1 gives the picture itself)."""
    if factor == 1:
        return image
    pixels = []
    for y in range(image.height):
        row = [p for p in image.pixels[y * image.width:(y + 1) * image.width]
               for _ in range(factor)]
        pixels.extend(row * factor)
    return Image(image.width * factor, image.height * factor, pixels)
