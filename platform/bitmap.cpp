// Pixel reads and writes of the 24-bit picture type.
#include "bitmap.h"

namespace {
constexpr QRgb kOpaque = 0xFF000000;
constexpr TColor kRgbMask = 0xFFFFFF;
} // namespace

TBitmap::TBitmap(const QImage& image)
    : image_(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32)) {}

TBitmap TBitmap::FromFile(const QString& path) {
    return TBitmap(QImage(path));
}

TColor TBitmap::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) {
        return clNone;
    }
    const auto* row = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
    return row[x] & kRgbMask;
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) {
        return;
    }
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    row[x] = kOpaque | (color & kRgbMask);
}
