// SPDX-License-Identifier: GPL-3.0-or-later
// Colours and the 24-bit picture type whose pixels the program reads.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

// A 24-bit colour as 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clWhite = 0xFFFFFF;
// What a pixel read outside the picture answers: no 24-bit colour has this value.
inline constexpr TColor clNone = 0xFFFFFFFF;

// A picture with 24 bits per pixel. Copies are independent values (Qt's implicit sharing
// detaches on write), so a picture handed to someone else can never change under them.
// It is kept as it is painted, exact white fully transparent, so that painting needs no copy
// of its own; every other colour is opaque, and reading a pixel gives white back.
class TBitmap {
public:
    TBitmap() = default;
    explicit TBitmap(const QImage& image);

    // Reads a picture file or resource. 24-bit uncompressed BMPs are decoded here: Qt's image
    // reader would first load every image-format plugin (and libjpeg) to ask about them.
    static TBitmap FromFile(const QString& path);
    // A 24-bit uncompressed BMP file's contents as a picture; empty for anything else.
    static TBitmap FromBmp(QByteArrayView file);
    // The size of the picture in a 24-bit uncompressed BMP file or resource, read from its
    // headers alone; invalid for anything else.
    static QSize SizeOfBmpFile(const QString& path);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }

    // The colour of pixel (x, y), or clNone when the pixel lies outside the picture. Reads the
    // row straight from the image: part picking reads up to nine of these per mouse press.
    TColor Pixel(int x, int y) const {
        if (!image_.valid(x, y)) {
            return clNone;
        }
        const QRgb pixel = reinterpret_cast<const QRgb*>(image_.constScanLine(y))[x];
        return pixel == kSeeThrough ? clWhite : pixel & 0xFFFFFFU;
    }
    // Sets pixel (x, y); a pixel outside the picture is left alone.
    void SetPixel(int x, int y, TColor color);

    // The picture as 24-bit colours, white included (QImage::Format_RGB32): a new image.
    QImage Image() const;
    // The picture as it is painted: exact white fully transparent, every other pixel opaque;
    // premultiplied, so that a smooth scale blends the edges with nothing rather than with
    // white: no light halo.
    const QImage& SeeThroughImage() const { return image_; }

    bool operator==(const TBitmap& other) const { return image_ == other.image_; }

    // What an exact-white pixel is kept as.
    static constexpr QRgb kSeeThrough = 0;

private:
    QImage image_; // always QImage::Format_ARGB32_Premultiplied, white as kSeeThrough, or null
};

// The picture as it is painted: exact white becomes fully transparent and every other pixel
// stays opaque, premultiplied (TBitmap::SeeThroughImage of the picture).
QImage WithWhiteSeeThrough(const QImage& picture);
