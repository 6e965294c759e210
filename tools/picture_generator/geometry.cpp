// SPDX-License-Identifier: GPL-3.0-or-later
// Curves and distances for the hare's outlines.
#include "geometry.h"

#include "exact_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pictures {

// Builds outlines as point lists and measures points against them. The spline, ellipse, spiral and
// tube functions produce the points; Curve turns them into segments with a running arc length, and
// nearest() scans every segment for distance, arc and side. A Curve keeps its own segments, so the
// point list may go away after construction. Tube outlines get their width from halfWidthAt(),
// with the position measured by arc length along the spine.
double length(Vec2 a) {
    return std::sqrt(dot(a, a));
}

Vec2 normalized(Vec2 a) {
    const double size = length(a);
    return size > 0.0 ? a * (1.0 / size) : Vec2{};
}

Curve::Curve(std::span<const Vec2> points, bool closed)
    : closed_(closed) {
    // A closed curve has one more segment, from the last point back to the first. An open curve
    // needs at least one point, because size() - 1 wraps round on an empty span.
    const std::size_t count = closed ? points.size() : points.size() - 1;
    segments_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 start = points[i];
        const Vec2 delta = points[(i + 1) % points.size()] - start;
        const double squared = dot(delta, delta);
        // Repeated points give a zero-length segment; the 0 stored here makes nearest() treat it
        // as a single point instead of dividing by zero.
        segments_.push_back({start, delta, squared > 0.0 ? 1.0 / squared : 0.0, length_});
        length_ = length_ + std::sqrt(squared);
    }
}

CurveHit Curve::nearest(Vec2 p) const {
    double bestSquared = std::numeric_limits<double>::max();
    double bestArc = 0.0;
    double bestSide = 1.0;
    bool inside = false;
    for (const Segment& segment : segments_) {
        const Vec2 offset = p - segment.start;
        const double along = clamp01(dot(offset, segment.delta) * segment.inverseLengthSquared);
        const Vec2 gap = offset - segment.delta * along;
        const double squared = dot(gap, gap);
        const double turn = cross(segment.delta, offset);
        if (squared < bestSquared) {
            bestSquared = squared;
            bestArc = segment.arcStart + along * std::sqrt(dot(segment.delta, segment.delta));
            bestSide = turn >= 0.0 ? 1.0 : -1.0;
        }
        // Even-odd test with a ray towards larger x: each edge it crosses flips inside. Taking the
        // start's y as included and the end's as excluded, or the reverse for edges running the
        // other way, counts a shared corner once. Open curves skip this, so their distance is
        // never negative.
        if (closed_) {
            const bool aboveStart = p.y >= segment.start.y;
            const bool belowEnd = p.y < segment.start.y + segment.delta.y;
            const bool leftTurn = turn > 0.0;
            if ((aboveStart && belowEnd && leftTurn) || (!aboveStart && !belowEnd && !leftTurn))
                inside = !inside;
        }
    }
    const double distance = std::sqrt(bestSquared);
    return {inside ? -distance : distance, bestArc, bestSide};
}

std::vector<Vec2> splineThrough(std::span<const Vec2> controls, bool closed, int samplesPerSpan) {
    const auto count = static_cast<long>(controls.size());
    // Spans at the ends ask for controls beyond the list. Closed curves wrap, and since % keeps
    // the sign, -1 of 6 becomes 5; open curves repeat their end point.
    const auto control = [&](long index) {
        if (closed)
            return controls[static_cast<std::size_t>((index % count + count) % count)];
        return controls[static_cast<std::size_t>(std::clamp(index, 0L, count - 1))];
    };
    std::vector<Vec2> points;
    const long spans = closed ? count : count - 1;
    for (long span = 0; span < spans; ++span) {
        const Vec2 p0 = control(span - 1);
        const Vec2 p1 = control(span);
        const Vec2 p2 = control(span + 1);
        const Vec2 p3 = control(span + 2);
        // t stops short of 1 because the next span starts at that point. An open curve therefore
        // needs its last control added afterwards: 3 controls at 12 samples give 25 points.
        for (int step = 0; step < samplesPerSpan; ++step) {
            const double t = static_cast<double>(step) / samplesPerSpan;
            const double t2 = t * t;
            const double t3 = t2 * t;
            const Vec2 point =
                (p1 * 2.0 + (p2 - p0) * t + (p0 * 2.0 - p1 * 5.0 + p2 * 4.0 - p3) * t2 +
                 (p1 * 3.0 - p0 - p2 * 3.0 + p3) * t3) *
                0.5;
            points.push_back(point);
        }
    }
    if (!closed)
        points.push_back(controls.back());
    return points;
}

std::vector<Vec2> ellipsePoints(Vec2 centre, double radiusX, double radiusY, double rotation,
                                int count) {
    const Vec2 axisX{cosine(rotation), sine(rotation)};
    const Vec2 axisY = perpendicular(axisX);
    std::vector<Vec2> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * pi * i / count;
        points.push_back(centre + axisX * (radiusX * cosine(angle)) +
                         axisY * (radiusY * sine(angle)));
    }
    return points;
}

std::vector<Vec2> spiralPoints(Vec2 centre, double startRadius, double spacing, double turns,
                               double startAngle, int pointsPerTurn) {
    std::vector<Vec2> points;
    const int count = static_cast<int>(turns * pointsPerTurn);
    for (int i = 0; i <= count; ++i) {
        const double turn = static_cast<double>(i) / pointsPerTurn;
        const double radius = startRadius + spacing * turn;
        const double angle = startAngle + 2.0 * pi * turn;
        points.push_back(centre + Vec2{cosine(angle), sine(angle)} * radius);
    }
    return points;
}

// Knots must be in ascending order of position and not empty. Outside their range the nearest
// end's width holds, so a single knot gives a constant width.
double halfWidthAt(std::span<const WidthKnot> knots, double position) {
    if (position <= knots.front().position)
        return knots.front().halfWidth;
    for (std::size_t i = 1; i < knots.size(); ++i) {
        if (position <= knots[i].position) {
            const double blend = smoothstep(knots[i - 1].position, knots[i].position, position);
            return mix(knots[i - 1].halfWidth, knots[i].halfWidth, blend);
        }
    }
    return knots.back().halfWidth;
}

std::vector<Vec2> tubeOutline(std::span<const Vec2> spine, std::span<const WidthKnot> widths) {
    const std::size_t count = spine.size();
    std::vector<double> arcs(count, 0.0);
    for (std::size_t i = 1; i < count; ++i)
        arcs[i] = arcs[i - 1] + length(spine[i] - spine[i - 1]);
    std::vector<Vec2> tangents(count);
    std::vector<double> halfWidths(count);
    // Tangents use both neighbours, or the one available at an end. The spine must have a length
    // above zero, as the arcs are divided by the total.
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 before = spine[i == 0 ? 0 : i - 1];
        const Vec2 after = spine[i + 1 == count ? i : i + 1];
        tangents[i] = normalized(after - before);
        halfWidths[i] = halfWidthAt(widths, arcs[i] / arcs.back());
    }
    constexpr int capSteps = 24;
    std::vector<Vec2> outline;
    for (std::size_t i = 0; i < count; ++i)
        outline.push_back(spine[i] + perpendicular(tangents[i]) * halfWidths[i]);
    // Half circle round an end, from one side of the tube to the other. Steps 0 and capSteps are
    // left out because the sides already hold those points; direction -1 bulges backwards at the
    // start.
    const auto cap = [&](std::size_t i, double direction) {
        for (int step = 1; step < capSteps; ++step) {
            const double angle = pi * step / capSteps;
            const Vec2 normal = perpendicular(tangents[i]) * (direction * cosine(angle));
            const Vec2 forward = tangents[i] * (direction * sine(angle));
            outline.push_back(spine[i] + (normal + forward) * halfWidths[i]);
        }
    };
    cap(count - 1, 1.0);
    // The second side runs back towards the start, so sides and caps join into one loop.
    for (std::size_t i = count; i-- > 0;)
        outline.push_back(spine[i] - perpendicular(tangents[i]) * halfWidths[i]);
    cap(0, -1.0);
    return outline;
}

} // namespace pictures
