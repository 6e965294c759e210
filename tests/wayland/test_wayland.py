"""The built program as a native Wayland client under a real compositor (headless sway): real
pointer and keyboard input through wayvnc, and only what the compositor's tree and its output
show read back."""

import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    ARTIFACTS, CHOOSER_TITLE, HARE_TITLE, MESSAGE_TITLE, PROGRAM, SOURCE, WHITE,
    difference_image, differences, failure_hook, HareWindowFiles, Image, poll, Rect, stop,
    WaylandSession)

ARTIFACTS = ARTIFACTS / "wayland"  # beside the X11 tests' folders

APP_ID = "cz.zajic.Zajic"  # the desktop entry's file name without ".desktop"
REPAINT_TIMEOUT = 5  # seconds for a change to reach the screen
EXIT_TIMEOUT = 5  # seconds from a close request to the end of the process
CLOSE_ROUNDS = 30  # start, use a dialog, close: the shutdown hang showed in about 1 of 12


def picking_order():
    """The layers in the order the hare window tests them, read from its picking table: where
    parts overlap, the earlier one is the part pressed."""
    source = (SOURCE / "src" / "Unit1.h").read_text(encoding="utf-8")
    table = source[source.index("PickingTable"):]
    return re.findall(r"\{&Ui::TfrmMainProgram::(\w+),", table[:table.index("});")])


class WaylandTestCase(HareWindowFiles, unittest.TestCase):
    """Each test gets its own compositor, wayvnc and program, and a folder in the build tree that
    keeps its screenshots and logs."""
    SCALE = 1


    def setUp(self):
        folder = ARTIFACTS / type(self).__name__ / self._testMethodName
        self.session = WaylandSession(PROGRAM, folder, scale=self.SCALE)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        failure_hook(self)
        self.artifacts = self.session.artifacts.folder
        self.hare_window = self.session.start_program()

    # -- helpers -------------------------------------------------------------------------

    def on_output(self, point, window=None):
        window = window or self.hare_window
        return window.client.x + point[0], window.client.y + point[1]

    def press_part(self, part, button="left", hare=None):
        self.session.click(*self.on_output((hare or self.hare).point_only_on(part)), button)

    def open_chooser(self, hare=None):
        """Presses the left ear; returns the chooser once it has the keyboard focus."""
        self.press_part("leve_ucho", hare=hare)
        chooser = self.session.wait_for_windows([HARE_TITLE, CHOOSER_TITLE],
                                                "a press on the left ear")[1]
        self.session.wait_until_focused(chooser)
        return chooser

    def open_message_box(self, part="hlava"):
        self.press_part(part)
        box = self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], f"a press on {part}")[1]
        self.session.wait_until_focused(box)
        return box

    def close_with_return(self, what):
        self.session.key("Return")
        self.session.wait_for_windows([HARE_TITLE], f"Return in {what}")

    def variant(self, number):
        return self.chooser.controls[f"leve_ucho_{number}"]

    def click_variant(self, chooser, number):
        self.session.click(*self.on_output(self.variant(number).rect.center(), chooser))

    def excluded(self, covered=()):
        """Client rects left out of picture comparisons: the label's text depends on fonts, the
        panel is not part of the hare, and whatever another window covers."""
        return [self.main.controls["Label8"].rect, self.main.controls["Panel1"].rect,
                *covered]

    def covered_by(self, window):
        return window.client.moved(-self.hare_window.client.x, -self.hare_window.client.y)

    def assert_hare_shows(self, hare, name, covered=(), timeout=REPAINT_TIMEOUT):
        """The hare window shows `hare` within `timeout` seconds: pixel for pixel at scale 1;
        at a higher scale enlarged to the window's device pixels, with no white halo."""
        # sway draws the pointer into the output, so it waits in a corner no window covers.
        self.session.move(0, 0)
        composed = hare.composition()
        expected = composed if self.SCALE == 1 else upscaled(composed, self.SCALE)
        excluded = [scaled(r, self.SCALE) for r in self.excluded(covered)]

        def mismatches():
            seen = self.session.grab(self.hare_window.client, name)
            if (seen.width, seen.height) != (expected.width, expected.height):
                self.fail(f"{name}: {seen.width}x{seen.height} device pixels, expected "
                          f"{expected.width}x{expected.height}")
            if self.SCALE == 1:
                wrong = differences(seen, expected, excluded)
            else:
                wrong = white_bleeds(seen, hare, self.SCALE, excluded)
            return (seen, wrong) if wrong else None
        result = poll(lambda: None if mismatches() else True, timeout, interval=0.1)
        if result:
            return
        found = mismatches()
        if not found:
            return
        seen, wrong = found
        expected.write_png(self.artifacts / f"{name}-expected.png")
        difference_image(seen, expected, excluded).write_png(self.artifacts / f"{name}-diff.png")
        sample = ", ".join(f"({x},{y}) seen {s:06x} expected {e:06x}" for x, y, s, e in wrong[:5])
        self.fail(f"{name}: {len(wrong)} device pixels differ from the pictures composed over "
                  f"white; first: {sample}")

    def assert_over_hare(self, window, what):
        inside = self.hare_window.client
        self.assertTrue(inside.contains(window.client.x, window.client.y) and inside.contains(
            window.client.x + window.client.width - 1, window.client.y + window.client.height - 1),
            f"{what} at {window.client} does not lie over the hare window at {inside}")

    def request_close_and_wait_for_exit(self, what):
        self.session.request_close(self.session.windows()[0])
        code = self.session.wait_for_exit(EXIT_TIMEOUT)
        if code is None:
            self.session.fail(f"{what}: the program still runs {EXIT_TIMEOUT} s after the close "
                              f"request; windows: {self.session.titles()}")
        self.assertEqual(code, 0, f"{what}: exit code after the close request")


def upscaled(image, factor):
    """Each pixel as a factor × factor block: what a 1× picture becomes on a denser screen."""
    pixels = []
    for y in range(image.height):
        row = [p for p in image.pixels[y * image.width:(y + 1) * image.width]
               for _ in range(factor)]
        pixels.extend(row * factor)
    return Image(image.width * factor, image.height * factor, pixels)


def white_bleeds(seen, hare, factor, excluded, tolerance=2):
    """The device pixels of `seen` (the hare enlarged by `factor`) lighter in every channel
    than every picture's pixels in the 3 × 3 logical pixels around theirs: white spilled from a
    see-through part. Smooth enlarging blends only colours that are there, hidden ones of the
    pictures below included."""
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


def scaled(rect, factor):
    return Rect(rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor)


class WaylandWindowsTest(WaylandTestCase):
    def assert_toplevel(self, window, title, size):
        self.assertEqual(window.title, title)
        self.assertEqual(window.app_id, APP_ID, f"{title}: app id")
        self.assertEqual(window.shell, "xdg_shell", f"{title}: shell")
        self.assertEqual((window.client.width, window.client.height), size, f"{title}: size")
        # sway floats a toplevel whose minimum and maximum sizes are equal.
        self.assertTrue(window.floating, f"{title}: not floating, so not of fixed size")

    def test_every_window_is_a_fixed_xdg_toplevel_with_the_entry_app_id(self):
        self.assert_toplevel(self.hare_window, HARE_TITLE, self.main.size)
        chooser = self.open_chooser()
        self.assert_toplevel(chooser, CHOOSER_TITLE, self.chooser.size)
        self.assert_over_hare(chooser, "the chooser")
        self.close_with_return("the chooser")
        box = self.open_message_box()
        self.assertEqual((box.title, box.app_id, box.shell), (MESSAGE_TITLE, APP_ID, "xdg_shell"))
        self.assert_over_hare(box, "the message box")

    def test_hare_window_shows_the_pictures_composed_over_white(self):
        self.assert_hare_shows(self.hare, "hare")

    def test_windows_are_drawn_in_shared_memory_without_a_word_on_the_terminal(self):
        # Both windows and a message box drawn: no graphics driver loaded for buffers the
        # program never draws into with OpenGL, and Qt's notices about it kept to itself.
        self.open_chooser()
        self.close_with_return("the chooser")
        self.open_message_box()
        self.close_with_return("the message box")
        mapped = Path(f"/proc/{self.session.program.pid}/maps").read_text()
        drivers = sorted({line.split()[-1] for line in mapped.splitlines()
                          if "/dri/" in line or "libLLVM" in line or "libgbm" in line})
        self.assertEqual(drivers, [], "graphics driver libraries mapped by the program")
        self.assertEqual(self.session.program_output(), ("", ""), "the program's stdout, stderr")


class WaylandPickingTest(WaylandTestCase):
    def test_one_press_on_each_part_opens_its_window_and_return_closes_it(self):
        for part, button in zip(self.hare.layers, ("left", "right", "middle") * 3):
            with self.subTest(part=part, button=button):
                self.press_part(part, button)
                if part == "leve_ucho":
                    opened = self.session.wait_for_windows([HARE_TITLE, CHOOSER_TITLE],
                                                           f"{button} press on {part}")[1]
                else:
                    opened = self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE],
                                                           f"{button} press on {part}")[1]
                self.session.wait_until_focused(opened)
                self.close_with_return(opened.title)

    def box_picture(self, point, what):
        """Presses at client `point`; returns the message box's pixels, and closes it."""
        self.session.click(*self.on_output(point))
        box = self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], what)[1]
        self.session.wait_until_focused(box)
        seen = self.session.grab(box.client, what.replace(" ", "-"))
        self.close_with_return("the message box")
        return seen.pixels

    def test_where_two_parts_overlap_the_earlier_in_the_picking_order_is_pressed(self):
        order = picking_order()
        self.assertEqual(sorted(order), sorted(self.hare.layers), "picking table layers")
        # The head over the left ear's lower end names the head: a message box, no chooser.
        head, ear = self.hare.point_covered_by(["hlava", "leve_ucho"]), "leve_ucho"
        self.assertLess(order.index("hlava"), order.index(ear))
        with self.subTest(overlap=("hlava", ear)):
            overlap_box = self.box_picture(head, "box for head over ear")
            self.assertEqual(overlap_box, self.box_picture(self.hare.point_only_on("hlava"),
                                                           "box for the head"))
        # The collar over the dress: the collar's box, which the dress's box is not.
        first, second = sorted(("limec", "saty"), key=order.index)
        with self.subTest(overlap=(first, second)):
            overlap_box = self.box_picture(self.hare.point_covered_by([first, second]),
                                           f"box for {first} over {second}")
            self.assertEqual(overlap_box, self.box_picture(self.hare.point_only_on(first),
                                                           f"box for {first}"),
                             f"the press where {first} and {second} overlap named another part")
            self.assertNotEqual(overlap_box, self.box_picture(self.hare.point_only_on(second),
                                                              f"box for {second}"),
                                f"the boxes for {first} and {second} look alike: no check")


class WaylandChooserTest(WaylandTestCase):
    def test_chooser_is_modal_a_variant_swaps_the_ear_escape_keeps_it_return_closes_it(self):
        chooser = self.open_chooser()
        self.assert_over_hare(chooser, "the chooser")
        covered = [self.covered_by(chooser)]
        self.assertFalse(self.main.controls["leve_ucho"].rect.intersects(covered[0]),
                         "the chooser covers the left ear; the check needs it in view")
        for part in ("prave_ucho", "leva_noha", "leve_ucho"):
            # sway focuses the pressed hare window and raises it over the chooser; the user
            # then brings the chooser back from the window list.
            with self.session.window_events() as events:
                self.session.click(*self.on_output(self.hare.point_only_on(part, avoid=covered)))
                events.wait_for_focus([self.hare_window], f"a press on {part}")
            self.session.focus(chooser)
        self.session.key("Escape")
        for number in (3, 2):
            with self.subTest(variant=number):
                self.click_variant(chooser, number)
                # Once the ear shows, the presses on the hare and the Escape before the click
                # have been handled too: none may have opened or closed anything.
                self.assert_hare_shows(self.hare.with_left_ear(self.variant(number).picture),
                                       f"ear-after-variant-{number}", covered=covered)
                self.assertEqual(self.session.titles(), [HARE_TITLE, CHOOSER_TITLE],
                                 "windows after presses on the hare, Escape and a variant")
        self.session.wait_until_focused(chooser)
        self.close_with_return("the chooser")
        self.assert_hare_shows(self.hare.with_left_ear(self.variant(2).picture), "hare-after")


class WaylandLifecycleTest(WaylandTestCase):
    def test_close_request_is_refused_while_a_modal_window_is_open(self):
        for what, opener in (("the message box", self.open_message_box),
                             ("the chooser", self.open_chooser)):
            with self.subTest(modal=what):
                opened = opener()
                self.session.request_close(self.hare_window)
                # Return reaches the program after the close request: once the modal window
                # has gone, the request has been handled, and the hare must still be there.
                self.session.wait_until_focused(opened)
                self.close_with_return(what)
                self.assertIsNone(self.session.program.poll(),
                                  f"the program ended on a close request while {what} was open")
        self.request_close_and_wait_for_exit("after the refused requests")

    def test_close_request_ends_the_program_with_exit_code_0_every_time(self):
        uses = (("the chooser", self.open_chooser), ("a message box", self.open_message_box),
                ("nothing", None))
        for round_number in range(CLOSE_ROUNDS):
            what, opener = uses[round_number % len(uses)]
            with self.subTest(round=round_number, used=what):
                if round_number > 0:
                    stop(self.session.program)  # a round that failed leaves it running
                    self.hare_window = self.session.start_program()
                self.session.wait_until_focused(self.hare_window)
                if opener is not None:
                    opener()
                    self.close_with_return(what)
                self.request_close_and_wait_for_exit(f"round {round_number}, after {what}")


class WaylandScale2Test(WaylandTestCase):
    SCALE = 2

    def test_windows_twice_the_size_picked_at_logical_points_without_a_white_halo(self):
        self.assertEqual((self.hare_window.client.width, self.hare_window.client.height),
                         self.main.size, "logical size of the hare window")
        # Every device pixel is its logical pixel's: the pictures' edges meet what lies below
        # them with no pale fringe from the white key.
        self.assert_hare_shows(self.hare, "hare-at-2x")
        box = self.open_message_box("prava_ruka")
        self.assert_over_hare(box, "the message box")
        self.close_with_return("the message box")
        chooser = self.open_chooser()
        self.assertEqual((chooser.client.width, chooser.client.height), self.chooser.size)
        seen = self.session.grab(chooser.client, "chooser-at-2x")
        self.assertEqual((seen.width, seen.height),
                         (self.chooser.size[0] * 2, self.chooser.size[1] * 2),
                         "the chooser's device pixels")
        self.click_variant(chooser, 3)
        self.assert_hare_shows(self.hare.with_left_ear(self.variant(3).picture), "ear-3-at-2x",
                               covered=[self.covered_by(chooser)])
        self.close_with_return("the chooser")
        self.request_close_and_wait_for_exit("at scale 2")


if __name__ == "__main__":
    unittest.main()
