// Frame, title-bar icons, placement and modal showing of forms.
#include "form.h"

#include "application.h"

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

void TForm::PlaceOnShow() {
    const TForm* mainForm = Application.MainForm();
    if (position_ == poMainFormCenter && mainForm != nullptr && mainForm != this) {
        // Keep the form above the main window, and centre it over the main window's frame,
        // assuming the same frame on both (they come from the same window manager).
        if (windowHandle() == nullptr) {
            create();
        }
        windowHandle()->setTransientParent(mainForm->windowHandle());
        const QRect mainFrame = mainForm->frameGeometry();
        const QMargins frame(mainForm->geometry().left() - mainFrame.left(),
                             mainForm->geometry().top() - mainFrame.top(),
                             mainFrame.right() - mainForm->geometry().right(),
                             mainFrame.bottom() - mainForm->geometry().bottom());
        QRect placed(QPoint(0, 0), size().grownBy(frame));
        placed.moveCenter(mainFrame.center());
        move(placed.topLeft());
    } else if (position_ == poDesktopCenter && !shownBefore_) {
        const QScreen* desktop = screen();
        if (desktop != nullptr) {
            QRect placed(QPoint(0, 0), frameGeometry().size());
            placed.moveCenter(desktop->availableGeometry().center());
            move(placed.topLeft());
        }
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
