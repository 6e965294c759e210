// SPDX-License-Identifier: GPL-3.0-or-later
// A Wayland window hidden only once the compositor has answered its last frame.
#include "frame_answer.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QVersionNumber>
#include <QWidget>
#include <QWindow>

namespace {

// Set on a window while it waits for its frame's answer.
constexpr const char* kAwaitingAnswer = "zajicAwaitingFrameAnswer";

// Ends `loop` when the window it watches is given an update request.
class TUpdateRequestWatch : public QObject {
public:
    explicit TUpdateRequestWatch(QEventLoop& loop)
        : loop_(loop) {}

    bool Delivered() const { return delivered_; }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) {
            delivered_ = true;
            loop_.quit();
        }
        return false; // the window handles it as ever
    }

private:
    QEventLoop& loop_;
    bool delivered_ = false;
};

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

// Qt 6.4.3 destroys the awaited callback under the window's frame lock ("Fix frame sync
// related to unprotected multithread access"); the releases after it have not been seen to
// crash so, and hide windows at once.
bool HidingCanRaceFrameAnswers() {
    const QVersionNumber running = QLibraryInfo::version();
    return running.majorVersion() == 6 && running.minorVersion() == 4 && running.microVersion() < 3;
}

void AwaitUpdateRequest(QWindow& handle) {
    QEventLoop loop;
    TUpdateRequestWatch watch(loop);
    handle.installEventFilter(&watch);
    // Qt holds an update request back while the window's last frame is unanswered, and
    // delivers it from the answer.
    handle.requestUpdate();
    if (!watch.Delivered()) {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kFrameAnswerLimit);
        // Keys and buttons wait: the window is being hidden, and input to it would come late.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    handle.removeEventFilter(&watch);
}

} // namespace

void AwaitFrameAnswerBeforeHiding(QWidget& window) {
    QWindow* handle = window.windowHandle();
    if (!OnWayland() || !HidingCanRaceFrameAnswers() || !window.isVisible() || handle == nullptr ||
        handle->handle() == nullptr || AwaitsFrameAnswer(window)) {
        return;
    }
    window.setProperty(kAwaitingAnswer, true);
    // A frame drawn while waiting would await an answer of its own.
    const bool updatesWereEnabled = window.updatesEnabled();
    window.setUpdatesEnabled(false);
    AwaitUpdateRequest(*handle);
    // Qt's answer thread delivers the update request while it still holds the window's frame
    // lock; asking for an update takes that lock, so this returns once the thread has let go.
    handle->requestUpdate();
    window.setUpdatesEnabled(updatesWereEnabled);
    window.setProperty(kAwaitingAnswer, false);
}

bool AwaitsFrameAnswer(const QWidget& window) {
    return window.property(kAwaitingAnswer).toBool();
}
