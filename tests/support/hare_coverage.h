// SPDX-License-Identifier: GPL-3.0-or-later
// Test toolkit: the hare's layers as the window stacks them, and points of the window found
// from the pixels of the pictures the layers show.
#pragma once

#include "Unit1.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The hare window's picture layers in painting order, bottom first, as the window stacks them.
QList<const TPictureLayer*> HareLayers(const TfrmMainProgram& window);
QStringList HareLayerNames(const TfrmMainProgram& window);

// Which hare layers have a non-white pixel at each point of the window, read from the pictures
// the layers show when it is made.
class Coverage {
public:
    explicit Coverage(const TfrmMainProgram& window);

    // The names of the layers with a non-white pixel at window point `at`, in painting order.
    QStringList At(QPoint at) const;
    // Whether `at` lies inside the rectangle of some hare layer, white pixel or not.
    bool InsideSomeLayer(QPoint at) const;

    // The middle one, in reading order, of the window points that exactly the named layers
    // cover and that lie inside `within` (the whole window when it is null); none if there is
    // no such point.
    std::optional<QPoint> PointCoveredBy(const QStringList& layers, QRect within = {}) const;
    // The same for the points that exactly the named layers cover and `accept` takes.
    std::optional<QPoint> PointCoveredBy(const QStringList& layers,
                                         const std::function<bool(QPoint)>& accept) const;

private:
    unsigned MaskAt(QPoint at) const;
    std::optional<unsigned> MaskOf(const QStringList& layers) const;

    QRect window_;
    QStringList names_;           // painting order; bit i of a mask stands for names_[i]
    QList<QRect> rects_;          // the layers' rectangles, in the same order
    std::vector<unsigned> masks_; // one per window point, row by row
};
