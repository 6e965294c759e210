// SPDX-License-Identifier: GPL-3.0-or-later
// Renders a part: relief to normals, soft light from the upper left, shadows of the parts above.
#include "shading.h"

#include "exact_math.h"
#include "noise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pictures {

namespace {

// Each pixel is sampled on a 3 x 3 grid; the relief is differentiated on that grid.
constexpr int subsamples = 3;
constexpr double subsampleStep = 1.0 / subsamples;

struct Vec3 {
    double x;
    double y;
    double z;
};

constexpr double dot3(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 normalized3(Vec3 v) {
    const double size = std::sqrt(dot3(v, v));
    return {v.x / size, v.y / size, v.z / size};
}

const Vec3 towardsLight = normalized3({-0.52, -0.62, 0.72});
const Vec3 halfway = normalized3({towardsLight.x, towardsLight.y, towardsLight.z + 1.0});

// Warm key light from the upper left and a cooler, dimmer fill from the room.
constexpr Rgb keyLight{1.0, 0.97, 0.9};
constexpr Rgb fillLight{0.14, 0.16, 0.19};

Rgb lightSurface(const Surface& surface, Vec3 normal, double cavity) {
    const double facing = dot3(normal, towardsLight);
    const double wrapped = clamp01((facing + 0.15) / 1.0);
    const double occlusion = 1.0 - 0.45 * cavity;
    const Rgb light = (fillLight * (0.6 + 0.4 * normal.z) + keyLight * wrapped) * occlusion;
    const double highlight = std::max(0.0, dot3(normal, halfway));
    const double shine = surface.gloss * integerPower(highlight, surface.shininess) * occlusion;
    return surface.albedo * light + Rgb{shine, shine, shine};
}

// How much light reaches p past the parts lying over it: a contact shadow around their edge
// and a cast shadow offset away from the light.
double shadowFromAbove(Vec2 p, std::span<const PartModel* const> partsAbove) {
    const Vec2 towardsOccluder{towardsLight.x * 4.5, towardsLight.y * 4.5};
    double light = 1.0;
    for (const PartModel* above : partsAbove) {
        const double contact = smoothstep(-1.0, 5.0, above->silhouette(p));
        const double cast = smoothstep(-2.0, 5.0, above->silhouette(p + towardsOccluder));
        light = light * mix(0.72, 1.0, contact) * mix(0.7, 1.0, cast);
    }
    return light;
}

std::uint8_t toByte(double linear, double dither) {
    // Exactly white is reserved for the see-through background, so a part stops at 254.
    const double screen = std::sqrt(clamp01(linear)) * 255.0 + dither;
    return static_cast<std::uint8_t>(std::clamp(screen + 0.5, 0.0, 254.0));
}

// Light falls off across the toy away from the lamp at its upper left.
double lampFalloff(Vec2 p) {
    return 1.07 - 0.16 * clamp01((p.x - 100.0) / 500.0 + (p.y - 20.0) / 700.0);
}

} // namespace

bool paintsPixel(const PartModel& part, Vec2 p) {
    const double fuzz = (valueNoise(p * 0.3, 9001U) - 0.5) * 0.6;
    return part.silhouette(p) + fuzz < 0.0;
}

Picture renderPart(const PartModel& part, const hare::PictureRect& layer,
                   std::span<const PartModel* const> partsAbove) {
    // Subsample surfaces with a margin around the picture for the derivatives.
    constexpr int margin = 2;
    const int gridWidth = layer.width * subsamples + 2 * margin;
    const int gridHeight = layer.height * subsamples + 2 * margin;
    const auto gridPoint = [&](int gx, int gy) {
        return Vec2{layer.left + (gx - margin + 0.5) * subsampleStep,
                    layer.top + (gy - margin + 0.5) * subsampleStep};
    };
    std::vector<Surface> grid(static_cast<std::size_t>(gridWidth) *
                              static_cast<std::size_t>(gridHeight));
    const auto cell = [&](int gx, int gy) -> Surface& {
        return grid[static_cast<std::size_t>(gy) * static_cast<std::size_t>(gridWidth) +
                    static_cast<std::size_t>(gx)];
    };
    for (int gy = 0; gy < gridHeight; ++gy)
        for (int gx = 0; gx < gridWidth; ++gx)
            cell(gx, gy) = part.surface(gridPoint(gx, gy));

    Picture picture(layer.width, layer.height, white8);
    for (int y = 0; y < layer.height; ++y) {
        for (int x = 0; x < layer.width; ++x) {
            const Vec2 centre{layer.left + x + 0.5, layer.top + y + 0.5};
            if (!paintsPixel(part, centre))
                continue;
            const double distance = std::min(part.silhouette(centre), 0.0);
            Rgb sum;
            for (int sy = 0; sy < subsamples; ++sy) {
                for (int sx = 0; sx < subsamples; ++sx) {
                    const int gx = x * subsamples + sx + margin;
                    const int gy = y * subsamples + sy + margin;
                    const double slopeX =
                        (cell(gx + 1, gy).height - cell(gx - 1, gy).height) / (2 * subsampleStep);
                    const double slopeY =
                        (cell(gx, gy + 1).height - cell(gx, gy - 1).height) / (2 * subsampleStep);
                    // Valleys of the relief (seams, folds, creases) see less of the room.
                    const double curvature = cell(gx + 2, gy).height + cell(gx - 2, gy).height +
                                             cell(gx, gy + 2).height + cell(gx, gy - 2).height -
                                             4.0 * cell(gx, gy).height;
                    const Vec3 normal = normalized3({-slopeX, -slopeY, 1.0});
                    sum = sum + lightSurface(cell(gx, gy), normal, clamp01(curvature * 0.5));
                }
            }
            // The outermost pixels turn away from the camera into a seam: darker, never lighter,
            // so nothing pale shows where the part lies over another one.
            const double edge = mix(0.7, 1.0, smoothstep(0.0, 1.6, -distance));
            // Single fibres catch more or less light than their neighbours.
            const double fibre =
                1.0 + 0.06 * (latticeValue(layer.left + x, layer.top + y, 777U) - 0.5);
            const double light =
                edge * fibre * lampFalloff(centre) * shadowFromAbove(centre, partsAbove);
            const Rgb colour = sum * (light / (subsamples * subsamples));
            const auto grain = [&](std::uint32_t channel) {
                return (latticeValue(x, y, 4242U + channel) - 0.5) * 2.0;
            };
            picture.set(x, y,
                        {toByte(colour.red, grain(0)), toByte(colour.green, grain(1)),
                         toByte(colour.blue, grain(2))});
        }
    }
    return picture;
}

} // namespace pictures
