// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: the program's two windows brought up as the entry point does, and modal windows
// met and closed while they are open.
#pragma once

#include "ProgramIdentity.h"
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
        Application.Initialize(ProgramIdentity);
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

// The chooser's left-ear variant `number`, 1 to 3.
inline TPictureLayer* ChooserVariant(int number) {
    return frmVyberUsi->findChild<TPictureLayer*>(QStringLiteral("leve_ucho_%1").arg(number));
}

// While it lives, watches for a modal window to open and hands it to `handle`, which should
// close it; whatever is still open afterwards is closed here, so a failing check can never leave
// a test hanging. A modal window that was `alreadyOpen` does not count. Watches one window only.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget*)> handle, QWidget* alreadyOpen = nullptr)
        : handle_(std::move(handle))
        , alreadyOpen_(alreadyOpen) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { Check(); });
        poll_.start(5);
    }
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    bool Met() const { return met_; }

private:
    void Check() {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == alreadyOpen_) {
            return;
        }
        poll_.stop();
        met_ = true;
        handle_(modal);
        if (modal != nullptr && modal->isVisible()) {
            modal->close();
        }
    }

    std::function<void(QWidget*)> handle_;
    QPointer<QWidget> alreadyOpen_;
    QTimer poll_;
    bool met_ = false;
};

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
