# SPDX-License-Identifier: GPL-3.0-or-later
"""What only the Wayland session shows: every window an xdg-shell toplevel of fixed size with
the desktop entry's app id, drawn in shared memory with nothing said on the terminal, a
modal window brought back over the hare window on a press there under sway's default
configuration, fixed windows kept out of full screen, an exit
that cannot hang however the program was used, an output of scale 2, where presses are
picked at logical points and the pictures are enlarged with no white halo, and the output's
scale changed and an output added while the program runs."""

import sys
import time
from pathlib import Path

import pytest

from zajic_testkit.facts import MESSAGE_TITLE, desktop_entry_id
from zajic_testkit.pictures import Rect, opaque_differences
from zajic_testkit.processes import COMMAND_TIMEOUT, poll, stop
from zajic_testkit.screen import doubled, expect_screen
from zajic_testkit.x11 import Monitor

SESSION_NAMES = ["sway"]
CLOSE_ROUND_TIMEOUT = 5  # seconds from a close request to the end of the process, each round
CLOSE_ROUNDS = 30  # start, use a dialog, close: the shutdown hang showed in about 1 of 12


def assert_fixed_toplevel(window, title, size):
    assert window.title == title
    assert window.app_id == desktop_entry_id(), f"{title}: app id"
    assert window.shell == "xdg_shell", f"{title}: shell"
    assert (window.geometry.width, window.geometry.height) == size, f"{title}: size"
    # sway floats a toplevel whose minimum and maximum sizes are equal.
    assert window.floating, f"{title}: not floating, so not of fixed size"


def test_every_window_is_a_fixed_xdg_toplevel_with_the_entry_app_id(user):
    assert_fixed_toplevel(user.hare_window, user.windows.hare_title, user.windows.main.size)
    windows = user.windows
    assert_fixed_toplevel(user.open_chooser(), windows.chooser_title, windows.chooser.size)
    user.close_with_return("the chooser")
    box = user.open_message_box()
    assert (box.title, box.app_id, box.shell) == (MESSAGE_TITLE, desktop_entry_id(),
                                                  "xdg_shell")


def test_windows_are_drawn_in_shared_memory_without_a_word_on_the_terminal(user):
    # Both windows and a message box drawn: no graphics driver loaded for buffers the program
    # never draws into with OpenGL, and Qt's notices about that choice kept to itself.
    user.open_chooser()
    user.close_with_return("the chooser")
    user.open_message_box()
    user.close_with_return("the message box")
    mapped = Path(f"/proc/{user.session.program.pid}/maps").read_text()
    drivers = sorted({line.split()[-1] for line in mapped.splitlines()
                      if "/dri/" in line or "libLLVM" in line or "libgbm" in line})
    assert drivers == [], "graphics driver libraries mapped by the program"
    assert user.session.program_output() == ("", ""), "the program's stdout, stderr"


def close_rounds(user):
    """Starts the program, uses a dialog or none, and closes it, CLOSE_ROUNDS times; each close
    must end the process with exit code 0."""
    uses = (("the chooser", user.open_chooser), ("a message box", user.open_message_box),
            ("nothing", None))
    for round_number in range(CLOSE_ROUNDS):
        what, opener = uses[round_number % len(uses)]
        if round_number > 0:
            stop(user.session.program)  # a round that failed leaves it running
            user.start()
        user.session.wait_until_focused(user.hare_window)
        if opener is not None:
            opener()
            user.close_with_return(what)
        user.close_and_expect_exit(f"round {round_number}, after {what}", CLOSE_ROUND_TIMEOUT)


def test_a_close_request_ends_the_program_with_exit_code_0_every_time(user):
    close_rounds(user)


class TestWithoutSessionBus:
    """A compositor started on its own gives its clients no session bus; without one, Qt 6.8's
    Wayland client hung in its disconnection at the end of most runs."""

    @pytest.fixture
    def session_options(self):
        return {"session_bus": False}

    def test_a_close_request_ends_the_program_with_exit_code_0_every_time(self, user):
        assert "DBUS_SESSION_BUS_ADDRESS" not in user.session.env
        close_rounds(user)


class TestScale2:
    @pytest.fixture
    def session_options(self):
        return {"scale": 2}

    def test_windows_twice_the_size_with_pictures_doubled_picked_at_logical_points(self, user):
        windows = user.windows
        assert (user.hare_window.geometry.width, user.hare_window.geometry.height) == \
            windows.main.size, "logical size of the hare window"
        # Each picture pixel is a 2 × 2 block of its colour, the hare's and the chooser's: the
        # pictures as crisp as at scale 1, with no pale fringe from the white key.
        user.expect_hare(user.hare, "hare-at-2x")
        box = user.open_message_box("prava_ruka")
        assert user.over_hare(box), f"message box at {box.geometry}"
        user.close_with_return("the message box")
        chooser = user.open_chooser()
        assert (chooser.geometry.width, chooser.geometry.height) == windows.chooser.size
        seen = user.session.grab(chooser.geometry, "chooser-at-2x")
        assert (seen.width, seen.height) == (windows.chooser.size[0] * 2,
                                             windows.chooser.size[1] * 2), \
            "the chooser's device pixels"
        for number in (1, 2, 3):
            variant = windows.variant(number)
            rect = Rect(chooser.geometry.x + variant.rect.x, chooser.geometry.y + variant.rect.y,
                        variant.picture.width, variant.picture.height)
            expect_screen(user.session, rect, doubled(variant.picture), f"variant-{number}-at-2x",
                          compare=opaque_differences)
        user.click_variant(chooser, 3)
        user.expect_hare(user.wearing(3), "ear-3-at-2x", covered=[user.covered_by(chooser)])
        user.close_with_return("the chooser")
        user.close_and_expect_exit("at scale 2")


# sway's answers to an activation request: its default marks the window urgent and nothing else.
ACTIVATION_SETTINGS = ["urgent", "focus", "smart"]


@pytest.mark.parametrize("setting", ACTIVATION_SETTINGS)
@pytest.mark.parametrize("modal", ["chooser", "message box"])
def test_a_press_on_the_hare_brings_the_open_modal_window_back_on_top_with_the_focus(
        user, modal, setting):
    # A press on the hare window gives it the focus and sway raises it over the modal window;
    # the modal window must come back over it with the focus, whatever sway does with
    # activation requests, and again on every later press.
    session = user.session
    if setting != "urgent":
        session.compositor_command(f"focus_on_window_activation {setting}")
    opened = user.open_chooser() if modal == "chooser" else user.open_message_box()
    for press in (1, 2):
        with session.window_events() as events:
            session.click(user.hare_window, *user.hare.white_point([user.covered_by(opened)]))
            events.wait_for_focus([user.hare_window], f"press {press} on the hare window")
        # sway raises the floating window it focuses.
        session.wait_until_focused(opened)
        now = session.as_shown(opened)
        assert not now.urgent, f"the {modal} is left marked urgent after press {press}"
        assert now.geometry.intersects(user.hare_window.geometry), \
            f"the {modal} at {now.geometry}, not over the hare window"
    user.close_with_return(f"the {modal}")
    assert session.titles() == [user.windows.hare_title]


@pytest.mark.parametrize("opened", ["hare window", "chooser"])
def test_sway_fullscreen_shortcut_leaves_the_fixed_window_its_size(user, opened):
    # Mod+f of sway's configuration makes the focused window full screen; a fixed window
    # has nothing to fill the screen with, so the program takes it out of that state again.
    session = user.session
    window = user.hare_window if opened == "hare window" else user.open_chooser()
    session.wait_until_focused(window)
    session.chord("Super_L", "f")
    if not poll(lambda: not session.as_shown(window).fullscreen and
                session.as_shown(window).geometry == window.geometry, COMMAND_TIMEOUT):
        session.fail(f"the {opened} stayed full screen or moved after Mod+f: "
                     f"{session.as_shown(window)}")


def whole_on_an_output(session, window):
    """The output holding the whole of `window`'s frame, or None."""
    frame = window.frame
    return next((m for m in session.monitors
                 if m.rect.contains(frame.x, frame.y) and
                 m.rect.contains(frame.x + frame.width - 1, frame.y + frame.height - 1)), None)


def scale_to(scale):
    return lambda session: session.scale_screen(scale)


def plug_in_beside(session):
    """An output plugged in right of the first, the windows left on the first."""
    first = session.screen()
    session.add_monitor(Monitor("beside", Rect(first.width, 0, 1024, 768)))


# What changes, with the chooser open (opened afresh for each row, where the row before left
# the output); whether the windows must stay exactly where they were. The chooser opened on the
# output at scale 1 lies partly beyond it once the scale is 2 again. (sway 1.7 cannot take a
# headless output away: `unplug` came with sway 1.8, and disabling one fails to commit.)
SCREEN_CHANGES = (
    ("the output at scale 1", scale_to(1), False),
    ("the output at scale 2 again", scale_to(2), False),
    ("an output plugged in beside", plug_in_beside, True),
)


class TestScreensChanging:
    @pytest.fixture
    def session_options(self):
        return {"scale": 2}

    def test_windows_stay_whole_drawn_at_the_scale_and_picked_right_as_the_screens_change(
            self, user):
        session = user.session
        for name, change, left_be in SCREEN_CHANGES:
            chooser = user.open_chooser()
            before = {w.title: w.frame for w in session.windows()}
            with session.window_events() as events:
                changed_at = time.monotonic()
                change(session)
                seen = {}

                def whole():
                    windows = {w.title: w for w in session.windows()}
                    seen.update({t: (w.frame, whole_on_an_output(session, w))
                                 for t, w in windows.items()})
                    return set(windows) == set(before) and all(
                        w.mapped and whole_on_an_output(session, w) for w in windows.values())
                # Looked at often, for the figure printed: how soon the windows are whole again.
                if not poll(whole, COMMAND_TIMEOUT, interval=0.01):
                    session.fail(f"{name}: the windows are not whole on an output; seen {seen} "
                                 f"on {session.monitors}")
                print(f"\n{name}: the windows whole on an output "
                      f"{1000 * (time.monotonic() - changed_at):.0f} ms after swaymsg was started",
                      file=sys.stderr)
                after = {w.title: w.frame for w in session.windows()}
                if left_be:
                    assert after == before, f"{name}: the windows moved"
                # A chooser placed anew is shown afresh once, not again and again: each showing
                # blinks.
                session.wait_until_focused(session.as_shown(chooser))
                made = events.windows_made_so_far(session.program.pid)
                assert made <= 1, f"{name}: the chooser was shown {made} times afresh"
            user.hare_window = session.as_shown(user.hare_window)
            chooser = session.as_shown(chooser)
            assert (chooser.geometry.width, chooser.geometry.height) == user.windows.chooser.size
            assert (user.hare_window.geometry.width, user.hare_window.geometry.height) == \
                user.windows.main.size, f"{name}: the hare window's logical size"
            # At the output's scale, each picture pixel a block of its colour.
            user.expect_hare(user.hare, name.replace(" ", "-").replace("'", ""),
                             covered=[user.covered_by(chooser)])
            session.screenshot(name.replace(" ", "-").replace("'", ""))
            user.close_with_return(f"{name}: the chooser")
            # Presses are picked where the parts are drawn: a press on the head opens the box.
            user.open_message_box("hlava")
            user.close_with_return(f"{name}: the message box")
        user.close_and_expect_exit("after the screens changed")
