// SPDX-License-Identifier: GPL-3.0-or-later
// Deterministic hash noise: the same seed gives the same texture on every machine.
#pragma once

#include "geometry.h"

#include <cstdint>

namespace pictures {

// A well-mixed 32-bit value for a lattice point and a seed.
std::uint32_t latticeHash(std::int64_t x, std::int64_t y, std::uint32_t seed);

// Uniform value in [0, 1) for a lattice point.
double latticeValue(std::int64_t x, std::int64_t y, std::uint32_t seed);

// Smoothly interpolated lattice values: a soft random field in [0, 1) with features about 1 unit.
double valueNoise(Vec2 p, std::uint32_t seed);

// Sum of octaves of value noise, each twice as fine and half as strong; stays in [0, 1).
double fractalNoise(Vec2 p, std::uint32_t seed, int octaves);

} // namespace pictures
