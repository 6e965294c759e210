// SPDX-License-Identifier: GPL-3.0-or-later
// Finding points of the hare window from the pixels of its layers.
#include "hare_coverage.h"

#include <algorithm>

// Records, for each point of the window, which layers have a non-white pixel there, so that tests
// can ask what covers a point or find a point covered by an exact set of layers. The constructor
// walks the layers once and fills the names, rectangles and masks in the same order. The queries
// read only these, so a Coverage keeps describing the pictures as they were when it was built.
QList<const TPictureLayer*> HareLayers(const TfrmMainProgram& window) {
    // Direct children come in stacking order, which is the order they paint in.
    const QList<TPictureLayer*> layers =
        window.findChildren<TPictureLayer*>(Qt::FindDirectChildrenOnly);
    return {layers.begin(), layers.end()};
}

QStringList HareLayerNames(const TfrmMainProgram& window) {
    QStringList names;
    for (const TPictureLayer* layer : HareLayers(window)) {
        names << layer->objectName();
    }
    return names;
}

Coverage::Coverage(const TfrmMainProgram& window)
    : window_(window.rect())
    , masks_(static_cast<std::size_t>(window_.width()) * static_cast<std::size_t>(window_.height()),
             0U) {
    const QList<const TPictureLayer*> layers = HareLayers(window);
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const TPictureLayer& layer = *layers[i];
        const TBitmap& picture = layer.Bitmap();
        names_ << layer.objectName();
        rects_ << QRect(layer.pos(), QSize(picture.Width(), picture.Height()));
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                const QPoint at = layer.pos() + QPoint(x, y);
                // The window check keeps a layer that sticks out past an edge from writing outside
                // the vector or into a neighbouring row.
                if (picture.Pixel(x, y) != clWhite && window_.contains(at)) {
                    // Each layer takes one bit, so there must be no more layers than an unsigned
                    // has bits. In a window 300 wide, point (5, 2) has index 2 * 300 + 5 = 605.
                    masks_[static_cast<std::size_t>(at.y() * window_.width() + at.x())] |= 1U << i;
                }
            }
        }
    }
}

unsigned Coverage::MaskAt(QPoint at) const {
    if (!window_.contains(at)) {
        return 0U;
    }
    return masks_[static_cast<std::size_t>(at.y() * window_.width() + at.x())];
}

// An unknown name gives no mask rather than 0, because 0 is a valid answer: an empty list asks for
// points that no layer covers.
std::optional<unsigned> Coverage::MaskOf(const QStringList& layers) const {
    unsigned mask = 0U;
    for (const QString& name : layers) {
        const qsizetype index = names_.indexOf(name);
        if (index < 0) {
            qWarning("no hare layer is called %s", qPrintable(name));
            return std::nullopt;
        }
        mask |= 1U << index;
    }
    return mask;
}

QStringList Coverage::At(QPoint at) const {
    QStringList covering;
    const unsigned mask = MaskAt(at);
    for (qsizetype i = 0; i < names_.size(); ++i) {
        if ((mask & (1U << i)) != 0U) {
            covering << names_[i];
        }
    }
    return covering;
}

bool Coverage::InsideSomeLayer(QPoint at) const {
    return std::any_of(rects_.begin(), rects_.end(),
                       [at](const QRect& rect) { return rect.contains(at); });
}

std::optional<QPoint> Coverage::PointCoveredBy(const QStringList& layers, QRect within) const {
    const QRect area = within.isNull() ? window_ : within;
    return PointCoveredBy(layers, [area](QPoint at) { return area.contains(at); });
}

std::optional<QPoint> Coverage::PointCoveredBy(const QStringList& layers,
                                               const std::function<bool(QPoint)>& accept) const {
    const std::optional<unsigned> wanted = MaskOf(layers);
    if (!wanted) {
        return std::nullopt;
    }
    std::vector<QPoint> found;
    for (int y = 0; y < window_.height(); ++y) {
        for (int x = 0; x < window_.width(); ++x) {
            // The masks must be equal: if binary 011 is wanted, a point with 111 is passed over
            // because a third layer covers it too.
            if (MaskAt({x, y}) == *wanted && accept(QPoint(x, y))) {
                found.emplace_back(x, y);
            }
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    // Of four points this takes index 2, the third.
    return found[found.size() / 2];
}
