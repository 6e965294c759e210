// SPDX-License-Identifier: GPL-3.0-or-later
// Application icons made from a 24-bit picture whose exact white is see-through.
#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The picture with exact white made transparent, centred on a transparent square as wide as
// its longer side and scaled smoothly to `side` × `side` pixels.
QImage SquareIconImage(const QImage& picture, int side);

// Where the icon of a picture finds its size `side` made ahead, at build time: the pixels of
// SquareIconImage (ARGB32, not premultiplied) in the machine's byte order, side × side, no
// header.
QString PremadeIconPath(const QString& picturePath, int side);

// The premade size `side` of the picture's icon, or a null image when none was made.
QImage PremadeIconImage(const QString& picturePath, int side);

// An icon that shows SquareIconImage of the picture file or resource at whatever size it is
// asked for: a premade size as it is, any other scaled from the picture, which is read only
// then. Nothing is read or scaled until a size is asked for.
QIcon PictureIcon(const QString& picturePath);
