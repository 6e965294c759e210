// SPDX-License-Identifier: GPL-3.0-or-later
// The building blocks of a sewn fabric surface: stuffing, seams, stitches, weave and folds.
#pragma once

#include "geometry.h"

#include <cstdint>

namespace pictures {

// Height of stuffed fabric at a signed distance from its edge: rises over `radius` pixels
// from the edge, then stays level.
double stuffing(double distance, double radius);

// Height of a round, firmly stuffed body: a quarter circle of `radius` rising from the edge.
double roundStuffing(double distance, double radius);

// Depth of a sewn seam running along offset 0, `width` pixels wide (a negative height).
double seamGroove(double offset, double depth, double width);

// Relief of a soft fold in the fabric lying along offset 0: a rounded ridge on one side and a
// trough on the other, `width` pixels to each side.
double foldCrease(double offset, double width, double depth);

// Coverage 0..1 of a dashed stitch thread along a seam: offset across the seam, arc along it.
double stitchCoverage(double offset, double arc, double period, double dashLength,
                      double halfThickness);

// Coverage 0..1 of a thread or a printed line whose half-width is halfWidth at `distance`.
double lineCoverage(double distance, double halfWidth);

// Coverage 0..1 of the inside of a shape with the given signed distance, softened over a
// fraction of a pixel.
double insideCoverage(double signedDistance);

// Multiplier around 1 for a fabric's colour: fine weave, twill fibres and mottling.
double weave(Vec2 p, std::uint32_t seed);

// Gentle folds and lumps of the stuffing, a height in pixels.
double folds(Vec2 p, std::uint32_t seed, double scale, double amplitude);

} // namespace pictures
