// Pixel reads and writes of the 24-bit picture type.
#include "bitmap.h"

namespace {
constexpr QRgb kOpaque = 0xFF000000;
constexpr TColor kRgbMask = 0xFFFFFF;
} // namespace

TBitmap::TBitmap(const QImage& image)
    : image_(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB32)) {
    CacheView();
}

void TBitmap::CacheView() {
    const QImage& shared = image_; // constBits() of a const image never detaches it
    pixels_ = reinterpret_cast<const std::uint32_t*>(shared.constBits());
    stride_ = shared.bytesPerLine() / static_cast<std::ptrdiff_t>(sizeof(std::uint32_t));
    width_ = shared.width();
    height_ = shared.height();
}

TBitmap TBitmap::FromFile(const QString& path) {
    return TBitmap(QImage(path));
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) {
        return;
    }
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y)); // may detach: new pixels
    row[x] = kOpaque | (color & kRgbMask);
    CacheView();
}
