"""The built program used as a person uses it: a real X server and window manager, real mouse
and keyboard input, and only what the screen and the window manager show read back."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from zajic_testkit import (  # noqa: E402
    ARTIFACTS, CHOOSER_TITLE, HARE_TITLE, MESSAGE_TITLE, PROGRAM, SCREEN_HEIGHT, SCREEN_WIDTH,
    difference_image, differences, failure_hook, HareWindowFiles, poll, Rect, XSession)


CENTRE_TOLERANCE = 2  # pixels; halves of odd sizes round either way
REPAINT_TIMEOUT = 5  # seconds for a change to reach the screen

# _MOTIF_WM_HINTS: flags, then functions and decorations bit sets.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 1, 8, 16
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64


class ProgramTestCase(HareWindowFiles, unittest.TestCase):
    """Each test gets its own X server, window manager and program, and a folder in the build
    tree that keeps its screenshots and logs."""


    def setUp(self):
        folder = ARTIFACTS / type(self).__name__ / self._testMethodName
        self.session = XSession(PROGRAM, folder)
        self.session.__enter__()
        self.addCleanup(self.session.close)
        failure_hook(self)
        self.artifacts = self.session.artifacts.folder
        self.hare_window = self.session.start_program()

    # -- helpers -------------------------------------------------------------------------

    def on_screen(self, window, point):
        return window.client.x + point[0], window.client.y + point[1]

    def open_chooser(self, hare=None):
        """Presses the left ear and waits for the chooser to open with the keyboard focus."""
        point = (hare or self.hare).point_only_on("leve_ucho")
        self.session.click(*self.on_screen(self.hare_window, point))
        chooser = self.session.wait_for_windows([HARE_TITLE, CHOOSER_TITLE],
                                                "a press on the left ear")[1]
        self.session.wait_until_active(chooser)
        return chooser

    def variant_point(self, window, number):
        return self.on_screen(window, self.chooser.controls[f"leve_ucho_{number}"].rect.center())

    def compared_area_excluding(self):
        """The client rects left out of picture comparisons: the label's text depends on fonts,
        and the panel is not part of the hare."""
        panel = self.main.controls["Panel1"].rect
        return [self.main.controls["Label8"].rect, panel]

    def screen_mismatches(self, hare, name, region=None, covered=()):
        """Grabs the hare window's client area and returns the pixels that differ from `hare`'s
        composition within `region` (all of it when None), keeping the screenshot."""
        seen = self.session.grab(self.hare_window.client, name)
        expected = hare.composition()
        excluded = list(self.compared_area_excluding()) + list(covered)
        if region is not None:
            expected, seen = expected.crop(region), seen.crop(region)
            excluded = [r.moved(-region.x, -region.y) for r in excluded]
        return seen, expected, excluded, differences(seen, expected, excluded)

    def assert_hare_shows(self, hare, name, region=None, covered=(), timeout=0.0):
        """The hare window shows `hare` pixel for pixel, within `timeout` seconds."""
        result = poll(lambda: (lambda r: None if r[3] else r)(
            self.screen_mismatches(hare, name, region, covered)), timeout, interval=0.1)
        if result:
            return
        seen, expected, excluded, wrong = self.screen_mismatches(hare, name, region, covered)
        if not wrong:
            return
        expected.write_png(self.artifacts / f"{name}-expected.png")
        difference_image(seen, expected, excluded).write_png(self.artifacts / f"{name}-diff.png")
        sample = ", ".join(f"({x},{y}) seen {s:06x} expected {e:06x}" for x, y, s, e in wrong[:5])
        self.fail(f"{name}: {len(wrong)} pixels differ from the pictures composed over white; "
                  f"first: {sample}; screenshots in {self.artifacts}")

    def frame_in_client(self, other):
        """`other`'s frame in the hare window's client coordinates."""
        return other.frame.moved(-self.hare_window.client.x, -self.hare_window.client.y)


class WindowsTest(ProgramTestCase):
    def assert_fixed_with_close_box_only(self, window, title, size):
        self.assertEqual(window.title, title)
        self.assertEqual((window.client.width, window.client.height), size,
                         f"{title}: client size")
        self.assertEqual(window.min_size, size, f"{title}: minimum size hint")
        self.assertEqual(window.max_size, size, f"{title}: maximum size hint")
        self.assertIsNotNone(window.motif_hints, f"{title}: no _MOTIF_WM_HINTS")
        flags, functions, decorations = window.motif_hints[:3]
        self.assertTrue(flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS,
                        f"{title}: hints leave functions/decorations to the window manager")
        for name, bits, forbidden in (
                ("functions", functions, MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
                ("decorations", decorations,
                 MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE)):
            self.assertEqual(bits & forbidden, 0,
                             f"{title}: {name} {bits:#x} offer minimise or maximise")

    def assert_centred(self, inner, outer, what):
        (ix, iy), (ox, oy) = inner.center(), outer.center()
        self.assertTrue(abs(ix - ox) <= CENTRE_TOLERANCE and abs(iy - oy) <= CENTRE_TOLERANCE,
                        f"{what}: expected centre ({ox}, {oy}) within {CENTRE_TOLERANCE} px, "
                        f"seen ({ix}, {iy}) for {inner}")

    def test_start_shows_only_the_hare_window_fixed_and_centred_on_the_screen(self):
        windows = self.session.windows()
        self.assertEqual([w.title for w in windows], [HARE_TITLE], "windows after start")
        self.assert_fixed_with_close_box_only(self.hare_window, HARE_TITLE, self.main.size)
        screen = Rect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)
        # Horizontally client and frame share a centre; vertically the title bar may be
        # counted or not, so either the client's or the frame's centre must be the screen's.
        client_x, client_y = self.hare_window.client.center()
        frame_y = self.hare_window.frame.center()[1]
        self.assertLessEqual(abs(client_x - SCREEN_WIDTH / 2), CENTRE_TOLERANCE,
                             f"hare window's client {self.hare_window.client} not centred "
                             f"across a {SCREEN_WIDTH}-pixel screen")
        self.assertLessEqual(min(abs(client_y - screen.center()[1]),
                                 abs(frame_y - screen.center()[1])), CENTRE_TOLERANCE,
                             f"hare window {self.hare_window.frame} not centred down a "
                             f"{SCREEN_HEIGHT}-pixel screen")

    def test_chooser_is_fixed_modal_and_centred_over_the_hare_window_each_time(self):
        for where in ("where the hare window opened", (40, 60), (380, 480)):
            with self.subTest(hare_window=where):
                if where != "where the hare window opened":
                    self.session.move_window(self.hare_window, *where)
                    moved = poll(lambda: next(
                        (w for w in self.session.windows()
                         if w.title == HARE_TITLE and w.client != self.hare_window.client),
                        None), REPAINT_TIMEOUT)
                    self.assertIsNotNone(moved, f"hare window did not move to {where}")
                    self.hare_window = moved
                chooser = self.open_chooser()
                self.assert_fixed_with_close_box_only(chooser, CHOOSER_TITLE, self.chooser.size)
                self.assertEqual(chooser.transient_for, self.hare_window.id,
                                 "chooser not kept over the hare window")
                self.assertIn("_NET_WM_STATE_MODAL", chooser.states)
                self.assert_centred(chooser.client, self.hare_window.client,
                                    "chooser over the hare window")
                self.session.click(*chooser.close_button())
                self.session.wait_for_windows([HARE_TITLE], "close box of the chooser")

    def test_hare_window_shows_the_pictures_composed_in_painting_order(self):
        self.assert_hare_shows(self.hare, "hare-at-start", timeout=REPAINT_TIMEOUT)


class PickingTest(ProgramTestCase):
    PRESSES = (  # part, mouse button: every button picks alike
        ("hlava", "left"), ("saty", "right"), ("prava_noha", "middle"),
        ("prave_ucho", "left"), ("leva_ruka", "right"), ("limec", "middle"))

    def test_press_on_a_part_shows_an_info_box_that_enter_closes(self):
        for part, button in self.PRESSES:
            with self.subTest(part=part, button=button):
                point = self.on_screen(self.hare_window, self.hare.point_only_on(part))
                self.session.click(*point, button=button)
                box = self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE],
                                                    f"{button} press on {part} at {point}")[1]
                self.assertEqual(box.transient_for, self.hare_window.id,
                                 "message box not kept over the hare window")
                self.session.wait_until_active(box)
                self.session.key("Return")
                self.session.wait_for_windows([HARE_TITLE], "Enter in the message box")

    def test_press_off_the_parts_opens_nothing(self):
        label = self.main.controls["Label8"].rect
        panel = self.main.controls["Panel1"].rect
        misses = (("white inside a picture's rectangle", self.hare.white_point([label])),
                  ("the instruction label", tuple(map(int, label.center()))),
                  ("the panel", tuple(map(int, panel.center()))),
                  ("the white background", (2, self.main.size[1] - 3)))
        for what, point in misses:
            self.session.click(*self.on_screen(self.hare_window, point))
        # A press on a part afterwards is a barrier: had any earlier press opened something,
        # it would be open now besides the one box.
        self.session.click(*self.on_screen(self.hare_window, self.hare.point_only_on("hlava")))
        self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE],
                                      f"presses on {[w for w, _ in misses]}, then the head")

    def test_presses_on_the_hare_while_a_box_is_open_change_nothing(self):
        self.session.click(*self.on_screen(self.hare_window, self.hare.point_only_on("hlava")))
        box = self.session.wait_for_windows([HARE_TITLE, MESSAGE_TITLE], "press on the head")[1]
        covered = [self.frame_in_client(box)]
        for part in ("leve_ucho", "leva_noha"):
            point = self.hare.point_only_on(part, avoid=covered)
            self.session.click(*self.on_screen(self.hare_window, point))
        self.session.wait_until_active(box)
        self.session.key("Return")
        # Had a press reached the hare window, a second box or the chooser would be on top and
        # would have taken the Enter.
        self.session.wait_for_windows([HARE_TITLE], "Enter after presses behind the box")
        self.assert_hare_shows(self.hare, "hare-after-blocked-presses", timeout=REPAINT_TIMEOUT)


class ChooserTest(ProgramTestCase):
    def ear_region(self):
        return self.main.controls["leve_ucho"].rect

    def variant(self, number):
        return self.chooser.controls[f"leve_ucho_{number}"].picture

    def test_variant_click_swaps_the_ear_behind_the_open_dialog_and_escape_keeps_it_open(self):
        chooser = self.open_chooser()
        covered = [self.frame_in_client(chooser)]
        self.assertFalse(self.ear_region().intersects(covered[0]),
                         "the chooser covers the left ear; the check needs it in view")
        self.session.key("Escape")
        for number in (3, 2, 1):
            with self.subTest(variant=number):
                self.session.click(*self.variant_point(chooser, number))
                self.assert_hare_shows(self.hare.with_left_ear(self.variant(number)),
                                       f"ear-after-variant-{number}", covered=covered,
                                       timeout=REPAINT_TIMEOUT)
                # The click was handled after the Escape, so the Escape is done with too.
                self.assertEqual(self.session.titles(), [HARE_TITLE, CHOOSER_TITLE],
                                 "windows after Escape and a variant click")
        self.assertEqual(self.variant(1).pixels, self.main.controls["leve_ucho"].picture.pixels,
                         "variant 1 must be the built-in ear")

    def test_close_box_closes_the_chooser_and_keeps_the_chosen_ear(self):
        chooser = self.open_chooser()
        worn = self.hare.with_left_ear(self.variant(2))
        self.session.click(*self.variant_point(chooser, 2))
        self.assert_hare_shows(worn, "ear-2-chosen", region=self.ear_region(),
                               timeout=REPAINT_TIMEOUT)
        self.session.click(*chooser.close_button())
        self.session.wait_for_windows([HARE_TITLE], "close box of the chooser")
        self.assert_hare_shows(worn, "hare-after-close-box", timeout=REPAINT_TIMEOUT)
        # The new ear's pixels decide the picking now; pressing it opens the chooser again.
        self.open_chooser(worn)

    def test_presses_on_the_hare_while_the_chooser_is_open_change_nothing(self):
        chooser = self.open_chooser()
        covered = [self.frame_in_client(chooser)]
        for part in ("prave_ucho", "leva_noha", "leve_ucho"):
            point = self.hare.point_only_on(part, avoid=covered)
            self.session.click(*self.on_screen(self.hare_window, point))
        # A variant click afterwards is a barrier: once its ear shows, the presses before it
        # have been handled, and none of them may have opened anything.
        self.session.click(*self.variant_point(chooser, 3))
        self.assert_hare_shows(self.hare.with_left_ear(self.variant(3)), "ear-3-behind-chooser",
                               covered=covered, timeout=REPAINT_TIMEOUT)
        self.assertEqual(self.session.titles(), [HARE_TITLE, CHOOSER_TITLE],
                         "windows after presses on the hare behind the chooser")


class LifecycleTest(ProgramTestCase):
    EXIT_TIMEOUT = 2  # seconds from the close box to the end of the process

    def assert_close_box_ends_program(self):
        started = time.monotonic()
        self.session.click(*self.hare_window.close_button())
        code = self.session.wait_for_exit(self.EXIT_TIMEOUT)
        elapsed = time.monotonic() - started
        self.assertIsNotNone(code, f"program still running {self.EXIT_TIMEOUT} s after the "
                                   f"hare window's close box; windows: {self.session.titles()}")
        self.assertEqual(code, 0, "exit code after closing the hare window")
        print(f"\nprocess ended {elapsed * 1000:.0f} ms after the close box", file=sys.stderr)

    def test_closing_the_hare_window_ends_the_program_with_exit_code_0(self):
        self.assert_close_box_ends_program()

    def test_closing_the_hare_window_after_using_the_chooser_ends_the_program(self):
        chooser = self.open_chooser()
        self.session.click(*self.variant_point(chooser, 3))
        self.session.key("Return")  # the OK button is the default button
        self.session.wait_for_windows([HARE_TITLE], "Enter in the chooser")
        self.assert_close_box_ends_program()


if __name__ == "__main__":
    unittest.main(verbosity=2)
