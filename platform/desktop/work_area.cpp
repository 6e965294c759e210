// SPDX-License-Identifier: GPL-3.0-or-later
// Placing a window's frame on a screen's work area, as plain geometry.
#include "work_area.h"

#include <algorithm>

// Clamps a frame's position to a work area and leaves its size alone. The other frame helpers
// build on that clamp: centring ends with it, and the check compares a frame with its own clamped
// copy.
QRect KeptOnWorkArea(QRect frame, const QRect& area) {
    const auto along = [](int start, int size, int areaStart, int areaSize) {
        // The outer max decides for an oversized frame: on an area from 0 to 1000, size 300 at 900
        // moves to 700, while size 1200 gives -200 and then 0.
        return std::max(areaStart, std::min(start, areaStart + areaSize - size));
    };
    frame.moveTo(along(frame.x(), frame.width(), area.x(), area.width()),
                 along(frame.y(), frame.height(), area.y(), area.height()));
    return frame;
}

bool IsKeptOnWorkArea(const QRect& frame, const QRect& area) {
    return KeptOnWorkArea(frame, area) == frame;
}

QRect CentredOnWorkArea(const QSize& size, const QPoint& centre, const QRect& area) {
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(centre);
    return KeptOnWorkArea(frame, area);
}

QMargins WholeMargins(const QMargins& margins) {
    const bool whole =
        margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    // One negative side discards all four: 4, -1, 4, 4 becomes zeros, not 4, 0, 4, 4.
    return whole ? margins : QMargins();
}

QPoint ClientCorner(const QRect& frame, const QMargins& margins) {
    return frame.topLeft() + QPoint(margins.left(), margins.top());
}
