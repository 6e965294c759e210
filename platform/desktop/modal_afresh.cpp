// SPDX-License-Identifier: GPL-3.0-or-later
// A modal showing ended and started again as a new window, to bring the window back where the
// compositor honours nothing else.
#include "modal_afresh.h"

#include "frame_answer.h"
#include "screen_changes.h"

#include <QDialog>
#include <QGuiApplication>
#include <QWindow>
#include <memory>

namespace {

// Set on a dialog while ExecShowingAfresh runs it.
constexpr const char* kRunAfresh = "zajicRunAfresh";
// Set when its showing was ended to be started again.
constexpr const char* kShowAgain = "zajicShowAgain";
// Set from the end of a focused showing, to be placed anew, until the new showing has the focus.
constexpr const char* kAwaitsFocusAgain = "zajicAwaitsFocusAgain";

} // namespace

int ExecShowingAfresh(QDialog& dialog) {
    dialog.setProperty(kRunAfresh, true);
    int result = 0;
    do {
        dialog.setProperty(kShowAgain, false);
        result = dialog.exec();
    } while (dialog.property(kShowAgain).toBool());
    dialog.setProperty(kRunAfresh, false);
    dialog.setProperty(kAwaitsFocusAgain, false); // closed before its last showing had it
    return result;
}

bool BringsBackByShowingAfresh() {
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

namespace {

// The dialog `modal` is, when ExecShowingAfresh runs it and its window is mapped and not being
// hidden; null otherwise.
QDialog* ShownAfreshDialog(QWidget& modal) {
    auto* dialog = qobject_cast<QDialog*>(&modal);
    if (dialog == nullptr || !dialog->property(kRunAfresh).toBool() ||
        dialog->windowHandle() == nullptr || !dialog->windowHandle()->isExposed() ||
        AwaitsFrameAnswer(*dialog)) {
        return nullptr;
    }
    return dialog;
}

// Hiding ends exec(); ExecShowingAfresh then shows the dialog again before the event loop runs,
// so the window system sees one window go and a new one come, and the program's other windows
// are never open to input in between.
void EndShowingToShowAgain(QDialog& dialog) {
    dialog.setProperty(kShowAgain, true);
    dialog.hide();
}

} // namespace

bool ShowModalAfresh(QWidget& modal) {
    QDialog* dialog = ShownAfreshDialog(modal);
    if (dialog == nullptr || QGuiApplication::focusWindow() == dialog->windowHandle() ||
        dialog->property(kAwaitsFocusAgain).toBool()) {
        return false; // not run so, shown afresh already, focused again by now, or being hidden
    }
    EndShowingToShowAgain(*dialog);
    return true;
}

namespace {

// A focused showing ended hands the focus on to the window it blocks, which would have it shown
// afresh once more as soon as the new showing is mapped, and again, for as long as the focus
// comes after the mapping. The focus so handed on is no reach for the modal window: showings
// afresh wait until the new showing has had the focus, which the compositor gives every newly
// mapped window.
void AwaitFocusOfNewShowing(QDialog& dialog) {
    dialog.setProperty(kAwaitsFocusAgain, true);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &dialog,
                                   [&dialog, connection](const QWindow* focused) {
                                       if (focused != nullptr && focused == dialog.windowHandle()) {
                                           dialog.setProperty(kAwaitsFocusAgain, false);
                                           QObject::disconnect(*connection);
                                       }
                                   });
}

} // namespace

bool PlaceModalAfresh(QWidget& modal) {
    QDialog* dialog = ShownAfreshDialog(modal);
    if (dialog == nullptr) {
        return false;
    }
    if (QGuiApplication::focusWindow() == dialog->windowHandle() &&
        !dialog->property(kAwaitsFocusAgain).toBool()) {
        AwaitFocusOfNewShowing(*dialog);
    }
    EndShowingToShowAgain(*dialog);
    return true;
}

bool LeavesPlacingToCompositor(QWidget& modal, const TScreenRoom& room) {
    if (!BringsBackByShowingAfresh()) {
        return false;
    }
    if (modal.windowHandle() != nullptr && room.Shrank(*modal.windowHandle())) {
        PlaceModalAfresh(modal);
    }
    return true;
}
