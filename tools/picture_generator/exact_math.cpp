// SPDX-License-Identifier: GPL-3.0-or-later
// Sine, cosine and powers computed with a fixed sequence of IEEE operations.
#include "exact_math.h"

namespace pictures {

// Sine folds any angle into a quarter turn either side of zero and sums a Taylor series there;
// cosine is the same sine shifted by a quarter turn.
double sine(double angle) {
    const double turns = std::floor(angle / (2.0 * pi) + 0.5);
    double reduced = angle - turns * (2.0 * pi);
    if (reduced > 0.5 * pi)
        reduced = pi - reduced;
    else if (reduced < -0.5 * pi)
        reduced = -pi - reduced;
    const double square = reduced * reduced;
    double term = reduced;
    double sum = reduced;
    // Each pass derives the next odd power: k = 1 multiplies by -x²/6, k = 2 by -x²/20, ending at
    // x^19.
    for (int k = 1; k <= 9; ++k) {
        const double divisor = static_cast<double>((2 * k) * (2 * k + 1));
        term = term * (-square / divisor);
        sum = sum + term;
    }
    return sum;
}

double cosine(double angle) {
    return sine(angle + 0.5 * pi);
}

double integerPower(double base, int exponent) {
    double result = 1.0;
    for (int i = 0; i < exponent; ++i)
        result = result * base;
    return result;
}

} // namespace pictures
