// SPDX-License-Identifier: GPL-3.0-or-later
// Painting, sizing and mouse reporting of the picture layer.
#include "picture_layer.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

bool IsWholeRatio(qreal ratio) {
    return ratio == std::round(ratio);
}

} // namespace

TPictureLayer::TPictureLayer(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    resize(0, 0); // no picture yet: the layer covers nothing
}

void TPictureLayer::SetBitmap(const TBitmap& picture) {
    pendingResource_.clear();
    bitmap_ = picture;
    FitPicture(QSize(bitmap_.Width(), bitmap_.Height()));
}

void TPictureLayer::FitPicture(QSize size) {
    pictureSize_ = size;
    resize(size);
    updateGeometry();
    update();
}

QSize TPictureLayer::sizeHint() const {
    return pictureSize_;
}

void TPictureLayer::SetBitmapResource(const QString& path) {
    bitmapResource_ = path;
    const QSize size = TBitmap::SizeOfBmpFile(path);
    if (!size.isValid()) {
        SetBitmap(TBitmap::FromFile(path));
        return;
    }
    bitmap_ = TBitmap();
    pendingResource_ = path;
    FitPicture(size);
}

void TPictureLayer::DecodePending() const {
    bitmap_ = TBitmap::FromFile(pendingResource_);
    pendingResource_.clear();
}

void TPictureLayer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // At a whole ratio every picture pixel becomes an even block of its own colour, as crisp as
    // the picture itself; at a fractional one the blocks would be of uneven sizes, so the
    // picture is enlarged smoothly there.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !IsWholeRatio(devicePixelRatioF()));
    painter.drawImage(QPoint(0, 0), Bitmap().SeeThroughImage());
}

void TPictureLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) {
        primaryPressed_ = true;
    }
    const QPoint at = event->position().toPoint();
    emit OnMouseDown(this, MouseButtonOf(*event), ShiftStateOf(*event), at.x(), at.y());
}

void TPictureLayer::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const bool wasPressed = std::exchange(primaryPressed_, false);
    if (wasPressed && rect().contains(event->position().toPoint())) {
        emit OnClick(this);
    }
}
