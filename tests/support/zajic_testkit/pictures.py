# SPDX-License-Identifier: GPL-3.0-or-later
"""The program's pictures and windows as its own files declare them: rectangles, 24-bit images
(BMP and PPM in, PNG out), the window files' controls in stacking order, the hare they compose,
and a finder of points covered by exactly the parts asked for."""

import struct
import xml.etree.ElementTree as ET
import zlib
from dataclasses import dataclass
from pathlib import Path

WHITE = 0xFFFFFF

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

    def united(self, other):
        """The smallest rectangle holding both."""
        x, y = min(self.x, other.x), min(self.y, other.y)
        return Rect(x, y, max(self.x + self.width, other.x + other.width) - x,
                    max(self.y + self.height, other.y + other.height) - y)

    def intersected(self, other):
        """The part both hold, or None where they do not meet."""
        if not self.intersects(other):
            return None
        x, y = max(self.x, other.x), max(self.y, other.y)
        return Rect(x, y, min(self.x + self.width, other.x + other.width) - x,
                    min(self.y + self.height, other.y + other.height) - y)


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


def opaque_differences(seen, expected, excluded=()):
    """The pixels where `seen` differs from `expected`'s pixels that are not exact white: a
    picture compared where it shows, whatever its see-through part lets through."""
    return [wrong for wrong in differences(seen, expected, excluded) if wrong[3] != WHITE]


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


# -- the program's windows as its window files declare them ---------------------------------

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

