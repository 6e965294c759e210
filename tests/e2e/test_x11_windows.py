# SPDX-License-Identifier: GPL-3.0-or-later
"""What only an X11 window manager shows of the program's windows: the titles in both title
properties, the size and decoration hints that leave only a close box, the hare window centred
on the screen, and the chooser and the message boxes kept over the hare window as modal
windows, wherever it has been moved."""

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.processes import poll
from zajic_testkit.screen import REPAINT_TIMEOUT

SESSION_NAMES = ["x11"]
CENTRE_TOLERANCE = 2  # pixels; halves of odd sizes round either way

# _MOTIF_WM_HINTS: flags, then functions and decorations bit sets.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE = 1, 8, 16
MWM_DECOR_ALL, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 1, 32, 64
# What a fixed window with a system menu and a close box only offers: moving and closing; a
# border, a title and a window menu, no resize handles.
MWM_FUNC_MOVE, MWM_FUNC_CLOSE = 4, 32
MWM_DECOR_BORDER, MWM_DECOR_TITLE, MWM_DECOR_MENU = 2, 8, 16


def assert_titled(window, title):
    assert window.title == title, f"_NET_WM_NAME {window.title!r}, expected {title!r}"
    # Window managers and task bars that know no _NET_WM_NAME show WM_NAME.
    assert window.legacy_title == title, f"{title}: WM_NAME reads {window.legacy_title!r}"


def assert_fixed_with_close_box_only(window, title, size):
    assert_titled(window, title)
    assert (window.geometry.width, window.geometry.height) == size, f"{title}: client size"
    assert window.min_size == size, f"{title}: minimum size hint"
    assert window.max_size == size, f"{title}: maximum size hint"
    assert window.motif_hints is not None, f"{title}: no _MOTIF_WM_HINTS"
    flags, functions, decorations = window.motif_hints[:3]
    assert flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, \
        f"{title}: hints leave functions/decorations to the window manager"
    for name, bits, forbidden in (
            ("functions", functions, MWM_FUNC_ALL | MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
            ("decorations", decorations, MWM_DECOR_ALL | MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE)):
        assert bits & forbidden == 0, f"{title}: {name} {bits:#x} offer minimise or maximise"
    assert functions == MWM_FUNC_MOVE | MWM_FUNC_CLOSE, \
        f"{title}: functions {functions:#x}, expected moving and closing only"
    assert decorations == MWM_DECOR_BORDER | MWM_DECOR_TITLE | MWM_DECOR_MENU, \
        f"{title}: decorations {decorations:#x}, expected border, title and menu only"


def assert_centred(inner, outer, what):
    (ix, iy), (ox, oy) = inner.center(), outer.center()
    assert abs(ix - ox) <= CENTRE_TOLERANCE and abs(iy - oy) <= CENTRE_TOLERANCE, \
        f"{what}: expected centre ({ox}, {oy}) within {CENTRE_TOLERANCE} px, seen ({ix}, {iy}) " \
        f"for {inner}"


def assert_modal_over(window, hare_window, what):
    assert window.transient_for == hare_window.handle, f"{what} not kept over the hare window"
    assert "_NET_WM_STATE_MODAL" in window.states, f"{what} not modal"


def test_the_hare_window_is_fixed_with_a_close_box_only_and_centred_on_the_screen(user):
    hare_window = user.hare_window
    assert_fixed_with_close_box_only(hare_window, user.windows.hare_title, user.windows.main.size)
    screen = user.session.screen()
    # Horizontally client and frame share a centre; vertically the title bar may be counted
    # or not, so either the client's or the frame's centre must be the screen's.
    client_x, client_y = hare_window.geometry.center()
    frame_y = hare_window.frame.center()[1]
    assert abs(client_x - screen.center()[0]) <= CENTRE_TOLERANCE, \
        f"hare window's client {hare_window.geometry} not centred across {screen}"
    assert min(abs(client_y - screen.center()[1]), abs(frame_y - screen.center()[1])) \
        <= CENTRE_TOLERANCE, f"hare window {hare_window.frame} not centred down {screen}"


def test_the_chooser_is_fixed_modal_and_centred_over_the_hare_window_each_time(user):
    session = user.session
    for where in ("where the hare window opened", (40, 60), (380, 480)):
        if where != "where the hare window opened":
            session.move_window(user.hare_window, *where)
            moved = poll(lambda: next(
                (w for w in session.windows()
                 if w.title == user.windows.hare_title and w.geometry != user.hare_window.geometry),
                None), REPAINT_TIMEOUT)
            assert moved is not None, f"hare window did not move to {where}"
            user.hare_window = moved
        chooser = user.open_chooser()
        assert_fixed_with_close_box_only(chooser, user.windows.chooser_title,
                                         user.windows.chooser.size)
        assert_modal_over(chooser, user.hare_window, f"the chooser, hare window {where}")
        assert_centred(chooser.geometry, user.hare_window.geometry,
                       f"chooser over the hare window {where}")
        session.request_close(chooser)
        session.wait_for_windows([user.windows.hare_title], "close box of the chooser")


def test_a_message_box_is_modal_over_the_hare_window(user):
    box = user.open_message_box()
    assert_titled(box, MESSAGE_TITLE)
    assert_modal_over(box, user.hare_window, "the message box")
