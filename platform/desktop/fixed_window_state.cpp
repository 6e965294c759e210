// SPDX-License-Identifier: GPL-3.0-or-later
// Undoing the maximised and full-screen states on a window of fixed size.
#include "fixed_window_state.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

constexpr Qt::WindowStates kSizeStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// When the window's size state was last undone, in milliseconds of the monotonic clock.
constexpr const char* kUndoneAt = "zajicSizeStateUndoneAt";
// A compositor that puts the state back within this time of an undoing does so in answer to
// it: a person's next shortcut comes later than that, a compositor's answer at once.
constexpr qint64 kAnswerTime = 1000;

qint64 Now() {
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

bool& SizeStatesHeld() {
    static bool held = false;
    return held;
}

} // namespace

bool WindowSystemHoldsSizeStates() {
    return SizeStatesHeld();
}

namespace {

bool IsX11() {
    return QGuiApplication::platformName() == QLatin1StringView("xcb");
}

bool InSizeStateShown(const QWidget& window) {
    return (window.windowState() & kSizeStates) != 0 && window.windowHandle() != nullptr &&
           window.windowHandle()->isExposed();
}

bool UndoneJustNow(const QWidget& window) {
    const QVariant undoneAt = window.property(kUndoneAt);
    return undoneAt.isValid() && Now() - undoneAt.toLongLong() < kAnswerTime;
}

void UndoSoon(QWidget& window) {
    window.setProperty(kUndoneAt, Now());
    // Not from inside the event at hand: the toolkit is still taking the state in.
    QTimer::singleShot(0, &window, [guarded = QPointer<QWidget>(&window)] {
        if (guarded != nullptr && (guarded->windowState() & kSizeStates) != 0) {
            guarded->setWindowState(guarded->windowState() & ~kSizeStates);
        }
    });
}

} // namespace

bool UndoSizeStatesNotAskedFor(QWidget& window, const QEvent& change) {
    // On X11 the fixed frame's keeper asks the window manager itself (fixed_frame_x11), before
    // the toolkit hears of the state; undoing it here as well would ask twice.
    if (IsX11() || !change.spontaneous() || !InSizeStateShown(window)) {
        return false;
    }
    // Put back in answer: the compositor insists on it (a kiosk shows every window full
    // screen); asking again would only repeat the exchange for ever.
    if (UndoneJustNow(window)) {
        SizeStatesHeld() = true;
        return true;
    }
    UndoSoon(window);
    return false;
}

bool NoteSizeStatesGivenBeforeShowing(const QWidget& window) {
    // Only a first showing tells: a state taken later is the state changes' to judge.
    if (IsX11() || !InSizeStateShown(window) || window.property(kUndoneAt).isValid()) {
        return false;
    }
    SizeStatesHeld() = true;
    return true;
}

void KeepFixedSizeConfigured(QWidget& window) {
    if (IsX11() || window.minimumSize() != window.maximumSize() ||
        window.size() == window.minimumSize() || (window.windowState() & kSizeStates) != 0) {
        return;
    }
    // Not from inside the resize itself: the toolkit is still taking the size in.
    QTimer::singleShot(0, &window, [guarded = QPointer<QWidget>(&window)] {
        if (guarded == nullptr || guarded->windowHandle() == nullptr ||
            guarded->size() == guarded->minimumSize() ||
            (guarded->windowState() & kSizeStates) != 0) {
            return;
        }
        guarded->windowHandle()->resize(guarded->minimumSize());
    });
}
