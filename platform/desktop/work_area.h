// SPDX-License-Identifier: GPL-3.0-or-later
// Placing a window's frame on a screen's work area, as plain geometry.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// A frame moved onto a work area: inside it where it fits, and where it does not, starting at
// the area's left or top edge, so that the title bar and its close box stay on the screen.
QRect KeptOnWorkArea(QRect frame, const QRect& area);

// Whether a frame lies where KeptOnWorkArea keeps it.
bool IsKeptOnWorkArea(const QRect& frame, const QRect& area);

// A frame of `size` centred on `centre`, kept on `area`.
QRect CentredOnWorkArea(const QSize& size, const QPoint& centre, const QRect& area);

// The margins a window manager puts around a client area, as far as they are known: none where
// any side is negative, as X can show a frame smaller than the window while it builds it.
QMargins WholeMargins(const QMargins& margins);

// Where the client area's top-left corner lies in a frame with these margins.
QPoint ClientCorner(const QRect& frame, const QMargins& margins);
