// Application icons made from a 24-bit picture whose exact white is see-through.
#pragma once

#include <QIcon>
#include <QImage>

// The picture with exact white made transparent, centred on a transparent square as wide as
// its longer side and scaled smoothly to `side` × `side` pixels.
QImage SquareIconImage(const QImage& picture, int side);

// An icon that draws SquareIconImage of the picture at whatever size it is asked for. Nothing
// is scaled until a size is asked for, so making the icon costs nothing at start-up.
QIcon PictureIcon(const QImage& picture);
