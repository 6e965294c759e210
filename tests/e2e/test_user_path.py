# SPDX-License-Identifier: GPL-3.0-or-later
"""The program used as a person uses it, on every desktop session: real pointer and keyboard
input, and only what the desktop and the screen show read back. Written once; the session
fixture runs it on each session of zajic_testkit.sessions."""

from zajic_testkit.facts import MESSAGE_TITLE, desktop_entry_id
from zajic_testkit.picking import PICKING_ORDER
from zajic_testkit.session import LEFT, MIDDLE, RIGHT

# Where two parts have non-white pixels at one point, the press names the one earlier in the
# picking order, whichever is painted on top: (the two parts, the one the press names). The
# collar is painted over the head's chin and the dress over the collar's lower edge.
OVERLAPS = (
    (("hlava", "leve_ucho"), "hlava"),
    (("hlava", "prave_ucho"), "hlava"),
    (("hlava", "limec"), "hlava"),
    (("limec", "saty"), "limec"),
    (("leva_ruka", "saty"), "leva_ruka"),
    (("prava_ruka", "saty"), "prava_ruka"),
    (("leva_noha", "saty"), "leva_noha"),
    (("prava_noha", "saty"), "prava_noha"),
)


def assert_windows(user, titles, what):
    assert user.session.titles() == titles, f"windows {what}"


def assert_entry_app_id(user, window):
    """Where the desktop knows app ids, the window carries the desktop entry's id."""
    if user.session.tells_app_id:
        assert window.app_id == desktop_entry_id(), f"{window.title}: app id"


class TestWindows:
    def test_start_shows_only_the_hare_window_of_its_size_with_the_entry_app_id(self, user):
        hare_window = user.hare_window
        assert_windows(user, [user.windows.hare_title], "after start")
        size = (hare_window.geometry.width, hare_window.geometry.height)
        assert size == user.windows.main.size, "the hare window's size"
        assert_entry_app_id(user, hare_window)

    def test_hare_window_shows_the_pictures_composed_in_painting_order(self, user):
        user.expect_hare(user.hare, "hare-at-start")

    def test_the_chooser_and_a_message_box_open_over_the_hare_window(self, user):
        chooser = user.open_chooser()
        assert (chooser.geometry.width, chooser.geometry.height) == user.windows.chooser.size
        assert_entry_app_id(user, chooser)
        # Where the desktop places dialogs over their parent: each is the hare window's child.
        placed_over = user.session.places_dialogs_over_parent
        assert user.over_hare(chooser) or not placed_over, \
            f"chooser at {chooser.geometry}, hare window at {user.hare_window.geometry}"
        user.close_with_return("the chooser")
        box = user.open_message_box()
        assert box.title == MESSAGE_TITLE
        assert_entry_app_id(user, box)
        assert user.over_hare(box) or not placed_over, \
            f"message box at {box.geometry}, hare window at {user.hare_window.geometry}"


class TestPicking:
    def test_one_press_on_each_part_opens_its_window_and_return_closes_it(self, user):
        # Every button picks alike: they take turns over the parts.
        for part, button in zip(user.hare.layers, (LEFT, RIGHT, MIDDLE) * 3):
            opened = user.open_part(part, button)
            assert opened.title == user.opens(part)
            user.close_with_return(f"{opened.title} after a press on {part}")

    def box_picture(self, user, point, what):
        """Presses at client `point`; returns the message box's pixels, and closes it."""
        user.session.click(user.hare_window, *point)
        box = user.wait_for_opened(MESSAGE_TITLE, what)
        seen = user.session.grab(box.geometry, what.replace(" ", "-"))
        user.close_with_return(f"the message box: {what}")
        return seen.pixels

    def test_where_two_parts_overlap_the_earlier_in_the_picking_order_is_pressed(self, user):
        assert [part for part, _ in PICKING_ORDER] == [
            "leva_ruka", "prava_ruka", "leva_noha", "prava_noha", "hlava", "limec", "leve_ucho",
            "prave_ucho", "saty"], "the order the overlaps below follow"
        hare = user.hare
        alone = {}  # the box a press on a part alone opens, its pixels

        def box_alone(part):
            if part not in alone:
                alone[part] = self.box_picture(user, hare.point_only_on(part), f"box for {part}")
            return alone[part]
        for parts, named in OVERLAPS:
            other = next(part for part in parts if part != named)
            seen = self.box_picture(user, hare.point_covered_by(parts),
                                    f"box for {named} over {other}")
            assert seen == box_alone(named), \
                f"the press where {named} and {other} overlap did not name {named}"
            if other != "leve_ucho":  # the left ear opens the chooser, no box
                assert box_alone(other) != seen, \
                    f"the boxes for {named} and {other} look alike: no check"

    def test_press_off_the_parts_opens_nothing(self, user):
        label = user.windows.main.controls["Label8"].rect
        panel = user.windows.main.controls["Panel1"].rect
        misses = (("white inside a picture's rectangle", user.hare.white_point([label])),
                  ("the instruction label", tuple(map(int, label.center()))),
                  ("the panel", tuple(map(int, panel.center()))),
                  ("the white background", (2, user.windows.main.size[1] - 3)))
        for _, point in misses:
            user.session.click(user.hare_window, *point)
        # A press on a part afterwards is a barrier: had any earlier press opened something,
        # it would be open now besides the one box.
        user.press_part("hlava")
        user.wait_for_opened(MESSAGE_TITLE, f"presses on {[w for w, _ in misses]}, then the head")

    def test_presses_on_the_hare_while_a_box_is_open_change_nothing(self, user):
        box = user.open_message_box()
        covered = [user.covered_by(box)]
        for part in ("leve_ucho", "leva_noha"):
            user.press_part(part, avoid=covered)
        user.session.focus(box)
        # Had a press reached the hare window, a second box or the chooser would be open and
        # would be left after the Return.
        user.close_with_return("the message box after presses behind it")
        user.expect_hare(user.hare, "hare-after-blocked-presses")


class TestChooser:
    def test_a_variant_swaps_the_ear_behind_the_open_chooser_and_escape_keeps_it_open(self, user):
        chooser = user.open_chooser()
        covered = [user.covered_by(chooser)]
        assert not user.windows.main.controls["leve_ucho"].rect.intersects(covered[0]), \
            "the chooser covers the left ear; the check needs it in view"
        for part in ("prave_ucho", "leva_noha", "leve_ucho"):
            user.press_part(part, avoid=covered)
        user.session.focus(chooser)
        user.session.key("Escape")
        for number in (3, 2, 1):
            user.click_variant(chooser, number)
            # Once the ear shows, the presses on the hare and the Escape before the click have
            # been handled too: none may have opened or closed anything.
            user.expect_hare(user.wearing(number), f"ear-after-variant-{number}", covered)
            assert_windows(user, [user.windows.hare_title, user.windows.chooser_title],
                           f"after presses on the hare, Escape and variant {number}")
        assert user.windows.variant(1).picture.pixels == \
            user.windows.main.controls["leve_ucho"].picture.pixels, \
            "variant 1 must be the built-in ear"

    def test_a_close_request_closes_the_chooser_and_the_chosen_ear_stays(self, user):
        chooser = user.open_chooser()
        worn = user.wearing(2)
        user.click_variant(chooser, 2)
        user.expect_hare(worn, "ear-2-chosen", region=user.windows.main.controls["leve_ucho"].rect)
        user.session.request_close(chooser)
        user.session.wait_for_windows([user.windows.hare_title], "a close request to the chooser")
        user.expect_hare(worn, "hare-after-closing-the-chooser")
        # The new ear's pixels decide the picking now; pressing it opens the chooser again.
        user.open_chooser(worn)


class TestLifecycle:
    def test_a_close_request_ends_the_program_with_exit_code_0(self, user):
        user.close_and_expect_exit("at start")

    def test_a_close_request_after_choosing_an_ear_with_return_ends_the_program(self, user):
        chooser = user.open_chooser()
        user.click_variant(chooser, 3)
        user.close_with_return("the chooser, its OK the default button")
        user.close_and_expect_exit("after the chooser")

    def test_a_close_request_is_refused_while_a_modal_window_is_open(self, user):
        for what, opener in (("the message box", user.open_message_box),
                             ("the chooser", user.open_chooser)):
            opened = opener()
            user.session.request_close(user.hare_window)
            # Return reaches the program after the close request: once the modal window has
            # gone, the request has been handled, and the hare must still be there.
            user.session.focus(opened)
            user.close_with_return(what)
            assert user.session.program.poll() is None, \
                f"the program ended on a close request while {what} was open"
        user.close_and_expect_exit("after the refused requests")
