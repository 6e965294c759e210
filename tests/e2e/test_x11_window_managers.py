# SPDX-License-Identifier: GPL-3.0-or-later
"""The program under the X11 window managers of the desktops a family runs, where they differ
from openbox and twm: a modal window minimised or sent to another workspace comes back over
the hare window, on the hare window's workspace, when the hare window is pressed; the fixed
windows are not maximised or made fullscreen by a manager's keys or a request; and a screen
made smaller under the windows finds them placed again on it."""

import sys

import pytest

from zajic_testkit.hare_user import HareUser
from zajic_testkit.processes import poll
from zajic_testkit.window_managers import WINDOW_MANAGERS

SESSION_NAMES = ["x11"]
SETTLE_TIMEOUT = 10  # seconds for the window manager and the program to answer a request
SCREEN = (1920, 1080)

# States a window manager gives a window it maximises or makes fullscreen.
RESIZED_STATES = {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                  "_NET_WM_STATE_MAXIMIZED_HORZ"}


def window_titled(session, title):
    return next((w for w in session.windows() if w.title == title), None)


def wait_until_handled(session, manager):
    """Waits until the window manager has handled what was asked of it so far: it acts on a
    request about a window of the tests' own, sent now, after those. The request asks for a
    state that takes nothing from the program's windows (no fullscreen, which i3 would take
    from the hare window)."""
    marker = WINDOW_MANAGERS[manager].harmless_state
    with session.probe_window() as probe:
        if not probe.wait_until_managed():
            session.fail(f"{manager} did not take the probe window")

        def states():
            facts = session.describe(probe.handle)
            return facts.states if facts is not None else ()
        session.ask_state(session.describe(probe.handle), marker)
        if not poll(lambda: f"_NET_WM_STATE_{marker.upper()}" in states(), SETTLE_TIMEOUT):
            session.fail(f"{manager} did not act on a request about the probe window")


# -- a modal window out of sight comes back ------------------------------------------------------

def hide(session, manager, dialog, hare, how):
    """Minimises `dialog` or moves it to workspace 1, as the desktop's controls do, and waits
    until it is out of sight of the hare window's workspace. A minimised modal window takes
    the hare window along, as most window managers do themselves: the task bar shows the hare
    window, which brings both back."""
    if how == "minimised":
        # The dialog is mapped before the window manager has taken it in, and a manager ignores
        # a request to minimise a window it does not manage yet (fluxbox does): the request goes
        # out once the manager has handled everything before it.
        wait_until_handled(session, manager)
        workspace = session.workspace_of(hare)
        session.minimise_window(dialog)
        # A manager may hand the focus to the hare window before it takes the dialog away (fvwm
        # does); the program answers that focus by bringing the dialog back, and the manager,
        # handling that after the minimising, shows the dialog again at once. Either end loses
        # nothing: both windows out of sight, for the task bar to bring back, or the dialog
        # back over the hare window, focused.
        seen = {}

        def settled():
            seen.update(viewable=sorted({dialog.title, hare.title} & set(session.mapped_titles())))
            back, seen["back"] = over_hare_and_focused(session, dialog, hare, workspace)
            return not seen["viewable"] or back
        gone = poll(settled, SETTLE_TIMEOUT)
        if gone and seen["viewable"]:
            print(f"\n{manager}, {dialog.title!r} minimised: shown again over the hare window "
                  f"at once, focused", file=sys.stderr)
    else:
        # The program may bring it back at once, as the hare window is given the focus: the
        # move is known done once the window manager has handled the request after it.
        session.move_to_workspace(dialog, 1)
        wait_until_handled(session, manager)
        gone = True
    if not gone:
        session.fail(f"{dialog.title!r} {how}: neither out of sight nor back over the hare "
                     f"window; viewable {session.mapped_titles()}, on workspace "
                     f"{session.workspace_of(dialog)}")
    print(f"\n{manager}, {dialog.title!r} {how}: the user on workspace "
          f"{session.current_workspace()}, the dialog on {session.workspace_of(dialog)}, the "
          f"hare window on {session.workspace_of(hare)}; viewable of the program's: "
          f"{sorted({dialog.title, hare.title} & set(session.mapped_titles()))}",
          file=sys.stderr)


def over_hare_and_focused(session, dialog, hare, workspace):
    """Whether `dialog` is viewable, stacked over the hare window, focused and on the hare
    window's workspace, the user still on that workspace; and what was seen."""
    seen = dict(viewable=dialog.title in session.mapped_titles(),
                over=session.stacked_over(dialog, hare),
                focused=session.focused_window() == dialog.handle,
                on=session.workspace_of(dialog), shown=session.current_workspace())
    return (seen["viewable"] and seen["over"] and seen["focused"] and
            seen["on"] == workspace and seen["shown"] == workspace), seen


def wait_until_back(session, dialog, hare, workspace, what):
    """Waits until `dialog` is viewable, stacked over the hare window, focused and on the hare
    window's workspace, the user still on that workspace."""
    seen = {}

    def back():
        done, now = over_hare_and_focused(session, dialog, hare, workspace)
        seen.update(now)
        return done
    if not poll(back, SETTLE_TIMEOUT):
        session.fail(f"{what}: {dialog.title!r} did not come back over the hare window, "
                     f"focused, on workspace {workspace} within {SETTLE_TIMEOUT} s; last seen "
                     f"{seen}")


# (window manager, what the user did to the modal window, which modal window)
HIDDEN_MODAL_CASES = [
    ("marco", "minimised", "chooser"),
    ("marco", "minimised", "message box"),
    ("icewm", "moved to workspace 1", "chooser"),
    ("icewm", "moved to workspace 1", "message box"),
    ("fvwm", "moved to workspace 1", "chooser"),
    ("fvwm", "minimised", "message box"),
    ("fluxbox", "minimised", "chooser"),
    ("fluxbox", "minimised", "message box"),
]


@pytest.mark.parametrize("manager, how, dialog_kind", HIDDEN_MODAL_CASES)
def test_a_modal_window_out_of_sight_comes_back_over_the_hare_when_the_hare_is_pressed(
        open_session, windows, manager, how, dialog_kind):
    with open_session("x11", manager, window_manager=manager, screen=SCREEN) as session:
        user = HareUser(session, windows)
        user.start()
        dialog = user.open_chooser() if dialog_kind == "chooser" else user.open_message_box()
        workspace = session.workspace_of(user.hare_window)
        hide(session, manager, dialog, user.hare_window, how)
        # As a task bar does; some window managers minimise the hare window with the dialog.
        session.activate(user.hare_window)
        if not poll(lambda: windows.hare_title in session.mapped_titles(), SETTLE_TIMEOUT):
            session.fail(f"{manager} did not show the hare window again when it was activated")
        session.click(user.hare_window, *user.hare.white_point(avoid=[user.covered_by(dialog)]))
        wait_until_back(session, dialog, user.hare_window, workspace,
                        f"under {manager}, the {dialog_kind} {how}, the hare pressed")
        session.screenshot(f"{dialog_kind.replace(' ', '-')}-back")
        user.close_with_return(f"the {dialog_kind} brought back")
        # The hare window takes presses again.
        user.open_message_box()


# -- the fixed windows stay at their size -----------------------------------------------------

def ask(session, window, asking):
    """Asks the window manager to resize `window`: "key K" types the manager's key K to it,
    "request S" asks for the _NET_WM_STATE S as a pager or a user's tool does."""
    how, what = asking.split(" ", 1)
    if how == "key":
        session.focus(window)
        session.key(what)
    else:
        session.ask_state(window, what)


# (window manager, how the user asks)
RESIZE_CASES = [
    ("fluxbox", "key alt+F10"),
    ("fluxbox", "request fullscreen"),
    ("icewm", "key alt+F11"),
    ("icewm", "request fullscreen"),
    ("xfwm4", "request fullscreen"),
    ("i3", "key alt+f"),
    ("i3", "request fullscreen"),
    ("kwin_x11", "request fullscreen"),
]


@pytest.mark.parametrize("manager, asking", RESIZE_CASES)
def test_the_hare_window_stays_at_its_size_and_place_when_asked_to_fill_the_screen(
        open_session, windows, manager, asking):
    with open_session("x11", manager, window_manager=manager, screen=SCREEN) as session:
        user = HareUser(session, windows)
        hare = user.start()
        ask(session, hare, asking)
        wait_until_handled(session, manager)
        seen = []

        def fixed():
            seen[:] = [window_titled(session, windows.hare_title)]
            now = seen[0]
            return now is not None and not RESIZED_STATES & set(now.states) and \
                now.geometry == hare.geometry
        if not poll(fixed, SETTLE_TIMEOUT):
            session.fail(f"under {manager}, after {asking}, the hare window is not back at "
                         f"{hare.geometry} in the normal state; seen {seen}")
        session.screenshot("after-asking")
        user.open_chooser()




# -- a screen made smaller ----------------------------------------------------------------------

@pytest.mark.parametrize("manager", ("openbox", "xfwm4"))
def test_a_screen_made_smaller_finds_both_windows_placed_again_on_it(
        open_session, windows, manager):
    with open_session("x11", manager, window_manager=True if manager == "openbox" else manager,
                      screen=SCREEN) as session:
        user = HareUser(session, windows)
        user.start()
        chooser = user.open_chooser()
        session.change_screen_mode(640, 480)
        seen = {}

        def placed():
            area = session.work_area()
            hare = window_titled(session, windows.hare_title)
            dialog = window_titled(session, windows.chooser_title)
            seen.update(area=area, hare=hare and hare.frame, chooser=dialog and dialog.frame)
            # The hare window is larger than the screen: its frame starts at the work area's
            # corner, so that the title bar and as much of the hare as fits are on it. The
            # chooser fits whole.
            return hare is not None and dialog is not None and area.width <= 640 and \
                (hare.frame.x, hare.frame.y) == (area.x, area.y) and \
                area.contains(dialog.frame.x, dialog.frame.y) and area.contains(
                    dialog.frame.x + dialog.frame.width - 1,
                    dialog.frame.y + dialog.frame.height - 1)
        if not poll(placed, SETTLE_TIMEOUT):
            session.fail(f"under {manager}, the screen made 640 x 480: the windows are not "
                         f"placed on the work area within {SETTLE_TIMEOUT} s; seen {seen}")
        session.screenshot("screen-made-smaller")
        user.close_with_return("the chooser")
        user.hare_window = window_titled(session, windows.hare_title)
        # The left ear is on the screen and takes presses.
        user.open_chooser()
