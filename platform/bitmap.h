// Colours and the 24-bit picture type whose pixels the program reads.
#pragma once

#include <QImage>
#include <QString>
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

    static TBitmap FromFile(const QString& path);

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }

    // The colour of pixel (x, y), or clNone when the pixel lies outside the picture.
    TColor Pixel(int x, int y) const;
    // Sets pixel (x, y); a pixel outside the picture is left alone.
    void SetPixel(int x, int y, TColor color);

    const QImage& Image() const { return image_; }

    bool operator==(const TBitmap& other) const { return image_ == other.image_; }

private:
    QImage image_; // always QImage::Format_RGB32, or null
};
