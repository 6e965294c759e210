// SPDX-License-Identifier: GPL-3.0-or-later
// The names the program uses for event sources, mouse buttons and shift states.
#pragma once

#include <QFlags>
#include <QObject>
#include <QWidget>

using TObject = QObject;
using TControl = QWidget;

enum TMouseButton { mbLeft, mbRight, mbMiddle, mbExtra1, mbExtra2 };

enum TShiftFlag {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssMeta = 0x40,
};
Q_DECLARE_FLAGS(TShiftState, TShiftFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

class QMouseEvent;

// Translates Qt's view of a mouse event into the program's.
TMouseButton MouseButtonOf(const QMouseEvent& event);
TShiftState ShiftStateOf(const QMouseEvent& event);
