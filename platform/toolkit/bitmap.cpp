// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding, pixel writes and the see-through form of the 24-bit picture type.
#include "bitmap.h"

#include <QFile>
#include <QResource>

#include <algorithm>
#include <optional>

namespace {
constexpr QRgb kOpaque = 0xFF000000;
constexpr TColor kRgbMask = 0xFFFFFF;
constexpr QRgb kOpaqueWhite = 0xFFFFFFFF;

// How a 24-bit colour is kept: opaque, or see-through where it is exact white.
constexpr QRgb Kept(QRgb opaque) {
    return opaque == kOpaqueWhite ? TBitmap::kSeeThrough : opaque;
}
} // namespace

TBitmap::TBitmap(const QImage& image)
    : image_(image.isNull() ? QImage()
                            : WithWhiteSeeThrough(image.convertToFormat(QImage::Format_RGB32))) {}

QImage TBitmap::Image() const {
    if (image_.isNull()) {
        return {};
    }
    QImage colours(image_.size(), QImage::Format_RGB32);
    for (int y = 0; y < image_.height(); ++y) {
        const auto* kept = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(colours.scanLine(y));
        std::transform(kept, kept + image_.width(), out,
                       [](QRgb pixel) { return pixel == kSeeThrough ? kOpaqueWhite : pixel; });
    }
    return colours;
}

namespace {

// Little-endian fields of the BMP headers; the caller has checked the offset.
std::uint32_t Read32(QByteArrayView bytes, qsizetype at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    }
    return value;
}

std::uint16_t Read16(QByteArrayView bytes, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

} // namespace

namespace {

// Where a 24-bit uncompressed BMP file keeps its pixels, and their layout.
struct BmpLayout {
    int width = 0;
    int height = 0;
    bool bottomUp = true;
    qint64 stride = 0;
    qint64 offset = 0;
};

std::optional<BmpLayout> LayoutOfBmp(QByteArrayView file) {
    constexpr qsizetype kHeadersSize = 54; // file header and BITMAPINFOHEADER
    if (file.size() < kHeadersSize || file[0] != 'B' || file[1] != 'M' || Read32(file, 14) < 40 ||
        Read16(file, 26) != 1 || Read16(file, 28) != 24 || Read32(file, 30) != 0 /* BI_RGB */) {
        return std::nullopt;
    }
    const auto width = static_cast<std::int32_t>(Read32(file, 18));
    const auto signedHeight = static_cast<std::int32_t>(Read32(file, 22));
    const bool bottomUp = signedHeight > 0;
    const qint64 height = bottomUp ? signedHeight : -static_cast<qint64>(signedHeight);
    constexpr qint64 kLargest = 1 << 15;
    if (width <= 0 || height <= 0 || width > kLargest || height > kLargest) {
        return std::nullopt;
    }
    const qint64 stride = (static_cast<qint64>(width) * 3 + 3) / 4 * 4;
    const qint64 offset = Read32(file, 10);
    if (offset < kHeadersSize || offset + stride * height > file.size()) {
        return std::nullopt;
    }
    return BmpLayout{width, static_cast<int>(height), bottomUp, stride, offset};
}

// A file's contents. An uncompressed resource is read where it lies in the program, with no
// copy; anything else is read into `storage`.
QByteArrayView ContentsOf(const QString& path, QByteArray& storage) {
    if (path.startsWith(QLatin1Char(':'))) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
            return {reinterpret_cast<const char*>(resource.data()), resource.size()};
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    storage = file.readAll();
    return storage;
}

} // namespace

TBitmap TBitmap::FromFile(const QString& path) {
    QByteArray storage;
    const QByteArrayView contents = ContentsOf(path, storage);
    if (contents.isEmpty()) {
        return {};
    }
    TBitmap picture = FromBmp(contents);
    return picture.Empty() ? TBitmap(QImage::fromData(contents)) : picture;
}

QSize TBitmap::SizeOfBmpFile(const QString& path) {
    QByteArray storage;
    const auto layout = LayoutOfBmp(ContentsOf(path, storage));
    return layout ? QSize(layout->width, layout->height) : QSize();
}

TBitmap TBitmap::FromBmp(QByteArrayView file) {
    const auto layout = LayoutOfBmp(file);
    if (!layout) {
        return {};
    }
    const auto [width, height, bottomUp, stride, offset] = *layout;
    // Decoded straight into the form it is painted in: no second copy for painting.
    TBitmap picture;
    picture.image_ = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    QImage& image = picture.image_;
    for (int y = 0; y < image.height(); ++y) {
        const qint64 row = offset + stride * (bottomUp ? height - 1 - y : y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto* bgr = reinterpret_cast<const std::uint8_t*>(file.data() + row + 3 * x);
            out[x] = Kept(qRgb(bgr[2], bgr[1], bgr[0]));
        }
    }
    return picture;
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height()) {
        return;
    }
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y)); // may detach: new pixels
    row[x] = Kept(kOpaque | (color & kRgbMask));
}

QImage WithWhiteSeeThrough(const QImage& picture) {
    QImage keyed = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = keyed.width(); // out of line in Qt: not once per row
    const int height = keyed.height();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        std::replace(row, row + width, kOpaqueWhite, TBitmap::kSeeThrough);
    }
    return keyed;
}
