// Square, see-through icons scaled from a picture on demand.
#include "picture_icon.h"

#include "bitmap.h"

#include <QIconEngine>
#include <QPainter>

#include <algorithm>
#include <map>
#include <utility>

namespace {

// Both drawing routes, paint and pixmap, end in scaledPixmap, which fills the cache from the
// untouched source picture, so no size is scaled from an already scaled one.
class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(QImage picture)
        : picture_(std::move(picture)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // The rect is in logical units: 32 × 32 at a ratio of 2.0 asks for 64 device pixels, which
        // marked with that ratio cover 32 again.
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QPixmap drawn = scaledPixmap(rect.size() * ratio, mode, state, ratio);
        painter->drawPixmap(rect, drawn);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels already; `scale` is the ratio the pixmap is shown at. Each
    // side is scaled once: the window system asks for the same sizes for every window.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/,
                         qreal scale) override {
        // 48 × 32 gives a side of 32; an empty size still gives 1.
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto cached = scaled_.find(side);
        if (cached == scaled_.end()) {
            cached =
                scaled_.emplace(side, QPixmap::fromImage(SquareIconImage(picture_, side))).first;
        }
        // The ratio is set on a copy, since the cached pixmap is shared by requests of the same
        // side at other ratios.
        QPixmap drawn = cached->second;
        drawn.setDevicePixelRatio(scale);
        return drawn;
    }

    // The clone starts with an empty cache and scales for itself.
    QIconEngine* clone() const override { return new PictureIconEngine(picture_); }
    QString key() const override { return QStringLiteral("PictureIconEngine"); }
    bool isNull() override { return picture_.isNull(); }

private:
    QImage picture_;
    std::map<int, QPixmap> scaled_;
};

} // namespace

QImage SquareIconImage(const QImage& picture, int side) {
    // A 40 × 20 picture gets a 40 × 40 canvas and is drawn at (0, 10).
    const int canvasSide = std::max(picture.width(), picture.height());
    QImage canvas(canvasSide, canvasSide, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.drawImage(
            QPoint((canvasSide - picture.width()) / 2, (canvasSide - picture.height()) / 2),
            WithWhiteSeeThrough(picture));
    }
    // The canvas is already square, so ignoring the aspect ratio distorts nothing.
    return canvas.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QIcon PictureIcon(const QImage& picture) {
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new PictureIconEngine(picture));
}
