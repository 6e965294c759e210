// SPDX-License-Identifier: GPL-3.0-or-later
// Light on the toy's surface: what a part tells the renderer, and the renderer of one picture.
#pragma once

#include "bmp_picture.h"
#include "geometry.h"
#include "hare_layout.h"

#include <span>

namespace pictures {

// A colour in linear light, each channel 0..1.
struct Rgb {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

constexpr Rgb operator+(Rgb a, Rgb b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue};
}
constexpr Rgb operator*(Rgb a, double s) {
    return {a.red * s, a.green * s, a.blue * s};
}
constexpr Rgb operator*(Rgb a, Rgb b) {
    return {a.red * b.red, a.green * b.green, a.blue * b.blue};
}
constexpr Rgb mix(Rgb from, Rgb to, double amount) {
    return from + (to + from * -1.0) * amount;
}

// A dyed fabric colour given as 8-bit screen values; squaring approximates the screen's gamma.
constexpr Rgb dye(int red, int green, int blue) {
    const auto linear = [](int value) {
        const double unit = value / 255.0;
        return unit * unit;
    };
    return {linear(red), linear(green), linear(blue)};
}

// The surface of a part at one point.
struct Surface {
    double height = 0.0; // relief towards the viewer, in pixels
    Rgb albedo;
    double gloss = 0.03; // strength of the highlight
    int shininess = 6;   // how tight the highlight is
};

// One part of the toy, described in window coordinates.
class PartModel {
public:
    virtual ~PartModel() = default;
    // Signed distance to the part's silhouette, negative inside.
    virtual double silhouette(Vec2 p) const = 0;
    virtual Surface surface(Vec2 p) const = 0;
};

// Whether the pixel centred at p is painted: inside the silhouette made slightly irregular by
// the fabric's fuzz, as a photographed edge never is a perfect curve.
bool paintsPixel(const PartModel& part, Vec2 p);

// Renders a part into the picture of its layer. Parts painted above it cast soft shadows on it.
Picture renderPart(const PartModel& part, const hare::PictureRect& layer,
                   std::span<const PartModel* const> partsAbove);

} // namespace pictures
