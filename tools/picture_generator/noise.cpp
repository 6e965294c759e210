// SPDX-License-Identifier: GPL-3.0-or-later
// Lattice hash and value noise for the fabric textures.
#include "noise.h"

#include "exact_math.h"

#include <cmath>

namespace pictures {

// Builds repeatable random fields from one integer hash: fractalNoise sums layers of valueNoise,
// which blends the latticeValue of a cell's four corners. No state is kept, so results depend on
// the arguments alone.
std::uint32_t latticeHash(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    auto value = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ULL ^
                 static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4FULL ^
                 static_cast<std::uint64_t>(seed) * 0x165667B19E3779F9ULL;
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDULL;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ULL;
    value ^= value >> 33;
    return static_cast<std::uint32_t>(value);
}

double latticeValue(std::int64_t x, std::int64_t y, std::uint32_t seed) {
    // Dividing by 2^32 keeps even the largest hash, 4294967295, just below 1.
    return static_cast<double>(latticeHash(x, y, seed)) / 4294967296.0;
}

double valueNoise(Vec2 p, std::uint32_t seed) {
    // Floor, unlike a bare cast, rounds down below zero too: -0.3 gives cell -1 and fraction 0.7,
    // so the field stays continuous across the axes.
    const double floorX = std::floor(p.x);
    const double floorY = std::floor(p.y);
    const auto x = static_cast<std::int64_t>(floorX);
    const auto y = static_cast<std::int64_t>(floorY);
    const double u = smoothstep(0.0, 1.0, p.x - floorX);
    const double v = smoothstep(0.0, 1.0, p.y - floorY);
    const double top = mix(latticeValue(x, y, seed), latticeValue(x + 1, y, seed), u);
    const double bottom = mix(latticeValue(x, y + 1, seed), latticeValue(x + 1, y + 1, seed), u);
    return mix(top, bottom, v);
}

double fractalNoise(Vec2 p, std::uint32_t seed, int octaves) {
    double sum = 0.0;
    double weight = 0.5;
    double total = 0.0;
    Vec2 point = p;
    for (int octave = 0; octave < octaves; ++octave) {
        sum = sum + valueNoise(point, seed + static_cast<std::uint32_t>(octave) * 7919U) * weight;
        total = total + weight;
        weight = weight * 0.5;
        // The shift moves the origin, which scaling alone would leave on a lattice point in every
        // octave.
        point = Vec2{point.x * 2.03 + 17.0, point.y * 2.03 - 11.0};
    }
    // Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875, so dividing restores the full range; octaves
    // must be at least 1.
    return sum / total;
}

} // namespace pictures
