# SPDX-License-Identifier: GPL-3.0-or-later
"""The one screen comparison: grab a rectangle of the screen until it shows the picture
expected, and otherwise keep the expected picture and a difference picture beside the grab and
fail saying how many pixels differ and where."""

from .pictures import Image, Rect, WHITE, difference_image, differences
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
                timeout=REPAINT_TIMEOUT):
    """The hare window `window` shows `hare`'s pictures composed over white: pixel for pixel at
    scale 1; at a higher scale enlarged to the window's device pixels with no white halo. Left
    out: the controls that are no pictures, and the client rectangles `covered` by other
    windows; `region` (client points) narrows the comparison to part of the window."""
    factor = session.scale
    composed = hare.composition()
    excluded = [scaled(r, factor) for r in (*windows.not_pictures(), *covered)]
    rect = window.geometry
    if region is not None:
        composed = composed.crop(region)
        excluded = [r.moved(-region.x * factor, -region.y * factor) for r in excluded]
        rect = region.moved(rect.x, rect.y)
    if factor == 1:
        return expect_screen(session, rect, composed, name, excluded, timeout)
    if region is not None:
        raise ValueError("a region of a scaled hare window is not compared")
    return expect_screen(session, rect, upscaled(composed, factor), name, excluded, timeout,
                         compare=lambda seen, _, left_out: white_bleeds(seen, hare, factor,
                                                                       left_out))


def scaled(rect, factor):
    return Rect(rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor)


def upscaled(image, factor):
    """Each pixel as a factor × factor block: what a 1× picture becomes on a denser screen."""
    pixels = []
    for y in range(image.height):
        row = [p for p in image.pixels[y * image.width:(y + 1) * image.width]
               for _ in range(factor)]
        pixels.extend(row * factor)
    return Image(image.width * factor, image.height * factor, pixels)


def brightest_around(hare):
    """For each logical pixel of the hare window and each channel, the brightest value any
    picture (hidden parts of lower ones included) or the composition has in the 3 × 3 pixels
    around it."""
    width, height = hare.window.size
    composed = hare.composition()
    brightest = [bytearray(width * height) for _ in range(3)]  # per channel, per pixel
    sources = [(composed, Rect(0, 0, width, height))] + [
        (layer.picture, layer.rect) for layer in hare.layers.values()]
    for picture, rect in sources:
        for y in range(picture.height):
            for x in range(picture.width):
                value = picture.pixel(x, y)
                if value == WHITE and picture is not composed:
                    continue
                index = (rect.y + y) * width + rect.x + x
                for channel, shift in enumerate((16, 8, 0)):
                    brightest[channel][index] = max(brightest[channel][index],
                                                    (value >> shift) & 0xFF)
    for channel in brightest:  # the brightest of the 3 × 3 neighbours: rows, then columns
        rows = bytearray(channel)
        for y in range(height):
            for x in range(width):
                i = y * width + x
                rows[i] = max(channel[i - 1] if x > 0 else 0, channel[i],
                              channel[i + 1] if x + 1 < width else 0)
        for y in range(height):
            for x in range(width):
                i = y * width + x
                channel[i] = max(rows[i - width] if y > 0 else 0, rows[i],
                                 rows[i + width] if y + 1 < height else 0)
    return brightest


def white_bleeds(seen, hare, factor, excluded, tolerance=2):
    """The device pixels of `seen` (the hare enlarged by `factor`) lighter in every channel
    than every picture's pixels in the 3 × 3 logical pixels around theirs: white spilled from a
    see-through part. Smooth enlarging blends only colours that are there, hidden ones of the
    pictures below included."""
    width = hare.window.size[0]
    composed = hare.composition()
    brightest = brightest_around(hare)
    wrong = []
    for y in range(seen.height):
        for x in range(seen.width):
            value = seen.pixel(x, y)
            i = (y // factor) * width + x // factor
            if all(((value >> shift) & 0xFF) > brightest[c][i] + tolerance
                   for c, shift in enumerate((16, 8, 0))) \
                    and not any(r.contains(x, y) for r in excluded):
                wrong.append((x, y, value, composed.pixel(x // factor, y // factor)))
    return wrong
