// SPDX-License-Identifier: GPL-3.0-or-later
// Writes pictures as standard 24-bit uncompressed BMP files.
#include "bmp_picture.h"

#include <fstream>

namespace pictures {

// Holds a picture as one colour per pixel and turns it into the bytes of a BMP file, which a
// separate function writes to disk. Encoding works in memory only, so the bytes can be examined
// without a file. The pixel count is multiplied as std::size_t because the product of two ints
// could overflow.
Picture::Picture(int width, int height, Colour8 fill)
    : width_(width)
    , height_(height)
    , pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

namespace {

// Lowest byte first, whatever the machine's own order: 3780 is 0x0EC4 and becomes C4 0E 00 00 with
// four bytes.
void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value, int byteCount) {
    for (int i = 0; i < byteCount; ++i)
        bytes.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFFU));
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const Picture& picture) {
    constexpr std::uint32_t headersSize = 14 + 40;
    constexpr std::uint32_t pixelsPerMetre = 3780; // 96 dots per inch
    const auto width = static_cast<std::uint32_t>(picture.width());
    const auto height = static_cast<std::uint32_t>(picture.height());
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 +
    // 3) / 4 * 4 = 16.
    const std::uint32_t rowSize = (width * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = rowSize * height;

    std::vector<std::uint8_t> bytes;
    bytes.reserve(headersSize + imageSize);
    bytes.push_back('B');
    bytes.push_back('M');
    appendLittleEndian(bytes, headersSize + imageSize, 4);
    appendLittleEndian(bytes, 0, 4); // reserved
    // Offset of the first pixel, 54, directly after both headers as there is no colour table.
    appendLittleEndian(bytes, headersSize, 4);
    appendLittleEndian(bytes, 40, 4);
    appendLittleEndian(bytes, width, 4);
    appendLittleEndian(bytes, height, 4); // positive: rows stored bottom-up
    appendLittleEndian(bytes, 1, 2);      // planes
    appendLittleEndian(bytes, 24, 2);     // bits per pixel
    appendLittleEndian(bytes, 0, 4);      // BI_RGB
    appendLittleEndian(bytes, imageSize, 4);
    appendLittleEndian(bytes, pixelsPerMetre, 4);
    appendLittleEndian(bytes, pixelsPerMetre, 4);
    appendLittleEndian(bytes, 0, 4); // colours used
    appendLittleEndian(bytes, 0, 4); // important colours

    // The last row goes first, to match the positive height in the header.
    for (int y = picture.height() - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Colour8 colour = picture.at(x, y);
            bytes.push_back(colour.blue);
            bytes.push_back(colour.green);
            bytes.push_back(colour.red);
        }
        // Fills the row up to rowSize, one zero byte for a width of 5 and none for a width of 4.
        for (std::uint32_t pad = width * 3; pad < rowSize; ++pad)
            bytes.push_back(0);
    }
    return bytes;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // If the file can't be opened, the stream is in a failed state, the write does nothing and the
    // result is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace pictures
