// SPDX-License-Identifier: GPL-3.0-or-later
// The panel fills itself with the button-face colour, whatever its window's colour is, and
// stacks itself above the controls that paint on its parent.
#include "panel.h"

#include <QEvent>

TPanel::TPanel(QWidget* parent)
    : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

bool TPanel::event(QEvent* event) {
    // Polished once its window is first shown, by which time every sibling exists.
    if (event->type() == QEvent::Polish) {
        raise();
    }
    return QFrame::event(event);
}
