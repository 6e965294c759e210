# SPDX-License-Identifier: GPL-3.0-or-later
"""Under the kiosks (weston's kiosk shell, cage), which draw no frames, every window of the
program carries a frame with its icon, its title and a close box, and the close box closes that
window: the hare window's ends the program, the chooser's closes it keeping the ear chosen, the
message box's closes it. Where Qt draws no frame (a full-screen window, or shared-memory
buffers) the program draws its own; where Qt draws one, the program draws none over it. The
close box is found where the program tells assistive tools it is."""

import pytest

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.hare_user import HareUser
from zajic_testkit.processes import COMMAND_TIMEOUT, poll
from zajic_testkit.screen_reader import AccessibilityBus, switch_accessibility_on

SESSION_NAMES = ["weston-kiosk", "cage"]
CLOSE_BOX = "Zavřít"  # the name assistive tools give the program's own close box
# Who frames which window: weston's kiosk shell shows the hare window full screen, where Qt
# draws no frame, and the dialogs in Qt's; cage asks Qt to draw the frames, which it cannot
# with shared-memory buffers.
FRAMED_BY = {("weston-kiosk", "hare"): "program", ("weston-kiosk", "chooser"): "Qt",
             ("weston-kiosk", "message box"): "Qt", ("cage", "hare"): "program",
             ("cage", "chooser"): "program", ("cage", "message box"): "program"}


@pytest.fixture
def kiosk_user(session, windows):
    """The program started with accessibility switched on, as a screen reader user has it."""
    switch_accessibility_on(session)
    person = HareUser(session, windows)
    person.start()
    return person


def open_window(user, bus, which):
    """Opens `which` of the program's windows by the press actions of the parts; returns its
    title and its window once it has the focus."""
    layers = {layer.name: layer.accessible_name for layer in user.windows.main.picture_layers()}
    if which == "hare":
        return user.windows.hare_title, user.hare_window
    part, title = ("leve_ucho", user.windows.chooser_title) if which == "chooser" else \
        ("hlava", MESSAGE_TITLE)
    bus.press(user.windows.hare_title, layers[part])
    return title, user.wait_for_opened(title, f"the press action of {part}")


def own_close_box(user, bus, title, window):
    """The program's own close box in the window `title`, once the program has framed it:
    where it lies in the window's client rectangle, checked to be at the right end of a title
    bar across the window's top that names the window."""
    session = user.session

    def framed():
        objects = bus.objects(title)
        return objects if any(o["name"] == CLOSE_BOX for o in objects) else None
    objects = poll(framed, COMMAND_TIMEOUT)
    if objects is None:
        session.fail(f"no own close box in {title!r}: {bus.objects(title)}")
    box = next(o for o in objects if o["name"] == CLOSE_BOX)
    assert box["role"] == "push button" and "Press" in box["actions"], box
    assert any(o["role"] == "label" and o["name"] == title for o in objects), \
        f"the title {title!r} is not on the frame: {objects}"
    place = bus.extents(title, CLOSE_BOX)
    shown = session.as_shown(window)
    assert place.y < place.height and place.x + place.width > shown.geometry.width - place.height, \
        f"the close box lies at {place} in a window of {shown.geometry}"
    return place


@pytest.mark.parametrize("which", ["hare", "chooser", "message box"])
def test_each_window_has_a_frame_whose_close_box_closes_it(kiosk_user, which):
    user, session = kiosk_user, kiosk_user.session
    bus = AccessibilityBus(session)
    title, window = open_window(user, bus, which)
    if which == "chooser":
        # An ear chosen first: closing keeps it.
        bus.press(title, user.windows.variant(2).accessible_name)
    framer = FRAMED_BY[(session.name, which)]
    if framer == "program":
        place = own_close_box(user, bus, title, window)
        session.screenshot(f"{which.replace(' ', '-')}-framed")
        session.click(session.as_shown(window), *place.center())
    else:
        assert all(o["name"] != CLOSE_BOX for o in bus.objects(title)), \
            f"the program framed {title!r}, which Qt frames: a double frame"
        shown = session.as_shown(window)
        session.screenshot(f"{which.replace(' ', '-')}-framed")
        assert shown.frame.y < shown.geometry.y, f"{title!r} has no title bar of Qt's: {shown}"
        session.request_close(shown)
    if which == "hare":
        code = session.wait_for_exit(5)
        if code is None:
            session.fail("the program still runs after a click on the hare window's close box")
        assert code == 0
        return
    session.wait_for_windows([user.windows.hare_title], f"the close box of the {which}")
    layers = {o["name"]: o for o in bus.objects(user.windows.hare_title)}
    ear = layers[user.windows.main.controls["leve_ucho"].accessible_name]
    expected = "oranžové ucho" if which == "chooser" else "červené ucho"
    assert ear["description"] == expected, f"the left ear after closing the {which}: {ear}"
    assert session.program.poll() is None, "the program ended with the dialog"
