// Frame, title-bar icons, placement and modal showing of forms.
#include "form.h"

#include "application.h"
#include "bitmap.h"
#include "picture_icon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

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
    setWindowIcon(PictureIcon(TBitmap::FromFile(path).Image()));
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
        if (borderStyle_ == bsSingle) {
            setFixedSize(size());
        }
        PlaceOnShow();
        shownBefore_ = true;
    }
    QWidget::showEvent(event); // not QDialog's: placement is ours
}

namespace {

// The margins a window manager puts around a window's client area, as known so far.
QMargins FrameMargins(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

} // namespace

void TForm::MoveFrameTo(const QRect& frame, const QMargins& margins) {
    // Placed by the client area, which means the same to Qt whether or not the window manager
    // has framed this window before; a frame position would be taken as the client's on a
    // window's first showing and as the frame's on later ones.
    setGeometry(QRect(frame.topLeft() + QPoint(margins.left(), margins.top()), size()));
}

void TForm::PlaceOnShow() {
    const TForm* mainForm = Application.MainForm();
    if (position_ == poMainFormCenter && mainForm != nullptr && mainForm != this) {
        // Keep the form above the main window, centred over its frame; both windows get the
        // same frame from the same window manager.
        if (windowHandle() == nullptr) {
            create();
        }
        windowHandle()->setTransientParent(mainForm->windowHandle());
        const QMargins margins = FrameMargins(*mainForm);
        QRect placed(QPoint(0, 0), size().grownBy(margins));
        placed.moveCenter(mainForm->frameGeometry().center());
        MoveFrameTo(placed, margins);
    } else if (position_ == poDesktopCenter && !shownBefore_ && screen() != nullptr) {
        const QMargins margins = FrameMargins(*this);
        QRect placed(QPoint(0, 0), size().grownBy(margins));
        placed.moveCenter(screen()->availableGeometry().center());
        MoveFrameTo(placed, margins);
    }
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
