// SPDX-License-Identifier: GPL-3.0-or-later
// The size an icon engine's scaledPixmap() is asked for, in device and in logical pixels.
#pragma once

#include <QSize>
#include <QtGlobal>

// Qt before 6.8 passes scaledPixmap() the size in device pixels, already multiplied by the
// scale; Qt 6.8 and later pass the logical size and the scale beside it. Built against the one
// or the other, as the call comes from the Qt the program is built with.
inline QSize IconDevicePixels(const QSize& asked, qreal scale) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return asked * scale;
#else
    Q_UNUSED(scale);
    return asked;
#endif
}

inline QSize IconLogicalSize(const QSize& asked, qreal scale) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    Q_UNUSED(scale);
    return asked;
#else
    return asked / scale;
#endif
}
