// SPDX-License-Identifier: GPL-3.0-or-later
// Modal showings that can start again as a new window: what brings a modal window back on a
// Wayland compositor that only marks an activated window urgent.
#pragma once

class QDialog;
class QWidget;
class TScreenRoom;

// Runs `dialog` modally, as QDialog::exec() does, until it is closed; a showing that
// ShowModalAfresh ended starts again at once, as a new window. Returns exec()'s result.
int ExecShowingAfresh(QDialog& dialog);

// Whether the window system brings a modal window back only when it is shown afresh. A
// Wayland client cannot raise or focus its own window: a compositor may refuse an activation
// request (sway 1.7 by default only marks the window urgent) or offer none (weston 10), but each
// gives a window the focus and puts it on top when it is newly mapped.
bool BringsBackByShowingAfresh();

// Ends the current showing of `modal`, run by ExecShowingAfresh, and shows it again as a new
// window, which the compositor focuses and puts on top. Nothing when `modal` is not run so, or
// its new showing is still under way (not mapped yet, or, shown afresh by PlaceModalAfresh, not
// focused yet); returns whether it was shown afresh.
bool ShowModalAfresh(QWidget& modal);

// Ends the current showing of `modal`, run by ExecShowingAfresh, and shows it again as a new
// window, which the compositor places anew, as it places every new window: where the screen
// has changed under it, a Wayland client has no other way to have its window placed again.
// Nothing when `modal` is not run so, or not mapped yet; returns whether it was shown afresh.
bool PlaceModalAfresh(QWidget& modal);

// Where the compositor places the windows and tells the program nothing of where
// (BringsBackByShowingAfresh), shows `modal` afresh once its screen has lost room under it
// (`room`, noted as it was shown), so that it is placed anew; returns whether the compositor
// places the windows, so that the caller leaves placing to it.
bool LeavesPlacingToCompositor(QWidget& modal, const TScreenRoom& room);
