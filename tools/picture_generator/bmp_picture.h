// SPDX-License-Identifier: GPL-3.0-or-later
// A 24-bit picture in memory and its encoding as an uncompressed Windows bitmap file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pictures {

struct Colour8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr Colour8 white8{255, 255, 255};

class Picture {
public:
    Picture(int width, int height, Colour8 fill);

    int width() const { return width_; }
    int height() const { return height_; }
    Colour8 at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Colour8 colour) { pixels_[index(x, y)] = colour; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_;
    int height_;
    std::vector<Colour8> pixels_;
};

// BITMAPFILEHEADER + BITMAPINFOHEADER, BI_RGB, 24 bits, rows bottom-up padded to 4 bytes.
std::vector<std::uint8_t> encodeBmp(const Picture& picture);

// Writes the bytes to path; false when the file cannot be written.
bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace pictures
