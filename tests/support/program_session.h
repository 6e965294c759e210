// Test support: the program's two windows brought up as the entry point does, and modal windows
// met and closed while they are open.
#pragma once

#include "Unit1.h"
#include "Unit2.h"
#include "application.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

// Creates the hare window and the chooser through the application object, shows the hare
// window, and destroys both at the end of the scope.
class ProgramSession {
public:
    ProgramSession() {
        Application.Initialize();
        Application.CreateForm(frmMainProgram);
        Application.CreateForm(frmVyberUsi);
        frmMainProgram->show();
        exposed_ = QTest::qWaitForWindowExposed(frmMainProgram);
    }
    ~ProgramSession() { Application.DestroyForms(); }
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    bool Exposed() const { return exposed_; }

private:
    bool exposed_ = false;
};

// Once a modal window is open, hands it to `handle`, which should close it; whatever is still
// open afterwards is closed here, so a failing check can never leave a test hanging. Returns a
// flag that tells whether a modal window was met at all. Gives up after `timeoutMs`.
inline std::shared_ptr<bool> OnNextModal(std::function<void(QWidget*)> handle,
                                         int timeoutMs = 5000) {
    auto met = std::make_shared<bool>(false);
    auto* poll = new QTimer(qApp);
    auto remaining = std::make_shared<int>(timeoutMs / 5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, met, remaining, handle] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal == nullptr && --*remaining > 0) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (modal == nullptr) {
            return;
        }
        *met = true;
        handle(modal);
        if (modal != nullptr && modal->isVisible()) {
            modal->close();
        }
    });
    poll->start(5);
    return met;
}

// Presses a mouse button at a point of a window the way the window system delivers it: the
// window finds the control under the point.
inline void PressAt(QWidget* window, QPoint point, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(window->windowHandle(), button, modifiers, point);
}

inline void ReleaseAt(QWidget* window, QPoint point, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseRelease(window->windowHandle(), button, modifiers, point);
}

inline void ClickAt(QWidget* window, QPoint point, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = {}) {
    PressAt(window, point, button, modifiers);
    ReleaseAt(window, point, button, modifiers);
}
