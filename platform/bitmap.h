// Colours and the 24-bit picture type whose pixels the program reads.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>

// A 24-bit colour as 0xRRGGBB.
using TColor = std::uint32_t;

inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlue = 0x0000FF;
// What a pixel read outside the picture answers: no 24-bit colour has this value.
inline constexpr TColor clNone = 0xFFFFFFFF;

// A picture with 24 bits per pixel. Copies are independent values (Qt's implicit sharing
// detaches on write), so a picture handed to someone else can never change under them.
class TBitmap {
public:
    TBitmap() = default;
    explicit TBitmap(const QImage& image);
    // Copies share the pixels until one of them writes. No move operations: a moved-from
    // QImage is null while the cached view below would still point at its pixels.
    TBitmap(const TBitmap&) = default;
    TBitmap& operator=(const TBitmap&) = default;

    // Reads a picture file or resource. 24-bit uncompressed BMPs are decoded here: Qt's image
    // reader would first load every image-format plugin (and libjpeg) to ask about them.
    static TBitmap FromFile(const QString& path);
    // A 24-bit uncompressed BMP file's contents as a picture; empty for anything else.
    static TBitmap FromBmp(QByteArrayView file);

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return image_.isNull(); }

    // The colour of pixel (x, y), or clNone when the pixel lies outside the picture. Inline and
    // free of calls into Qt: part picking reads up to nine of these per mouse press.
    TColor Pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) {
            return clNone;
        }
        return pixels_[static_cast<std::ptrdiff_t>(y) * stride_ + x] & 0xFFFFFFU;
    }
    // Sets pixel (x, y); a pixel outside the picture is left alone.
    void SetPixel(int x, int y, TColor color);

    const QImage& Image() const { return image_; }

    bool operator==(const TBitmap& other) const { return image_ == other.image_; }

private:
    void CacheView();

    QImage image_; // always QImage::Format_RGB32, or null
    // A read-only view of image_'s pixels, kept in step with every change of image_.
    const std::uint32_t* pixels_ = nullptr;
    std::ptrdiff_t stride_ = 0; // in pixels
    int width_ = 0;
    int height_ = 0;
};
