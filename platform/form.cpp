// Frame, title-bar icons, placement and modal showing of forms.
#include "form.h"

#include "application.h"
#include "picture_icon.h"
#include "window_news.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

TForm::TForm(QWidget* parent)
    : QDialog(parent) {
    UpdateWindowFlags();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    UpdateWindowFlags();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
    borderIcons_ = icons;
    UpdateWindowFlags();
}

void TForm::SetColor(TSystemColor color) {
    color_ = color;
    // A window is always first filled with its palette's window colour; the button face is
    // painted over it.
    setBackgroundRole(color_ == clBtnFace ? QPalette::Button : QPalette::Window);
    setAutoFillBackground(color_ == clBtnFace);
}

void TForm::SetIconResource(const QString& path) {
    iconResource_ = path;
    icon_ = PictureIcon(path);
    if (isVisible()) {
        setWindowIcon(icon_);
    }
}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        GiveWindowItsIcon();
    }
    return QDialog::event(event);
}

// Qt sends X11 a window's icon (87 KB in four sizes) as it makes the window and again right
// after, whenever the window or the application has one by then. The form gives its window
// its icon once the window is made, before it is mapped: the icon goes out once.
void TForm::GiveWindowItsIcon() {
    if (icon_.isNull() || testAttribute(Qt::WA_SetWindowIcon)) {
        return;
    }
    setWindowIcon(icon_);
    // The main window's icon is the application's: message boxes and the desktop show it.
    if (Application.MainForm() == this) {
        QApplication::setWindowIcon(icon_);
    }
}

void TForm::MakeMainWindow() {
    windowType_ = Qt::Window;
    UpdateWindowFlags();
}

void TForm::UpdateWindowFlags() {
    Qt::WindowFlags flags = windowType_;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (borderIcons_.testFlag(biSystemMenu)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    // A fixed frame offers nothing to maximise to.
    if (borderIcons_.testFlag(biMaximize) && borderStyle_ == bsSizeable) {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    if (borderIcons_.testFlag(biMinimize)) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    setWindowFlags(flags);
}

int TForm::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    const int result = exec();
    return result == QDialog::Rejected ? int{mrCancel} : result;
}

void TForm::SetModalResult(int result) {
    if (result != mrNone) {
        done(result);
    }
}

void TForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // Each showing, since changing the window flags gives the form a new window.
        windowHandle()->installEventFilter(this);
        if (borderStyle_ == bsSingle) {
            setFixedSize(size());
        }
        PlaceOnShow();
        shownBefore_ = true;
    }
    QWidget::showEvent(event); // not QDialog's: placement is ours
}

namespace {

// The margins a window manager puts around a window's client area, as known so far: none
// before it frames the window. While it builds a frame, X can show one smaller than the window
// inside it; such margins are not counted either.
QMargins FrameMargins(const QWidget& window) {
    const QMargins margins =
        window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    const bool whole =
        margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    return whole ? margins : QMargins();
}

// A frame moved onto a work area: inside it where it fits, and where it does not, starting at
// the area's left or top edge, so that the title bar and its close box stay on the screen.
QRect KeptOnWorkArea(QRect frame, const QRect& area) {
    const auto along = [](int start, int size, int areaStart, int areaSize) {
        return std::max(areaStart, std::min(start, areaStart + areaSize - size));
    };
    frame.moveTo(along(frame.x(), frame.width(), area.x(), area.width()),
                 along(frame.y(), frame.height(), area.y(), area.height()));
    return frame;
}

// Whether a frame is placed as KeptOnWorkArea would keep it: inside the area along each side
// where it fits, at the area's start where it does not.
bool OnWorkArea(const QRect& frame, const QRect& area) {
    const auto along = [](int start, int size, int areaStart, int areaSize) {
        return size > areaSize ? start == areaStart
                               : start >= areaStart && start + size <= areaStart + areaSize;
    };
    return along(frame.x(), frame.width(), area.x(), area.width()) &&
           along(frame.y(), frame.height(), area.y(), area.height());
}

} // namespace

void TForm::MoveFrameTo(const QRect& frame, const QMargins& margins) {
    // Placed by the client area, which means the same to Qt whether or not the window manager
    // has framed this window before; a frame position would be taken as the client's on a
    // window's first showing and as the frame's on later ones.
    setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), size()));
}

std::optional<TForm::TPlacement> TForm::Placement(const QMargins& margins) const {
    QRect frame(QPoint(0, 0), size().grownBy(margins));
    const TForm* mainForm = Application.MainForm();
    const QScreen* onScreen = nullptr;
    if (position_ == poMainFormCenter && mainForm != nullptr && mainForm != this) {
        // Centred over the main window's frame, on the screen that holds its centre.
        frame.moveCenter(mainForm->geometry().marginsAdded(FrameMargins(*mainForm)).center());
        onScreen = QGuiApplication::screenAt(frame.center());
        if (onScreen == nullptr) {
            onScreen = mainForm->screen();
        }
    } else if (position_ == poDesktopCenter && screen() != nullptr) {
        onScreen = screen();
        frame.moveCenter(onScreen->availableGeometry().center());
    }
    if (onScreen == nullptr) {
        return std::nullopt;
    }
    const QRect area = onScreen->availableGeometry();
    return TPlacement{KeptOnWorkArea(frame, area), area};
}

void TForm::PlaceOnShow() {
    const TForm* mainForm = Application.MainForm();
    const bool overMainForm =
        position_ == poMainFormCenter && mainForm != nullptr && mainForm != this;
    if (overMainForm) {
        // Kept above the main window; the same window manager gives both the same frame, so
        // the main window's margins stand in for this one's until it is framed.
        windowHandle()->setTransientParent(mainForm->windowHandle());
    } else if (position_ != poDesktopCenter || shownBefore_) {
        return;
    }
    const QMargins margins = FrameMargins(overMainForm ? *mainForm : *this);
    if (const std::optional<TPlacement> placement = Placement(margins)) {
        MoveFrameTo(placement->frame, margins);
        AwaitFrame(true);
    }
}

void TForm::AwaitFrame(bool awaiting) {
    awaitingFrame_ = awaiting;
    if (awaiting) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    } else {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool TForm::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
    if (awaitingFrame_ &&
        WindowNewsOf(eventType, message, internalWinId()) == TWindowNews::FrameMayDiffer) {
        // Looked at once Qt has taken the event in and knows the frame it may bring.
        QTimer::singleShot(0, this, &TForm::PlaceAgainOnceFramed);
    }
    return false;
}

void TForm::PlaceAgainOnceFramed() {
    // The window manager's margins are known once it has framed and mapped the window (while it
    // builds the frame, what X shows of it can mislead). A frame that the margins guessed at
    // the showing have left off the work area, or not at its corner where it is too large, is
    // placed again with the real ones. One that is on the area stays where it is: moving a
    // window just shown would only make it jump.
    if (!awaitingFrame_ || windowHandle() == nullptr || !windowHandle()->isExposed()) {
        return;
    }
    const QMargins margins = FrameMargins(*this);
    if (margins.isNull()) {
        return; // not framed yet, or there is no window manager
    }
    AwaitFrame(false);
    const std::optional<TPlacement> placement = Placement(margins);
    if (placement && !OnWorkArea(geometry().marginsAdded(margins), placement->area)) {
        MoveFrameTo(placement->frame, margins);
    }
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == windowHandle() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        return DeliverAtPressedPixel(*windowHandle(), *static_cast<QMouseEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm::DeliverAtPressedPixel(QWindow& window, QMouseEvent& event) {
    // On a screen scaled by a fraction a device pixel lies at a fractional logical point, which
    // Qt rounds when it routes a button to a child: the press can reach the control next to the
    // one drawn under it, or none. The press belongs to the logical pixel that holds it, so it
    // is passed on from that pixel's corner, where routing and positions are exact.
    const QPointF at = event.scenePosition();
    const QPointF pixel(std::floor(at.x()), std::floor(at.y()));
    // A press that made a double click is not delivered; the double click that follows is.
    const bool madeDoubleClick = event.type() == QEvent::MouseButtonPress &&
                                 event.flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    if (pixel == at || madeDoubleClick) {
        return false;
    }
    QMouseEvent exact(event.type(), pixel, pixel, event.globalPosition() - (at - pixel),
                      event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    exact.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(&window, &exact);
    event.setAccepted(exact.isAccepted());
    return true;
}

void TForm::keyPressEvent(QKeyEvent* event) {
    // A form closes by its buttons, its close box or Alt+F4; Escape is not a way out.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    // While a modal window is open, the windows under it take no input, and a close request is
    // input: X11 window managers do not deliver it to them, Wayland compositors do.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
