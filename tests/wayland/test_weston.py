# SPDX-License-Identifier: GPL-3.0-or-later
"""What only weston shows: a compositor that draws no frames, where the program's windows carry
the title bar the program draws, and its kiosk shell, where a press on the hare window
puts it over the open modal window and gives it the focus until the program brings the modal
window back; and a native Wayland client started as GNOME starts one, writing nothing."""

from pathlib import Path

import pytest

from zajic_testkit.facts import BOXES_CLOSED_SOON, MESSAGE_TITLE
from zajic_testkit.processes import COMMAND_TIMEOUT, poll, stop

SESSION_NAMES = ["weston", "weston-kiosk"]
BOXES_TIMEOUT = 200  # seconds for the 3000 boxes of boxes_closed_soon (about 70 s)


def has_title_bar(window):
    """Whether a frame lies around the window's client area with a title bar above it."""
    frame, client = window.frame, window.geometry
    return frame.y < client.y and frame.contains(client.x, client.y) and frame.contains(
        client.x + client.width - 1, client.y + client.height - 1)


def test_every_window_carries_a_title_bar_as_weston_draws_none(user):
    windows = {user.windows.hare_title: user.hare_window}
    windows[user.windows.chooser_title] = user.open_chooser()
    user.close_with_return("the chooser")
    windows[MESSAGE_TITLE] = user.open_message_box()
    user.close_with_return("the message box")
    framed = {title: has_title_bar(window) for title, window in windows.items()}
    # The program's own title bar on each, under both shells (test_kiosk_frames.py tells whose
    # it is and what is on it).
    assert framed == {title: True for title in windows}, \
        f"title bars: {framed}; windows {list(windows.values())}"
    # All a client can say of where a dialog goes: each names the hare window as its parent.
    hare = user.windows.hare_title
    assert user.session.parents() == {hare: None, user.windows.chooser_title: hare,
                                      MESSAGE_TITLE: hare}


@pytest.mark.parametrize("modal", ["chooser", "message box"])
def test_a_press_on_the_hare_brings_the_open_modal_window_back_on_top_with_the_focus(
        user, modal):
    session = user.session
    opened = user.open_chooser() if modal == "chooser" else user.open_message_box()
    session.wait_until_focused(opened)
    for press in (1, 2):
        before = session.presses_told()
        session.click(user.hare_window, *user.hare.white_point([user.covered_by(opened)]))
        # weston has handled the press once it has told the program of it; the kiosk shell
        # then puts the hare window on top with the focus, the desktop shell keeps both on
        # the hare window's last child.
        if not poll(lambda: session.presses_told() > before, COMMAND_TIMEOUT):
            session.fail(f"press {press} on the hare window did not reach the program")
        session.wait_until_focused(opened)
        if not poll(lambda: session.top_window() == session.as_shown(opened).handle,
                    COMMAND_TIMEOUT):
            session.fail(f"the {modal} is not over the hare window after press {press}: "
                         f"{session.windows()}")
    user.close_with_return(f"the {modal}")


def test_as_a_native_wayland_client_on_gnome_it_writes_nothing_in_its_runtime_folder(user):
    # On GNOME (DISPLAY unset, or QT_QPA_PLATFORM=wayland) Qt loads its GTK platform theme,
    # whose settings back end made "dconf/user" in the runtime folder and opened it for writing.
    session = user.session
    stop(session.program)
    runtime = session.client_runtime
    before = sorted(str(p.relative_to(runtime)) for p in runtime.rglob("*"))
    user.start({"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome"})
    user.open_message_box()
    maps = Path(f"/proc/{session.program.pid}/maps").read_text()
    assert "libqgtk3.so" in maps, "Qt's GTK platform theme is not loaded: no check"
    user.close_with_return("the message box")
    after = sorted(str(p.relative_to(runtime)) for p in runtime.rglob("*"))
    assert after == before, "what the program left in its runtime folder"


def test_message_boxes_closed_within_a_frame_of_showing_end_no_program(session):
    # weston answers a frame at its next repaint; a box closed just then crashed the program
    # (libwayland's "wl_proxy_unref: Assertion `proxy->refcount > 0' failed", or "QMutex:
    # destroying locked mutex" and SIGSEGV). 3000 boxes closed 0 to 19 ms after showing put the
    # closings all over that time: before the program waited for the answer, 1 run in 4 or so
    # crashed.
    if session.name != "weston":
        pytest.skip("the kiosk shell closes boxes as the desktop shell does; run there once")
    session.program_path = BOXES_CLOSED_SOON
    session.launch_program()
    code = session.wait_for_exit(BOXES_TIMEOUT)
    if code is None:
        session.fail(f"the boxes were still opening {BOXES_TIMEOUT} s after the start")
    out, err = session.program_output()
    assert (code, out) == (0, "3000 boxes closed\n"), f"exit code {code}; stderr: {err}"
