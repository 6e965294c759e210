// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the program's modal windows within reach, whatever the window system or another
// program does to its windows.
#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

class QDialog;
class QWindow;

// The open modal window that blocks `window`; null when none does.
QWidget* ModalBlocking(const QWidget& window);

// Brings the modal window that blocks `window`, if any, back: out of its minimised state,
// mapped, raised and activated. Done once the event at hand has been handled, since the toolkit
// may be in the middle of handing the focus on.
void BringBackModalBlocking(const QWidget& window);

// Ends the showing of a dialog whose window another client destroyed, as a close would, and
// then calls `letGoOfWindow` (if given), which should let go of the destroyed window so that
// the next showing makes a new one. Qt's complaints about requests on the destroyed window are
// known for what they are from then on.
void EndDialogDestroyedFromOutside(QDialog& dialog, std::function<void()> letGoOfWindow = {});

// Whether another client destroyed `window`.
bool WasDestroyedFromOutside(WId window);

// While it lives, a blocked window that the window system activates brings back the modal
// window that blocks it: where the window manager gives a clicked window the focus (Wayland
// compositors do), the toolkit sees the blocked window activated.
class TModalReturn : public QObject {
public:
    TModalReturn();

private:
    void OnFocusWindowChanged(QWindow* focused);
};
