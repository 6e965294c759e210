// Modal windows brought back on a press or activation of what they block; windows destroyed
// from outside ended as if closed.
#include "modal_keeper.h"

#include "form.h"
#include "window_news.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {

// Windows another client destroyed; a process has few windows, and ids are not reused while
// it runs long enough for the toolkit's requests on the old one to fail.
QSet<WId>& DestroyedFromOutside() {
    static QSet<WId> windows;
    return windows;
}

} // namespace

QWidget* ModalBlocking(const QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || window == nullptr || modal == window || modal->isAncestorOf(window)) {
        return nullptr;
    }
    return modal;
}

void BringModalBack(QWidget& modal) {
    if (modal.isMinimized()) {
        modal.showNormal();
    } else if (modal.windowHandle() != nullptr && !modal.windowHandle()->isExposed()) {
        // Unmapped by another client while the toolkit still shows it.
        MapWindowAgain(modal.internalWinId());
    }
    modal.raise();
    modal.activateWindow();
}

TModalKeeper::TModalKeeper(QWidget& mainWindow)
    : mainWindow_(mainWindow) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    // Where the window system gives the blocked window the focus (Wayland compositors do on a
    // click), the toolkit sees it activated.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
            &TModalKeeper::OnFocusWindowChanged);
}

TModalKeeper::~TModalKeeper() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TModalKeeper::WasDestroyedFromOutside(WId window) {
    return DestroyedFromOutside().contains(window);
}

QWidget* TModalKeeper::TopLevelWithWindow(WId window) {
    if (window == 0) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->testAttribute(Qt::WA_WState_Created) && widget->internalWinId() == window) {
            return widget;
        }
    }
    return nullptr;
}

bool TModalKeeper::nativeEventFilter(const QByteArray& eventType, void* message,
                                     qintptr* /*result*/) {
    const WId window = WindowOfNews(eventType, message);
    switch (WindowNewsOf(eventType, message, window)) {
    case TWindowNews::Destroyed:
        OnDestroyedFromOutside(window);
        break;
    case TWindowNews::Pressed:
    case TWindowNews::Focused:
        // The toolkit drops presses on a blocked window and hands its focus on only to a
        // modal window that is mapped; a minimised or covered one would stay out of reach.
        if (QWidget* modal = ModalBlocking(TopLevelWithWindow(window))) {
            QPointer<QWidget> guarded(modal);
            QTimer::singleShot(0, modal, [guarded] {
                if (guarded != nullptr && guarded->isVisible()) {
                    BringModalBack(*guarded);
                }
            });
        }
        break;
    default:
        break;
    }
    return false;
}

void TModalKeeper::OnFocusWindowChanged(QWindow* focused) {
    if (focused == nullptr) {
        return;
    }
    const QWidget* widget = TopLevelWithWindow(focused->winId());
    if (QWidget* modal = ModalBlocking(widget); modal != nullptr && modal->isVisible()) {
        BringModalBack(*modal);
    }
}

void TModalKeeper::OnDestroyedFromOutside(WId window) {
    QWidget* widget = TopLevelWithWindow(window);
    if (widget == nullptr || !widget->isVisible()) {
        return;
    }
    DestroyedFromOutside().insert(window);
    if (widget == &mainWindow_) {
        QCoreApplication::quit();
        return;
    }
    // A dialog whose window is gone ends its modal showing as a close would. Its next showing
    // needs a new window: the form makes one when told its old one is gone.
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        QPointer<QDialog> guarded(dialog);
        QTimer::singleShot(0, dialog, [guarded] {
            if (guarded != nullptr) {
                guarded->done(QDialog::Rejected);
                if (auto* form = qobject_cast<TForm*>(guarded.data())) {
                    form->ForgetWindow();
                }
            }
        });
    }
}
