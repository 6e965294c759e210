// SPDX-License-Identifier: GPL-3.0-or-later
// Square, see-through icons: sizes made at build time, others scaled from a picture on demand.
#include "picture_icon.h"

#include "bitmap.h"
#include "icon_engine_sizes.h"

#include <QIconEngine>
#include <QPainter>
#include <QResource>

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(QString picturePath)
        : picturePath_(std::move(picturePath)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/,
               QIcon::State /*state*/) override {
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QPixmap drawn = Drawn(rect.size() * ratio, ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
        return Drawn(size, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/,
                         qreal scale) override {
        return Drawn(IconDevicePixels(size, scale), scale);
    }

    QIconEngine* clone() const override { return new PictureIconEngine(picturePath_); }
    QString key() const override { return QStringLiteral("PictureIconEngine"); }
    bool isNull() override { return picturePath_.isEmpty(); }

private:
    // `pixels` is the size in device pixels; `scale` is the ratio the pixmap is shown at. A
    // premade size is copied from the program's data each time, which costs next to nothing and
    // keeps no second copy of it (the window system asks once for each size of each window);
    // a size scaled from the picture is made once.
    QPixmap Drawn(const QSize& pixels, qreal scale) {
        const int side = std::max(1, std::min(pixels.width(), pixels.height()));
        // Kept in its own format: the window system takes ARGB32 and gets these very pixels, with
        // no conversion to and from premultiplied ones and no copy.
        QPixmap drawn =
            QPixmap::fromImage(PremadeIconImage(picturePath_, side), Qt::NoFormatConversion);
        if (drawn.isNull()) {
            auto scaled = scaled_.find(side);
            if (scaled == scaled_.end()) {
                scaled = scaled_.emplace(side, QPixmap::fromImage(Scaled(side))).first;
            }
            drawn = scaled->second;
        }
        drawn.setDevicePixelRatio(scale);
        return drawn;
    }

    QImage Scaled(int side) {
        if (picture_.isNull()) {
            picture_ = TBitmap::FromFile(picturePath_).Image();
        }
        return SquareIconImage(picture_, side);
    }

    QString picturePath_;
    QImage picture_;                // read when a size is asked for that was not made ahead
    std::map<int, QPixmap> scaled_; // the sizes not made ahead, once asked for
};

} // namespace

QImage SquareIconImage(const QImage& picture, int side) {
    const int canvasSide = std::max(picture.width(), picture.height());
    QImage canvas(canvasSide, canvasSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.drawImage(
            QPoint((canvasSide - picture.width()) / 2, (canvasSide - picture.height()) / 2),
            WithWhiteSeeThrough(picture));
    }
    return canvas.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QString PremadeIconPath(const QString& picturePath, int side) {
    return QStringLiteral("%1.icon/%2.argb32").arg(picturePath).arg(side);
}

QImage PremadeIconImage(const QString& picturePath, int side) {
    const QResource premade(PremadeIconPath(picturePath, side));
    const qint64 bytes = qint64{side} * side * 4;
    if (!premade.isValid() || premade.compressionAlgorithm() != QResource::NoCompression ||
        premade.size() != bytes) {
        return {};
    }
    // The pixels stay where they are, in the program's read-only data, when they lie on the
    // 32-bit boundaries QImage needs; a copy otherwise.
    if (reinterpret_cast<quintptr>(premade.data()) % alignof(quint32) == 0) {
        return QImage(premade.data(), side, side, QImage::Format_ARGB32);
    }
    QImage copied(side, side, QImage::Format_ARGB32);
    std::memcpy(copied.bits(), premade.data(), static_cast<std::size_t>(bytes));
    return copied;
}

QIcon PictureIcon(const QString& picturePath) {
    return QIcon(new PictureIconEngine(picturePath));
}
