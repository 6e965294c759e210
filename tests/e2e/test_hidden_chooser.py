# SPDX-License-Identifier: GPL-3.0-or-later
"""The open chooser hidden by the desktop or by another client (minimised from the window list,
unmapped by another X client where it is an X11 window) comes back when the user activates the
hare window and presses on it, on each desktop that can hide a window."""

import pytest

from zajic_testkit.processes import poll

SESSION_NAMES = ["x11", "mutter", "kwin"]
SETTLE_TIMEOUT = 10  # seconds for the program to answer what the desktop did
# Sessions where the chooser stays hidden until the user acts: openbox minimises the hare window
# with it and gives nothing the focus. GNOME and KDE may hand the focus back at once, so that
# the program brings the chooser back before a check could see it hidden.
STAYS_HIDDEN = ("x11",)


@pytest.mark.parametrize("how", ("minimised", "unmapped"))
def test_a_hidden_chooser_comes_back_when_the_hare_window_is_activated_and_pressed(user, how):
    session = user.session
    chooser = user.open_chooser()
    # The desktop takes the requests in turn: the chooser is hidden before the hare window is
    # activated. The program may bring the chooser back at either.
    if how == "minimised":
        session.minimise_window(chooser)
    else:
        session.unmap_window(chooser)
    if session.name in STAYS_HIDDEN and how == "minimised" and not poll(
            lambda: chooser.title not in session.mapped_titles(), SETTLE_TIMEOUT):
        session.fail("the chooser was not minimised")
    session.activate(user.hare_window)
    hare = session.describe(user.hare_window.handle)
    if hare is not None and hare.mapped:
        session.click(hare, *user.hare.white_point(avoid=[user.covered_by(chooser)]))
    user.wait_for_opened(user.windows.chooser_title, f"the hare pressed, the chooser {how}")
    assert not session.minimised(chooser), "the chooser is still minimised"
    if session.reads_stacking and not poll(
            lambda: session.stacked_over(chooser, user.hare_window), SETTLE_TIMEOUT):
        session.fail(f"the chooser is not stacked over the hare window within {SETTLE_TIMEOUT} "
                     f"s; stacking {[hex(w) for w in session.stacking()]}")
    user.close_with_return("the chooser")
    user.open_message_box()
