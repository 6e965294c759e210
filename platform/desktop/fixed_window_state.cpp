// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing the maximised and full-screen states on a window of fixed size.
#include "fixed_window_state.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr Qt::WindowStates kSizeStates = Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

void UndoSizeStatesNotAskedFor(QWidget& window) {
    if ((window.windowState() & kSizeStates) == 0) {
        return;
    }
    // Not from inside the state change itself: the toolkit is still taking it in.
    QTimer::singleShot(0, &window, [guarded = QPointer<QWidget>(&window)] {
        if (guarded != nullptr && (guarded->windowState() & kSizeStates) != 0) {
            guarded->setWindowState(guarded->windowState() & ~kSizeStates);
        }
    });
}
