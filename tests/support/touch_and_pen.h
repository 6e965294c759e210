// SPDX-License-Identifier: GPL-3.0-or-later
// Test toolkit: a finger's tap and a pen's press on a window, entering where the window system's
// touch and tablet input enters Qt, so that what reaches the controls is Qt's own doing.
#pragma once

#include <QPointF>
#include <QPointingDevice>
#include <QTest>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

// A touch screen, made once and known to Qt from then on.
inline QPointingDevice* TouchScreen() {
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A pen on a tablet, made once and known to Qt from then on.
inline const QPointingDevice* Pen() {
    static QPointingDevice* device = [] {
        auto* pen = new QPointingDevice(
            QStringLiteral("test pen"), 0x7e57, QInputDevice::DeviceType::Stylus,
            QPointingDevice::PointerType::Pen,
            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
        QWindowSystemInterface::registerInputDevice(pen);
        // As Qt's X11 and Wayland plugins have it: the window system makes no mouse press of a
        // pen press, so Qt makes one where the windows do not take the tablet event.
        QWindowSystemInterfacePrivate::TabletEvent::setPlatformSynthesizesMouse(false);
        return pen;
    }();
    return device;
}

// A finger put down and lifted at logical point `at` of `window`.
inline void TapAt(QWindow& window, QPoint at) {
    QTest::touchEvent(&window, TouchScreen()).press(0, at, &window);
    QTest::touchEvent(&window, TouchScreen()).release(0, at, &window);
}

// The pen put down and lifted at the device pixel `device` of `window`, which on a screen scaled
// by a fraction lies at a fractional logical point.
inline void PenPressAtDevicePixel(QWindow& window, QPoint device) {
    static ulong timestamp = 0;
    const qreal ratio = window.devicePixelRatio();
    const QPointF local = QPointF(device) / ratio;
    const QPointF global = QPointF(window.mapToGlobal(QPoint(0, 0))) + local;
    for (const auto& [buttons, pressure] :
         {std::pair{Qt::MouseButtons(Qt::LeftButton), 0.8}, std::pair{Qt::MouseButtons(), 0.0}}) {
        // Tablet positions enter Qt in the window system's device pixels.
        QWindowSystemInterface::handleTabletEvent(&window, timestamp += 1000, Pen(), local * ratio,
                                                  global * ratio, buttons, pressure, 0, 0, 0, 0, 0);
        QWindowSystemInterface::flushWindowSystemEvents();
    }
}
