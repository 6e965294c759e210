// SPDX-License-Identifier: GPL-3.0-or-later
// The own title bar of a window nothing else frames, and when a window gets one.
#include "own_frame.h"

#include "fixed_window_state.h"
#include "wayland_client.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

constexpr int kIconSize = 16;

// The bar itself: the window's icon and title in the selection colours, as a focused window's
// title bar is drawn, and a close box at its right end. Nothing on it takes the keyboard focus:
// the window's own controls keep it.
class TOwnTitleBar : public QWidget {
public:
    explicit TOwnTitleBar(QWidget& window)
        : QWidget(&window) {
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Highlight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 2, 2, 2);
        row->setSpacing(6);

        auto* icon = new QLabel(this);
        icon->setPixmap(window.windowIcon().pixmap(kIconSize, kIconSize));
        row->addWidget(icon);

        auto* title = new QLabel(window.windowTitle(), this);
        title->setForegroundRole(QPalette::HighlightedText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        row->addWidget(title, 1);
        connect(&window, &QWidget::windowTitleChanged, title, &QLabel::setText);
        connect(&window, &QWidget::windowIconChanged, icon, [icon](const QIcon& changed) {
            icon->setPixmap(changed.pixmap(kIconSize, kIconSize));
        });

        auto* close = new QToolButton(this);
        close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
        close->setAutoRaise(true);
        close->setFocusPolicy(Qt::NoFocus);
        close->setAccessibleName(QString::fromUtf8(kOwnCloseBoxName));
        row->addWidget(close);
        // As a close request from the window system: the window's close handling decides.
        connect(close, &QToolButton::clicked, &window, &QWidget::close);
    }

protected:
    // The window system moves the window while the button is held: the client cannot place
    // a Wayland window itself.
    void mousePressEvent(QMouseEvent* event) override {
        QWindow* handle = window()->windowHandle();
        if (event->button() == Qt::LeftButton && handle != nullptr && handle->startSystemMove()) {
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
};

bool IsWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

} // namespace

TOwnFrame::TOwnFrame(QWidget& window)
    : window_(window) {}

void TOwnFrame::FrameAheadOfShowing() {
    if (titleBar_ == nullptr && ProgramFramesWaylandWindows() && IsWayland()) {
        Frame();
    }
}

void TOwnFrame::Watch() {
    QWindow* handle = window_.windowHandle();
    if (handle == nullptr || handle == watched_) {
        return;
    }
    if (watched_ != nullptr) {
        watched_->removeEventFilter(this);
    }
    watched_ = handle;
    handle->installEventFilter(this);
}

void TOwnFrame::FrameSoonIfUnframed() {
    // Not from inside the event that told of it: the toolkit is still taking in the window's
    // state and size.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (NeedsFrame()) {
                Frame();
            }
        },
        Qt::QueuedConnection);
}

int TOwnFrame::Height() const {
    return titleBar_ != nullptr ? titleBar_->height() : 0;
}

bool TOwnFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::Expose) {
        FrameSoonIfUnframed();
    } else if (watched == &window_ && event->type() == QEvent::Resize && titleBar_ != nullptr) {
        // A box sized again to its text keeps the bar across its whole width, and so does a
        // window held maximised or full screen. A size the window system merely suggests is
        // declined at once (KeepFixedSizeConfigured): the bar keeps the window's own width
        // meanwhile, as a close box moved with it would lose a click under way on it (weston
        // 14's kiosk shell suggests the output's size on a press in a dialog).
        int width = window_.width();
        if ((window_.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
            width = std::min(width, window_.maximumWidth());
        }
        titleBar_->resize(width, titleBar_->height());
    }
    return QObject::eventFilter(watched, event);
}

bool TOwnFrame::NeedsFrame() const {
    if (titleBar_ != nullptr || !WindowSystemHoldsSizeStates() || !window_.isVisible()) {
        return false;
    }
    // Exposed, the window has taken in the window system's first answer, and with it the
    // frame Qt draws or not (none on a full-screen window, none where the window system said
    // it draws one).
    const QWindow* handle = window_.windowHandle();
    return handle != nullptr && handle->isExposed() && handle->frameMargins().isNull();
}

void TOwnFrame::Frame() {
    auto* bar = new TOwnTitleBar(window_);
    const int height = bar->sizeHint().height();
    if (window_.layout() != nullptr) {
        // A laid-out window lays its content out below the bar.
        QMargins margins = window_.contentsMargins();
        margins.setTop(margins.top() + height);
        window_.setContentsMargins(margins);
    } else {
        // A window of placed controls keeps their places, below the bar.
        const QList<QWidget*> children = window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children) {
            if (child != bar && !child->isWindow()) {
                child->move(child->pos() + QPoint(0, height));
            }
        }
    }
    // A fixed window grows from its fixed size: a full-screen one may be laid out at the
    // screen's size meanwhile (Qt 6.8 does so), and the compositor refuses a window larger
    // than the state it holds it in.
    if (window_.minimumSize() == window_.maximumSize()) {
        window_.setFixedSize(window_.minimumSize() + QSize(0, height));
    } else {
        window_.resize(window_.size() + QSize(0, height));
    }
    bar->setGeometry(0, 0, window_.width(), height);
    bar->show();
    bar->raise();
    titleBar_ = bar;
    window_.installEventFilter(this);
}
