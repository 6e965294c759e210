// SPDX-License-Identifier: GPL-3.0-or-later
// A message box placed over its owner's frame and kept wide enough for its caption.
#include "message_box.h"

#include "fixed_window_state.h"
#include "frame_answer.h"
#include "modal_afresh.h"
#include "work_area.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

void TCentredMessageBox::setVisible(bool visible) {
    if (!visible) {
        AwaitFrameAnswerBeforeHiding(*this);
    } else {
        ownFrame_.FrameAheadOfShowing();
    }
    QMessageBox::setVisible(visible);
}

void TCentredMessageBox::resizeEvent(QResizeEvent* event) {
    QMessageBox::resizeEvent(event);
    if (event->spontaneous()) {
        KeepFixedSizeConfigured(*this);
    }
}

void TCentredMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event); // sizes the box to its text, then places it
    ownFrame_.Watch();
    PlaceOverOwner();
    if (windowHandle() != nullptr) {
        screenRoom_.Note(*windowHandle());
    }
}

void TCentredMessageBox::PlaceOverOwner() {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr || owner->windowHandle() == nullptr || owner->screen() == nullptr) {
        return;
    }
    // Framed as its owner is, by the same window manager, before it is framed itself.
    const QMargins margins = WholeMargins(owner->windowHandle()->frameMargins());
    const QRect ownerFrame = owner->geometry().marginsAdded(margins);
    const QScreen* onScreen = QGuiApplication::screenAt(ownerFrame.center());
    if (onScreen == nullptr) {
        onScreen = owner->screen();
    }
    const QRect frame = CentredOnWorkArea(size().grownBy(margins), ownerFrame.center(),
                                          onScreen->availableGeometry());
    setGeometry(QRect(ClientCorner(frame, margins), size()));
}

void TCentredMessageBox::PlaceAgainOnChangedScreens() {
    if (!isVisible() || windowHandle() == nullptr) {
        return;
    }
    if (LeavesPlacingToCompositor(*this, screenRoom_)) {
        return;
    }
    const QRect frame = geometry().marginsAdded(WholeMargins(windowHandle()->frameMargins()));
    const QScreen* onScreen = QGuiApplication::screenAt(frame.center());
    if (onScreen == nullptr || !IsKeptOnWorkArea(frame, onScreen->availableGeometry())) {
        PlaceOverOwner();
    }
}

void KeepRoomForCaption(QMessageBox& box) {
    constexpr int kTitleBarControls = 6;
    const int controlWidth = box.fontMetrics().height() + 8; // a square button with its gap
    const int wanted =
        box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarControls * controlWidth;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The box sizes itself to its layout's minimum width each time it is shown.
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}
