// SPDX-License-Identifier: GPL-3.0-or-later
// Translation of Qt mouse events into the program's buttons and shift states.
#include "controls.h"

#include <QMouseEvent>

// Maps the one button that caused the event; the buttons held down meanwhile are reported by
// ShiftStateOf.
TMouseButton MouseButtonOf(const QMouseEvent& event) {
    switch (event.button()) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    case Qt::BackButton:
        return mbExtra1;
    case Qt::ForwardButton:
        return mbExtra2;
    // Also taken by Qt::NoButton, which a mouse move carries, so mbLeft alone does not prove a
    // press.
    default:
        return mbLeft;
    }
}

TShiftState ShiftStateOf(const QMouseEvent& event) {
    TShiftState state;
    const Qt::KeyboardModifiers keys = event.modifiers();
    state.setFlag(ssShift, keys.testFlag(Qt::ShiftModifier));
    state.setFlag(ssAlt, keys.testFlag(Qt::AltModifier));
    state.setFlag(ssCtrl, keys.testFlag(Qt::ControlModifier));
    state.setFlag(ssMeta, keys.testFlag(Qt::MetaModifier));
    // On a press this set already includes the button going down, on a release no longer the one
    // let go: Ctrl with a left press gives 0x04 | 0x08 = 0x0C, its release 0x04.
    const Qt::MouseButtons buttons = event.buttons();
    state.setFlag(ssLeft, buttons.testFlag(Qt::LeftButton));
    state.setFlag(ssRight, buttons.testFlag(Qt::RightButton));
    state.setFlag(ssMiddle, buttons.testFlag(Qt::MiddleButton));
    return state;
}
