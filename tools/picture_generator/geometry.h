// SPDX-License-Identifier: GPL-3.0-or-later
// Plane geometry of the hare's outlines: points, smooth curves through control points, distances.
#pragma once

#include <span>
#include <vector>

namespace pictures {

struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

constexpr Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
constexpr Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
constexpr Vec2 operator*(Vec2 a, double s) {
    return {a.x * s, a.y * s};
}
constexpr double dot(Vec2 a, Vec2 b) {
    return a.x * b.x + a.y * b.y;
}
constexpr double cross(Vec2 a, Vec2 b) {
    return a.x * b.y - a.y * b.x;
}
constexpr Vec2 perpendicular(Vec2 a) {
    return {-a.y, a.x};
}
double length(Vec2 a);
Vec2 normalized(Vec2 a);

// What the nearest point of a curve says about a point p.
struct CurveHit {
    double distance; // to the curve; for a closed curve negative inside
    double arc;      // arc length along the curve at the nearest point
    double side;     // +1 or -1: which side of the curve p lies on
};

// A polyline, open or closed, with arc length along it.
class Curve {
public:
    Curve(std::span<const Vec2> points, bool closed);

    CurveHit nearest(Vec2 p) const;
    double signedDistance(Vec2 p) const { return nearest(p).distance; }
    double length() const { return length_; }

private:
    struct Segment {
        Vec2 start;
        Vec2 delta;
        double inverseLengthSquared;
        double arcStart;
    };
    std::vector<Segment> segments_;
    bool closed_;
    double length_ = 0.0;
};

// Points of a uniform Catmull-Rom spline through the control points.
std::vector<Vec2> splineThrough(std::span<const Vec2> controls, bool closed, int samplesPerSpan);

// Points of an ellipse turned by rotation (radians, clockwise on screen).
std::vector<Vec2> ellipsePoints(Vec2 centre, double radiusX, double radiusY, double rotation,
                                int count);

// Points of a spiral winding outwards from startRadius by spacing per turn.
std::vector<Vec2> spiralPoints(Vec2 centre, double startRadius, double spacing, double turns,
                               double startAngle, int pointsPerTurn);

// Half-width of a tube along its spine: knots of (position 0..1 along the spine, half-width),
// smoothly interpolated.
struct WidthKnot {
    double position;
    double halfWidth;
};
double halfWidthAt(std::span<const WidthKnot> knots, double position);

// Outline of a tube of varying width around a spine, closed with round ends.
std::vector<Vec2> tubeOutline(std::span<const Vec2> spine, std::span<const WidthKnot> widths);

} // namespace pictures
