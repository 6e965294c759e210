// SPDX-License-Identifier: GPL-3.0-or-later
// Numeric helpers built only from + - * / floor and sqrt: the same bits on every machine.
#pragma once

#include <cmath>

namespace pictures {

inline constexpr double pi = 3.14159265358979323846;

constexpr double clamp01(double value) {
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

constexpr double mix(double from, double to, double amount) {
    return from + (to - from) * amount;
}

constexpr double smoothstep(double edge0, double edge1, double value) {
    const double t = clamp01((value - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

inline double fract(double value) {
    return value - std::floor(value);
}

// Triangle wave with period 1: 0 at whole numbers, 1 halfway between.
inline double triangleWave(double value) {
    return 1.0 - std::abs(2.0 * fract(value) - 1.0);
}

// Sine from a reduced argument and its Taylor series (error below 1e-12), unlike libm's
// implementation this gives identical results everywhere.
double sine(double angle);
double cosine(double angle);

// base raised to a small whole power by repeated multiplication.
double integerPower(double base, int exponent);

} // namespace pictures
