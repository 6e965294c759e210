// SPDX-License-Identifier: GPL-3.0-or-later
// Test toolkit: a window's pictures composed as its layers stack them, and that picture as a
// screen of whole device pixel ratio shows it.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QWidget>

// What `window` should show where its picture layers are, at 1×: its background colour, with
// each direct child picture layer's non-white pixels over it, bottom layer first, read from the
// pictures the layers hold. `notPictures` are the window rectangles of its other direct
// children, whose look this does not know.
struct ComposedPictures {
    QImage picture; // QImage::Format_RGB32, the window's logical size
    QList<QRect> notPictures;
};
ComposedPictures ComposePictures(const QWidget& window);

// Each pixel of `image` as a `factor` × `factor` block of its colour.
QImage Doubled(const QImage& image, int factor = 2);

// The first pixel of `seen` that differs from `expected` outside the `excluded` rectangles
// (in `seen`'s pixels), described for a failure message; empty when they agree, sizes included.
QString FirstDifference(const QImage& seen, const QImage& expected,
                        const QList<QRect>& excluded = {});
