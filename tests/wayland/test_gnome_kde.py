# SPDX-License-Identifier: GPL-3.0-or-later
"""What GNOME's and KDE's compositors must show beyond the user path: the chooser and the
message box centred over the hare window, no window that can be maximised by its title bar or
the desktop's keys, and an exit that cannot hang however
the program was used."""

import pytest

import test_sway

# The rounds of start, a dialog and close that the sway session runs, run on these compositors.
test_a_close_request_ends_the_program_with_exit_code_0_every_time = \
    test_sway.test_a_close_request_ends_the_program_with_exit_code_0_every_time

SESSION_NAMES = ["mutter", "kwin"]
CENTRING_TOLERANCE = 2  # points: a frame of odd size cannot be centred to the point


def centre_offset(window, over):
    (x, y), (ox, oy) = window.frame.center(), over.frame.center()
    return x - ox, y - oy


@pytest.mark.parametrize("dialog", ["chooser", "message box"])
def test_a_dialog_opens_centred_over_the_hare_window(user, dialog):
    opened = user.open_chooser() if dialog == "chooser" else user.open_message_box()
    hare = user.session.describe(user.hare_window.handle)
    assert user.over_hare(opened), f"{dialog} at {opened.geometry}, hare at {hare.geometry}"
    dx, dy = centre_offset(opened, hare)
    assert abs(dx) <= CENTRING_TOLERANCE and abs(dy) <= CENTRING_TOLERANCE, \
        f"{dialog} centred {dx:+.1f}, {dy:+.1f} points off the hare window's centre " \
        f"({opened.frame} over {hare.frame})"


def assert_not_maximised(session, before, what):
    now = session.describe(before.handle)
    assert not session.offers_maximising(now), f"{what}: the desktop offers to maximise it"
    assert not session.maximised(before), f"{what}: maximised"
    assert (now.frame, now.geometry) == (before.frame, before.geometry), \
        f"{what}: moved or resized from {before.frame} to {now.frame}"


def try_to_maximise(session, window):
    """A double click on the title bar and each of the desktop's keys for maximising."""
    session.double_click_title(window)
    for keys in session.maximise_keys:
        session.key(keys)


def test_neither_window_can_be_maximised(user):
    session = user.session
    hare = session.describe(user.hare_window.handle)
    try_to_maximise(session, hare)
    # The desktop handles its input in order: once the box a later press opens is there, the
    # attempts before it have been handled.
    user.open_message_box()
    assert_not_maximised(session, hare, "the hare window")
    user.close_with_return("the message box")
    chooser = user.open_chooser()
    try_to_maximise(session, chooser)
    user.click_variant(chooser, 2)
    user.expect_hare(user.wearing(2), "ear-after-the-attempts",
                     region=user.windows.main.controls["leve_ucho"].rect)
    assert_not_maximised(session, chooser, "the chooser")
