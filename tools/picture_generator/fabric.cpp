// SPDX-License-Identifier: GPL-3.0-or-later
// Fabric surface building blocks shared by all parts of the hare.
#include "fabric.h"

#include "exact_math.h"
#include "noise.h"

#include <cmath>

namespace pictures {

// Turns signed distances and seam offsets into heights, coverages and colour multipliers.
// Distances are negative inside a shape, so both stuffing profiles are 0 at and beyond the edge.
// The coverage functions share one ramp, half a pixel wide: 1 at -0.25, 0.5 on the edge, 0 at
// +0.25.
double stuffing(double distance, double radius) {
    const double t = clamp01(-distance / radius);
    const double falling = 1.0 - t;
    return radius * (1.0 - falling * falling * falling);
}

double roundStuffing(double distance, double radius) {
    const double t = clamp01(-distance / radius);
    return radius * std::sqrt(t * (2.0 - t));
}

double seamGroove(double offset, double depth, double width) {
    const double t = clamp01(1.0 - (offset * offset) / (width * width));
    return -depth * t * t;
}

double foldCrease(double offset, double width, double depth) {
    const double s = offset / width;
    if (s <= -1.0 || s >= 1.0)
        return 0.0;
    // The curve peaks at s = 0.447, where s * fall² is 0.286, so the ridge reaches about 0.74 of
    // depth; it meets flat fabric without a step at either end.
    const double fall = 1.0 - s * s;
    return depth * 2.6 * s * fall * fall;
}

double stitchCoverage(double offset, double arc, double period, double dashLength,
                      double halfThickness) {
    // Each period holds one dash in its middle: with period 4, arc 5 falls in the period from 4 to
    // 8, centred on 6.
    const double centre = (std::floor(arc / period) + 0.5) * period;
    const double beyondDash = std::abs(arc - centre) - dashLength * 0.5;
    const double along = beyondDash > 0.0 ? beyondDash : 0.0;
    const double distance = std::sqrt(along * along + offset * offset) - halfThickness;
    return clamp01(0.5 - distance / 0.5);
}

double lineCoverage(double distance, double halfWidth) {
    return clamp01(0.5 - (std::abs(distance) - halfWidth) / 0.5);
}

double insideCoverage(double signedDistance) {
    return clamp01(0.5 - signedDistance / 0.5);
}

double weave(Vec2 p, std::uint32_t seed) {
    const double fine = valueNoise(p * 1.3, seed);
    const double fibres = valueNoise({(p.x + p.y) * 0.3, (p.y - p.x) * 1.6}, seed + 1U);
    // Each wave averages 0.5, so the product averages 0.25, which is subtracted below to keep the
    // multiplier centred on 1.
    const double threads = triangleWave(p.x * 0.5) * triangleWave(p.y * 0.5);
    const double mottle = fractalNoise(p * 0.11, seed + 2U, 3);
    return 1.0 + 0.08 * (fine - 0.5) + 0.07 * (fibres - 0.5) + 0.04 * (threads - 0.25) +
           0.10 * (mottle - 0.5);
}

double folds(Vec2 p, std::uint32_t seed, double scale, double amplitude) {
    return amplitude * (fractalNoise(p * (1.0 / scale), seed, 3) - 0.5) * 2.0;
}

} // namespace pictures
