// SPDX-License-Identifier: GPL-3.0-or-later
// Composing a window's pictures from its layers, and comparing device pixels with them.
#include "composed_pictures.h"

#include "picture_layer.h"

#include <QPainter>
#include <algorithm>

// Builds the picture a window is expected to show and checks a seen image against it. Composing
// paints the layers' bitmaps in memory, the result can be enlarged for a higher device pixel
// ratio, and the comparison then reports the first mismatch as text. The rectangles gathered while
// composing are in logical pixels, so they need the same scaling as the picture before they are
// passed on as exclusions.
ComposedPictures ComposePictures(const QWidget& window) {
    ComposedPictures composed{QImage(window.size(), QImage::Format_RGB32), {}};
    composed.picture.fill(window.palette().color(QPalette::Window));
    // Direct children come in stacking order, which is the order they paint in.
    for (const QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const auto* layer = qobject_cast<const TPictureLayer*>(child);
        if (layer == nullptr) {
            // isHidden() is true only for a child that is itself hidden, so a window not yet shown
            // still lists its other children.
            if (!child->isHidden()) {
                composed.notPictures << child->geometry();
            }
            continue;
        }
        const TBitmap& bitmap = layer->Bitmap();
        for (int y = 0; y < bitmap.Height(); ++y) {
            for (int x = 0; x < bitmap.Width(); ++x) {
                const QPoint at = layer->pos() + QPoint(x, y);
                const TColor color = bitmap.Pixel(x, y);
                // White lets the layers below show through. A layer may reach past the window: at
                // x = -3 its first three columns are dropped.
                if (color != clWhite && composed.picture.valid(at)) {
                    composed.picture.setPixel(at, 0xFF000000U | color);
                }
            }
        }
    }
    return composed;
}

QImage Doubled(const QImage& image, int factor) {
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QImage doubled(source.size() * factor, QImage::Format_RGB32);
    for (int y = 0; y < doubled.height(); ++y) {
        // Integer division repeats rows and columns: with factor 2, target rows 4 and 5 both read
        // source row 2.
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y / factor));
        auto* to = reinterpret_cast<QRgb*>(doubled.scanLine(y));
        for (int x = 0; x < doubled.width(); ++x) {
            to[x] = from[x / factor];
        }
    }
    return doubled;
}

QString FirstDifference(const QImage& seen, const QImage& expected, const QList<QRect>& excluded) {
    // Equal sizes let the loops below read both images at the same coordinates.
    if (seen.size() != expected.size()) {
        return QStringLiteral("%1x%2 pixels, expected %3x%4")
            .arg(seen.width())
            .arg(seen.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    const QImage a = seen.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QPoint at(x, y);
            if (a.pixel(at) == b.pixel(at) ||
                std::any_of(excluded.begin(), excluded.end(),
                            [at](const QRect& r) { return r.contains(at); })) {
                continue;
            }
            // Masking off the alpha byte leaves six hex digits, so pure red reads ff0000.
            return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                .arg(x)
                .arg(y)
                .arg(a.pixel(at) & 0xFFFFFFU, 6, 16, QLatin1Char('0'))
                .arg(b.pixel(at) & 0xFFFFFFU, 6, 16, QLatin1Char('0'));
        }
    }
    return {};
}
