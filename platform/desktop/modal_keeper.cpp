// SPDX-License-Identifier: GPL-3.0-or-later
// Modal windows brought back on a press or activation of what they block, and dialogs whose
// window was destroyed from outside ended as if closed.
#include "modal_keeper.h"

#include "modal_afresh.h"
#include "modal_return_x11.h"
#include "window_news.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

namespace {

// Windows another client destroyed. A process has few windows, and the toolkit's requests on
// one fail soon after its destruction.
QSet<WId>& DestroyedFromOutside() {
    static QSet<WId> windows;
    return windows;
}

void BringBack(QWidget& modal) {
    // Where this holds, the steps below are never tried, even when ShowModalAfresh declines
    // because a new showing is still under way.
    if (BringsBackByShowingAfresh()) {
        ShowModalAfresh(modal);
        return;
    }
    // Asked first, since a minimised window may be unexposed too, and is to be restored through
    // the toolkit, not merely mapped.
    if (modal.isMinimized()) {
        modal.showNormal();
    } else if (modal.windowHandle() != nullptr && !modal.windowHandle()->isExposed()) {
        // Unmapped by another client while the toolkit still shows it.
        MapWindowAgain(modal.internalWinId());
    }
    modal.raise();
    modal.activateWindow();
}

QWidget* TopLevelWith(const QWindow& window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == &window) {
            return widget;
        }
    }
    return nullptr;
}

} // namespace

QWidget* ModalBlocking(const QWidget& window) {
    QWidget* modal = QApplication::activeModalWidget();
    // The modal window blocks neither itself nor the widgets inside it.
    if (modal == nullptr || modal == &window || modal->isAncestorOf(&window) ||
        !modal->isVisible()) {
        return nullptr;
    }
    return modal;
}

void BringBackModalBlocking(const QWidget& window) {
    if (QWidget* modal = ModalBlocking(window)) {
        // The blocked window's id is copied now, as that window may be gone when the timer fires.
        // The modal window is the timer's context, so its destruction drops the call; it may also
        // have been closed meanwhile, hence the second look at its visibility.
        QTimer::singleShot(0, modal,
                           [guarded = QPointer<QWidget>(modal), blocked = window.internalWinId()] {
                               if (guarded != nullptr && guarded->isVisible()) {
                                   BringBack(*guarded);
                                   AskWindowManagerToBringBack(guarded->internalWinId(), blocked);
                               }
                           });
    }
}

void EndDialogDestroyedFromOutside(QDialog& dialog, std::function<void()> letGoOfWindow) {
    if (!dialog.isVisible()) {
        return;
    }
    // Noted before the deferred end, because hiding the dialog may still make requests on the dead
    // window, and after letGo the dialog may no longer have this id.
    DestroyedFromOutside().insert(dialog.internalWinId());
    QTimer::singleShot(0, &dialog,
                       [guarded = QPointer<QDialog>(&dialog), letGo = std::move(letGoOfWindow)] {
                           if (guarded == nullptr) {
                               return;
                           }
                           // Comes before letGo, so that the showing is over when the window is
                           // let go of. ExecShowingAfresh does not repeat it, since only
                           // EndShowingToShowAgain asks for that.
                           guarded->done(QDialog::Rejected);
                           if (letGo) {
                               letGo();
                           }
                       });
}

bool WasDestroyedFromOutside(WId window) {
    return DestroyedFromOutside().contains(window);
}

TModalReturn::TModalReturn() {
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &TModalReturn::OnFocusWindowChanged);
}

// Activating the modal window leads here again; ModalBlocking then answers null for it, which ends
// the round.
void TModalReturn::OnFocusWindowChanged(QWindow* focused) {
    if (focused == nullptr) {
        return;
    }
    if (const QWidget* window = TopLevelWith(*focused)) {
        BringBackModalBlocking(*window);
    }
}
