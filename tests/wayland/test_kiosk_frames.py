# SPDX-License-Identifier: GPL-3.0-or-later
"""Where the compositor draws no frames (weston's desktop and kiosk shells) and under cage,
every window of the program carries a frame with its icon, its title and a close box, and the
close box closes that window: the hare window's ends the program, the chooser's closes it
keeping the ear chosen, the message box's closes it. Where the compositor draws none the
program switches Qt's frame off (Qt's offers maximise, which gets a fixed window killed there)
and draws its own, with the close box as its one button; on cage, which asks its clients to
draw their frames, Qt draws its own (Qt 6.5 and later, also with shared-memory buffers), and the
program draws none over it. The program's own close box is found where the program tells
assistive tools it is; below its own frame the hare shows and picks as it does without one, and
a drag on the bar moves the window where the compositor lets a client move it."""

import dataclasses

import pytest

from zajic_testkit.facts import MESSAGE_TITLE
from zajic_testkit.hare_user import HareUser
from zajic_testkit.picking import OPENS
from zajic_testkit.pictures import Rect
from zajic_testkit.processes import COMMAND_TIMEOUT, poll
from zajic_testkit.screen_reader import AccessibilityBus, switch_accessibility_on

SESSION_NAMES = ["weston", "weston-kiosk", "cage"]
CLOSE_BOX = "Zavřít"  # the name assistive tools give the program's own close box
EXIT_TIMEOUT = 5  # seconds from a click on the hare window's close box to the program's end
# The first Qt release that draws its frame without a buffer integration (in software): on cage,
# which asks its clients to draw their frames, Qt 6.4 with shared-memory buffers draws none.
QT_DRAWING_IN_SOFTWARE = (6, 5, 0)
# How far a drag on the hare window's own title bar takes it, in points: to the right and down,
# or back where that would take it off the screen (weston places it anywhere).
DRAGGED_BY = (120, 80)


def framed_by(session, which):
    """Who draws the frame of the window `which` ("hare", "chooser", "message box"): weston
    draws none, so the program draws its own on each window there."""
    if session.name in ("weston", "weston-kiosk"):
        return "program"
    return "Qt" if session.program_qt_version() >= QT_DRAWING_IN_SOFTWARE else "program"


@pytest.fixture
def kiosk_user(session, windows):
    """The program started with accessibility switched on, as a screen reader user has it."""
    switch_accessibility_on(session)
    person = HareUser(session, windows)
    person.start()
    return person


def layer_names(user):
    return {layer.name: layer.accessible_name for layer in user.windows.main.picture_layers()}


def open_window(user, bus, which):
    """Opens `which` of the program's windows by the press action of a part; returns its title
    and its window once it has the focus."""
    if which == "hare":
        return user.windows.hare_title, user.hare_window
    part, title = ("leve_ucho", user.windows.chooser_title) if which == "chooser" else \
        ("hlava", MESSAGE_TITLE)
    bus.press(user.windows.hare_title, layer_names(user)[part])
    return title, user.wait_for_opened(title, f"the press action of {part}")


def own_title_bar(session, bus, title, window):
    """The program's own title bar in the window `title` once the program has framed it, and
    its close box, as client rectangles of the window; checked to be a bar across the window's
    top naming the window, with the close box a button with the Press action at its right end."""
    def framed():
        objects = bus.objects(title)
        return objects if any(o["name"] == CLOSE_BOX for o in objects) else None
    objects = poll(framed, COMMAND_TIMEOUT)
    if objects is None:
        session.fail(f"no own close box in {title!r}: {bus.objects(title)}")
    box = next(o for o in objects if o["name"] == CLOSE_BOX)
    # at-spi2-core 2.46 names the role "push button", 2.56 (Debian 13) "button".
    assert box["role"] in ("push button", "button") and "Press" in box["actions"], box
    assert any(o["role"] == "label" and o["name"] == title for o in objects), \
        f"the title {title!r} is not on the frame: {objects}"
    bar, close = bus.container_extents(title, CLOSE_BOX), bus.extents(title, CLOSE_BOX)
    width = session.as_shown(window).geometry.width
    assert (bar.x, bar.y, bar.width) == (0, 0, width), f"the bar at {bar}, the window {width} wide"
    assert bar.y <= close.y and close.y + close.height <= bar.y + bar.height and \
        close.x + close.width >= width - bar.height, f"the close box at {close} on the bar {bar}"
    # The bar's one button is its close box: nothing to minimise or maximise a fixed window.
    buttons = [o["name"] for o in objects if o["role"] in ("push button", "button") and
               o["name"] and bar.contains(*bus.extents(title, o["name"]).center())]
    assert buttons == [CLOSE_BOX], f"the buttons on the title bar of {title!r}: {buttons}"
    return bar, close


@pytest.mark.parametrize("which", ["hare", "chooser", "message box"])
def test_each_window_has_one_frame_whose_close_box_closes_it(kiosk_user, which):
    user, session = kiosk_user, kiosk_user.session
    bus = AccessibilityBus(session)
    title, window = open_window(user, bus, which)
    if which == "chooser":
        # An ear chosen first: closing keeps it.
        bus.press(title, user.windows.variant(2).accessible_name)
    shot = f"{which.replace(' ', '-')}-framed"
    if framed_by(session, which) == "program":
        shown = session.as_shown(window)
        if shown.frame.x < shown.geometry.x:
            session.screenshot(shot)
            session.fail(f"Qt frames {title!r} (its minimise, maximise and close): {shown}")
        _, close = own_title_bar(session, bus, title, window)
        session.screenshot(shot)
        # The bar's points are the window's own, from the top of all it shows.
        shown = session.as_shown(window)
        session.click(None, shown.frame.x + close.center()[0], shown.frame.y + close.center()[1])
    else:
        shown = session.as_shown(window)
        session.screenshot(shot)
        assert shown.frame.y < shown.geometry.y, f"{title!r} has no title bar of Qt's: {shown}"
        assert all(o["name"] != CLOSE_BOX for o in bus.objects(title)), \
            f"the program framed {title!r}, which Qt frames: a double frame"
        session.request_close(shown)
    if which == "hare":
        code = session.wait_for_exit(EXIT_TIMEOUT)
        if code is None:
            session.fail("the program still runs after a click on the hare window's close box")
        assert code == 0
        return
    session.wait_for_windows([user.windows.hare_title], f"the close box of the {which}")
    layers = {o["name"]: o for o in bus.objects(user.windows.hare_title)}
    ear = layers[layer_names(user)["leve_ucho"]]
    expected = "oranžové ucho" if which == "chooser" else "červené ucho"
    assert ear["description"] == expected, f"the left ear after closing the {which}: {ear}"
    assert session.program.poll() is None, "the program ended with the dialog"


@pytest.mark.parametrize("dragged", [False, True], ids=["in place", "dragged by its bar"])
def test_below_its_own_frame_the_hare_shows_and_picks_as_without_one(kiosk_user, dragged):
    user, session = kiosk_user, kiosk_user.session
    if framed_by(session, "hare") != "program":
        pytest.skip("Qt frames the hare window here")
    if dragged and session.name != "weston":
        pytest.skip("a kiosk places its windows itself: nothing to drag")
    bus = AccessibilityBus(session)
    title = user.windows.hare_title
    bar, _ = own_title_bar(session, bus, title, user.hare_window)
    shown = session.as_shown(user.hare_window)
    if dragged:
        # A press and drag on the bar moves the window as on any title bar.
        screen = session.screen()
        dx = DRAGGED_BY[0] if shown.frame.x + shown.frame.width + DRAGGED_BY[0] <= screen.width \
            else -DRAGGED_BY[0]
        dy = DRAGGED_BY[1] if shown.frame.y + shown.frame.height + DRAGGED_BY[1] <= \
            screen.height else -DRAGGED_BY[1]
        moved = session.drag_title_bar(shown, dx, dy)
        assert (moved.frame.x, moved.frame.y) == (shown.frame.x + dx, shown.frame.y + dy), moved
        shown = moved
    # The window's content below the bar, at the window file's size. (Qt 6.8 lays a full-screen
    # window out at the screen's size whatever its fixed size: there the content lies in the
    # top left corner of a larger window.)
    content = Rect(shown.frame.x, shown.frame.y + bar.height, *user.windows.main.size)
    below_bar = shown.frame.height - bar.height
    assert shown.frame.width >= content.width and below_bar >= content.height, \
        f"the window {shown.frame} with a bar of {bar.height} points"
    if session.program_qt_version() < (6, 5, 0):
        assert (shown.frame.width, below_bar) == user.windows.main.size, shown.frame
    user.hare_window = dataclasses.replace(shown, geometry=content)
    user.expect_hare(user.hare, "hare-below-own-frame" + ("-dragged" if dragged else ""))
    # A press through the pointer on each part alone names that part.
    for part in ("leva_ruka", "hlava", "limec", "prave_ucho", "saty", "prava_noha"):
        user.open_part(part)
        texts = [o["name"] for o in bus.objects(MESSAGE_TITLE) if o["role"] == "label"]
        assert OPENS[part] in texts, f"a press on {part} said {texts}"
        user.close_with_return(f"the box of {part}")
