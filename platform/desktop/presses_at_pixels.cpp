// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse buttons on a screen scaled by a fraction, passed on from the logical pixel they hit.
#include "presses_at_pixels.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>

void TPressesAtPixels::Watch(QWindow& window) {
    window.installEventFilter(this);
}

bool TPressesAtPixels::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    auto* window = qobject_cast<QWindow*>(watched);
    if (window != nullptr &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        return DeliverAtPressedPixel(*window, *static_cast<QMouseEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

bool TPressesAtPixels::DeliverAtPressedPixel(QWindow& window, QMouseEvent& event) {
    const QPointF at = event.scenePosition();
    const QPointF pixel(std::floor(at.x()), std::floor(at.y()));
    // A press that made a double click is not delivered; the double click that follows is.
    const bool madeDoubleClick = event.type() == QEvent::MouseButtonPress &&
                                 event.flags().testFlag(Qt::MouseEventCreatedDoubleClick);
    if (pixel == at || madeDoubleClick) {
        return false;
    }
    QMouseEvent exact(event.type(), pixel, pixel, event.globalPosition() - (at - pixel),
                      event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    exact.setTimestamp(event.timestamp());
    QCoreApplication::sendEvent(&window, &exact);
    event.setAccepted(exact.isAccepted());
    return true;
}
