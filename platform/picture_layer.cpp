// Painting, sizing and mouse reporting of the picture layer.
#include "picture_layer.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace {

// Screen readers see a layer as a picture, named by the layer's accessibleName.
QAccessibleInterface* PictureLayerAccessible(const QString& className, QObject* object) {
    if (className != QLatin1StringView(TPictureLayer::staticMetaObject.className())) {
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

} // namespace

TPictureLayer::TPictureLayer(QWidget* parent)
    : QWidget(parent) {
    [[maybe_unused]] static const bool accessibleAsPicture =
        (QAccessible::installFactory(PictureLayerAccessible), true);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(0, 0); // no picture yet: the layer covers nothing
}

void TPictureLayer::SetBitmap(const TBitmap& picture) {
    bitmap_ = picture;
    resize(bitmap_.Width(), bitmap_.Height());
    updateGeometry();
    update();
}

QSize TPictureLayer::sizeHint() const {
    return {bitmap_.Width(), bitmap_.Height()};
}

void TPictureLayer::SetBitmapResource(const QString& path) {
    bitmapResource_ = path;
    SetBitmap(TBitmap::FromFile(path));
}

void TPictureLayer::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // On a scaled screen the picture is enlarged; smooth it rather than show blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, devicePixelRatioF() != 1.0);
    painter.drawImage(QPoint(0, 0), bitmap_.SeeThroughImage());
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
