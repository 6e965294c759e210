// SPDX-License-Identifier: GPL-3.0-or-later
// Shapes, fabrics and details of each part of the hare.
#include "hare_model.h"

#include "exact_math.h"
#include "fabric.h"
#include "noise.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// Describes each part of a sewn hare by two functions of a point: silhouette() gives a signed
// distance, and surface() gives height, colour, gloss and shininess. Constructors turn control
// points in picture coordinates into curves, which stay unchanged afterwards. surface() typically
// finds the nearest edge, builds a height from stuffing, folds and seams, then blends prints and
// stitches over the woven colour by coverage. Hare owns the parts in layer order, and partsAbove()
// lists those that come later.
constexpr Rgb peach = dye(246, 198, 160);
constexpr Rgb blackFelt = dye(24, 20, 22);
// Limb cycles through these in order with a literal modulus of 4, so a change in the number of
// colours must be made there too.
constexpr std::array<Rgb, 4> stripeColours{dye(242, 128, 168), dye(176, 146, 218),
                                           dye(250, 214, 62), dye(246, 146, 46)};

// Closed in both steps: the spline wraps through the first control, and the curve then reports
// negative distances inside.
Curve closedSpline(std::span<const Vec2> controls) {
    return Curve(splineThrough(controls, true, 10), true);
}

// The spine is sampled open and its outline closed. Ear, Collar and Limb sample their own spine
// with the same 12 steps, so arcs along that spine match the tube built here.
Curve tube(std::span<const Vec2> spineControls, std::span<const WidthKnot> widths) {
    return Curve(tubeOutline(splineThrough(spineControls, false, 12), widths), true);
}

Curve ellipse(Vec2 centre, double radiusX, double radiusY, double rotation = 0.0) {
    return Curve(ellipsePoints(centre, radiusX, radiusY, rotation, 96), true);
}

// Signed distance to an axis-aligned box with rounded corners.
double roundedBox(Vec2 p, Vec2 centre, Vec2 halfSize, double cornerRadius) {
    // The box is shrunk by the corner radius, measured, then grown again. For a tooth of half-size
    // 3.1 by 4.6 with radius 1.6, the centre gives qx = -1.5 and qy = -3, hence -1.5 - 1.6 = -3.1,
    // the distance to the nearer side.
    const double qx = std::abs(p.x - centre.x) - halfSize.x + cornerRadius;
    const double qy = std::abs(p.y - centre.y) - halfSize.y + cornerRadius;
    const double outside = length({std::max(qx, 0.0), std::max(qy, 0.0)});
    return outside + std::min(std::max(qx, qy), 0.0) - cornerRadius;
}

// A soft rise of the stuffing around a centre.
double bump(Vec2 p, Vec2 centre, double radius, double height) {
    // The rise falls smoothly to 0 at the radius and stays 0 beyond. With radius 15 and height 4,
    // a point 7.5 away has t = 0.75 and gets 2.25.
    const Vec2 offset = (p - centre) * (1.0 / radius);
    const double t = clamp01(1.0 - dot(offset, offset));
    return height * t * t;
}

// Stitches running inside an edge at the given depth.
double edgeStitches(const CurveHit& edge, double depth, double period) {
    // Distance is negative inside, so adding depth moves the seam line that far inwards. Dashes
    // fill 55% of the period: a period of 4 gives 2.2 of thread and 1.8 of gap.
    return stitchCoverage(edge.distance + depth, edge.arc, period, period * 0.55, 0.5);
}

// Keeps two curves because their arcs mean different things: the outline's arc runs round the edge
// and spaces the stitches, while the spine's arc runs from base to tip and places the crease.
class Ear final : public PartModel {
public:
    Ear(std::span<const Vec2> spine, std::span<const WidthKnot> widths, EarColours colours,
        std::uint32_t seed)
        : outline_(tube(spine, widths))
        , spine_(splineThrough(spine, false, 12), false)
        , colours_(colours)
        , seed_(seed) {}

    double silhouette(Vec2 p) const override { return outline_.signedDistance(p); }

    Surface surface(Vec2 p) const override {
        constexpr double rimWidth = 6.5;
        const CurveHit edge = outline_.nearest(p);
        // The panel's border is the outline moved 6.5 pixels inwards: an edge distance of -10
        // becomes -3.5, inside the panel.
        const double panel = edge.distance + rimWidth; // negative inside the inner panel
        const double inside = insideCoverage(panel);
        // The ear is a flat stuffed pouch whose inner panel is cupped.
        // The long ear bends a little where it starts to lean, which creases it across.
        const double bend = spine_.nearest(p).arc - spine_.length() * 0.42;
        double height = stuffing(edge.distance, 12.0) + folds(p, seed_, 14.0, 1.6) +
                        foldCrease(bend, 10.0, 1.2);
        // Subtracting a stuffing profile hollows the panel by up to 5.5 pixels. It is 0 on the
        // rim, so the rim keeps its full height, and the groove sits on the border between them.
        height = height - stuffing(panel, 10.0) * 0.55 + seamGroove(panel, 1.6, 1.8);
        Rgb albedo = mix(colours_.rim, colours_.inside, inside) * weave(p, seed_);
        // The thread runs on the rim, 2.2 pixels outside the panel and so 4.3 inside the ear's
        // edge.
        const double stitch = stitchCoverage(panel - 2.2, edge.arc, 4.0, 2.2, 0.5);
        albedo = mix(albedo, colours_.thread, stitch * 0.8);
        return {height + stitch * 0.4, albedo, mix(0.04, 0.08, inside), 5};
    }

private:
    Curve outline_;
    Curve spine_;
    EarColours colours_;
    std::uint32_t seed_;
};

// Spines run from the base at the head to the tip, and the width positions follow that direction:
// 0 is the base, 1 the tip. The ear is widest at 0.55.
constexpr std::array<Vec2, 4> leftEarSpine{{{191.5, 132}, {170, 96}, {145, 62.5}, {127, 47}}};
constexpr std::array<WidthKnot, 4> leftEarWidths{
    {{0.0, 11.0}, {0.55, 20.0}, {0.88, 15.5}, {1.0, 12.0}}};
constexpr std::array<Vec2, 4> rightEarSpine{{{243.5, 134.5}, {261, 96}, {283, 58}, {299, 37.5}}};
constexpr std::array<WidthKnot, 4> rightEarWidths{
    {{0.0, 11.0}, {0.55, 19.0}, {0.88, 15.0}, {1.0, 12.0}}};

// The face's features, placed symmetrically about the head's midline.
constexpr double midline = 218.0;
// Reflects x about 218, so x becomes 436 - x: the left eye at 201 gives a right eye at 235.
constexpr Vec2 mirrored(Vec2 p) {
    return {2.0 * midline - p.x, p.y};
}
constexpr Vec2 leftEye{201, 168};
constexpr Vec2 leftCheek{193, 199};
constexpr Vec2 muzzle{midline, 199};

// Paints the face in layers on one Surface: fabric first, then embroidery, teeth and buttons, each
// blending over what is already there. The ribbon loop is a separate surface chosen before any of
// this.
class Head final : public PartModel {
public:
    // The right spiral starts half a turn round, so it is the left one rotated, not mirrored; both
    // wind the same way. Their radius grows from 0.5 to 0.5 + 2.3 * 2.6 = 6.48.
    Head()
        : face_(closedSpline(faceControls))
        , loop_(ellipse({midline, 121}, 7.0, 7.5))
        , loopHole_(ellipse({midline, 120}, 3.4, 3.9))
        , nose_(closedSpline(noseControls))
        , leftSpiral_(spiralPoints(leftCheek, 0.5, 2.3, 2.6, 0.0, 40), false)
        , rightSpiral_(spiralPoints(mirrored(leftCheek), 0.5, 2.3, 2.6, pi, 40), false) {
        // The controls describe one side; each is added together with its mirror image, giving six
        // whiskers.
        for (const auto& controls : whiskerControls) {
            whiskers_.emplace_back(splineThrough(controls, false, 8), false);
            const std::array<Vec2, 3> otherSide{
                {mirrored(controls[0]), mirrored(controls[1]), mirrored(controls[2])}};
            whiskers_.emplace_back(splineThrough(otherSide, false, 8), false);
        }
    }

    // The smaller of two distances gives the union. The loop's hole is not cut out, so points in
    // it belong to the head and loopSurface() must colour them.
    double silhouette(Vec2 p) const override {
        return std::min(face_.signedDistance(p), loop_.signedDistance(p));
    }

    Surface surface(Vec2 p) const override {
        // The loop's ellipse reaches down to y = 128.5, but from 127 on the face is drawn instead,
        // which hides its lowest part.
        const double loopDistance = loop_.signedDistance(p);
        // The loop lies over the top of the face; just outside both, the nearer one shows.
        if (p.y < 127.0 && (loopDistance < 0.0 || loopDistance < face_.signedDistance(p)))
            return loopSurface(p, loopDistance);
        // The order matters where details meet: the nose ends near y = 195, where the mouth seam
        // begins, so buttons come last to cover that end.
        Surface face = faceFabric(p);
        addEmbroidery(p, face);
        addTeeth(p, face);
        addButtons(p, face);
        return face;
    }

private:
    // A grey ribbon loop sewn on top of the head; through it one sees its shaded back.
    Surface loopSurface(Vec2 p, double loopDistance) const {
        const double hole = loopHole_.signedDistance(p);
        // Removing the hole from the loop leaves a ring that is negative in the ribbon alone. In
        // the hole the stuffing is therefore 0, and the height drops to 14 - 2.5 = 11.5.
        const double ribbon = std::max(loopDistance, -hole);
        const double height = 14.0 + stuffing(ribbon, 1.6) * 1.4 - insideCoverage(hole) * 2.5;
        const Rgb grey = mix(dye(150, 150, 156), dye(84, 84, 90), insideCoverage(hole));
        return {height, grey * weave(p, 71U), 0.05, 6};
    }

    // Peach fabric stuffed round, fuller at the cheeks, the muzzle and over the eyes, with a
    // centre seam from the top of the head down to the nose.
    Surface faceFabric(Vec2 p) const {
        // The wide profile climbs to 0.7 * 44 = 30.8 at 44 pixels from the edge, so it curves
        // across nearly the whole face; the bumps add local fullness.
        double height = roundStuffing(face_.signedDistance(p), 44.0) * 0.7 +
                        folds(p, 33U, 18.0, 1.2) + bump(p, leftCheek, 15.0, 4.0) +
                        bump(p, mirrored(leftCheek), 15.0, 4.0) + bump(p, muzzle, 13.0, 3.0) +
                        bump(p, leftEye + Vec2{0, -8}, 10.0, 1.5) +
                        bump(p, mirrored(leftEye) + Vec2{0, -8}, 10.0, 1.5);
        // The seam stops at the nose's top edge, near 186. At the crown it fades in between y =
        // 124 and 132, reaching half depth at 128.
        if (p.y < 186.0)
            height = height + seamGroove(p.x - midline, 1.0, 1.5) * smoothstep(124.0, 132.0, p.y);
        return {height, peach * weave(p, 31U), 0.04, 5};
    }

    // Pink spirals over a faint blush on the cheeks, and black thread whiskers.
    void addEmbroidery(Vec2 p, Surface& face) const {
        const double blush = std::min(length(p - leftCheek), length(p - mirrored(leftCheek)));
        face.albedo =
            mix(face.albedo, dye(246, 160, 170), 0.35 * (1.0 - smoothstep(4.0, 11.0, blush)));
        // Spirals and whiskers are open curves, so their distances are unsigned and the thread
        // lies evenly on both sides. With half-width 0.7, coverage is full up to 0.45 from the
        // line and gone at 0.95.
        const double spiral = std::max(lineCoverage(leftSpiral_.nearest(p).distance, 0.7),
                                       lineCoverage(rightSpiral_.nearest(p).distance, 0.7));
        face.albedo = mix(face.albedo, dye(232, 86, 136), spiral);
        // Taking the maximum keeps the coverage within 0..1 where threads come close together; a
        // sum could pass 1 and overshoot the thread colour.
        double whisker = 0.0;
        for (const Curve& line : whiskers_)
            whisker = std::max(whisker, lineCoverage(line.nearest(p).distance, 0.45));
        face.albedo = mix(face.albedo, dye(40, 32, 34), whisker);
        face.height = face.height + spiral * 0.5 + whisker * 0.3;
    }

    // Two front teeth of white felt under a short mouth seam.
    static void addTeeth(Vec2 p, Surface& face) {
        // Centres 3.4 from the midline with half-widths of 3.1 leave a gap of 0.6 between the
        // teeth. The outline is blended after the white so that it stays visible along the edge.
        const double tooth = std::min(roundedBox(p, {midline - 3.4, 205.0}, {3.1, 4.6}, 1.6),
                                      roundedBox(p, {midline + 3.4, 205.0}, {3.1, 4.6}, 1.6));
        face.albedo = mix(face.albedo, dye(252, 250, 244), insideCoverage(tooth));
        face.albedo = mix(face.albedo, dye(120, 80, 70), lineCoverage(tooth, 0.35) * 0.8);
        face.height = face.height + stuffing(tooth, 1.5) * 1.2;
        // This is the offset from a vertical segment between y = 195 and 200: the y part is 0
        // alongside it and counts the excess beyond, for example 2 at y = 202.
        const Vec2 fromMouth{p.x - midline, std::max(0.0, std::abs(p.y - 197.5) - 2.5)};
        face.albedo = mix(face.albedo, dye(60, 36, 36), lineCoverage(length(fromMouth), 0.5));
    }

    // Glossy black button eyes and nose standing out of the fabric.
    void addButtons(Vec2 p, Surface& face) const {
        constexpr Vec2 eyeRadii{5.6, 6.8};
        // An approximate ellipse distance: the offset is scaled to a unit circle and back by the x
        // radius. It is exact sideways from the centre, but one pixel above the eye it gives about
        // 0.82.
        const auto eyeDistance = [&](Vec2 centre) {
            const Vec2 offset = p - centre;
            return (length({offset.x / eyeRadii.x, offset.y / eyeRadii.y}) - 1.0) * eyeRadii.x;
        };
        const double button = std::min(
            {eyeDistance(leftEye), eyeDistance(mirrored(leftEye)), nose_.signedDistance(p)});
        // Coverage is already 0 from 0.25 outwards and the stuffing is 0 from the edge, so leaving
        // here saves work without clipping the soft border.
        if (button >= 0.5)
            return;
        const double cover = insideCoverage(button);
        face.albedo = mix(face.albedo, blackFelt, cover);
        face.height = face.height + stuffing(button, 3.0) * 1.3;
        face.gloss = mix(face.gloss, 0.9, cover);
        // Shininess switches at half coverage, whereas colour and gloss blend gradually.
        face.shininess = cover > 0.5 ? 48 : face.shininess;
    }

    // Clockwise on screen from the top centre, without repeating the first point. Each x has a
    // partner adding up to 436 at the same y, so move points in pairs to keep the face
    // symmetrical.
    static constexpr std::array<Vec2, 16> faceControls{{
        {218, 123.5},
        {238, 125.5},
        {253, 135},
        {261, 153},
        {264.5, 176},
        {265, 198},
        {258, 218},
        {240, 233},
        {218, 237},
        {196, 233},
        {178, 218},
        {171, 198},
        {171.5, 176},
        {175, 153},
        {183, 135},
        {198, 125.5},
    }};
    static constexpr std::array<Vec2, 6> noseControls{{
        {211.5, 187},
        {218, 185.8},
        {224.5, 187},
        {222, 192},
        {218, 195},
        {214, 192},
    }};
    // Each whisker starts near the nose and runs outwards on the left side; the constructor
    // derives the right side.
    static constexpr std::array<std::array<Vec2, 3>, 3> whiskerControls{{
        {{{207, 194}, {195, 191}, {182, 189.5}}},
        {{{207, 197.5}, {194, 198.5}, {180, 200.5}}},
        {{{207.5, 201}, {197, 205}, {186, 211}}},
    }};

    Curve face_;
    Curve loop_;
    Curve loopHole_;
    Curve nose_;
    Curve leftSpiral_;
    Curve rightSpiral_;
    std::vector<Curve> whiskers_;
};

// A knitted red band round the neck.
class Collar final : public PartModel {
public:
    Collar()
        : spine_(splineThrough(spineControls, false, 12), false)
        , outline_(tube(spineControls, widths)) {}

    double silhouette(Vec2 p) const override { return outline_.signedDistance(p); }

    Surface surface(Vec2 p) const override {
        const CurveHit edge = outline_.nearest(p);
        // Ribs repeat every 2.4 pixels along the spine rather than along x, so they stay across
        // the band as it curves. The same value raises the height and lightens the colour, from
        // 0.86 in a groove to 1 on a crest.
        const double rib = triangleWave(spine_.nearest(p).arc / 2.4);
        double height = stuffing(edge.distance, 5.0) * 0.9 + rib * 0.5;
        Rgb albedo = dye(202, 30, 40) * (weave(p, 51U) * mix(0.86, 1.0, rib));
        const double stitch = edgeStitches(edge, 1.8, 3.4);
        albedo = mix(albedo, dye(120, 10, 20), stitch * 0.8);
        height = height + stitch * 0.3;
        return {height, albedo, 0.05, 6};
    }

private:
    static constexpr std::array<Vec2, 3> spineControls{
        {{174.5, 226.5}, {217, 240}, {257.5, 226.5}}};
    // A single knot gives the band the same half-width along its whole length.
    static constexpr std::array<WidthKnot, 1> widths{{{0.0, 5.5}}};
    Curve spine_;
    Curve outline_;
};

// Blue fabric with printed polka dots and a little label sewn into the right side seam.
class Dress final : public PartModel {
public:
    Dress()
        : body_(closedSpline(bodyControls)) {}

    // The label is part of the silhouette, so surface() has to decide which of the two shapes a
    // point shows.
    double silhouette(Vec2 p) const override { return std::min(body_.signedDistance(p), tag(p)); }

    Surface surface(Vec2 p) const override {
        const double tagDistance = tag(p);
        const CurveHit edge = body_.nearest(p);
        // The label comes out of the side seam from under the body.
        if (edge.distance >= 0.0 && tagDistance < edge.distance)
            return tagSurface(p, tagDistance, edge.distance);
        // Folds fan out from under the collar and deepen towards the hem.
        const double fan = (p.x - 218.0) / (p.y - 196.0);
        // The slope fan is constant along rays from (218, 196), so the noise changes quickly
        // between rays and slowly along them. The dress begins near y = 230, which keeps the
        // divisor well away from 0.
        const double drape = (valueNoise({fan * 10.0, p.y / 90.0}, 61U) - 0.5) * 7.0;
        double height = roundStuffing(edge.distance, 20.0) * 0.7 +
                        drape * smoothstep(236.0, 296.0, p.y) + folds(p, 62U, 12.0, 1.0);
        Rgb albedo = dye(44, 92, 198) * weave(p, 63U);
        const double dots = insideCoverage(dotDistance(p));
        albedo = mix(albedo, dye(248, 246, 238) * weave(p, 64U), dots);
        const double stitch = edgeStitches(edge, 2.6, 4.0);
        albedo = mix(albedo, dye(130, 160, 232), stitch * 0.85);
        // Both lines follow the edge: the stitches 2.6 pixels inside it, the groove 4.2 inside.
        height = height + stitch * 0.4 + seamGroove(edge.distance + 4.2, 0.8, 1.2);
        return {height, albedo, 0.04, 6};
    }

private:
    static double tag(Vec2 p) { return roundedBox(p, {290.0, 268.0}, {7.5, 7.0}, 1.5); }

    // A cream label whose inner end disappears into the seam, in the body's shadow.
    Surface tagSurface(Vec2 p, double tagDistance, double fromBody) const {
        const double height = 1.0 + stuffing(tagDistance, 1.5) + (p.x - 285.0) * 0.1;
        Rgb albedo = dye(244, 240, 228) * weave(p * 2.0, 65U);
        // Two printed lines begin at x = 289 and 290 and are both cut off at 295.5 by the factor
        // below.
        const double print = std::max(lineCoverage(p.y - 265.5, 0.6) * (p.x > 289.0 ? 1.0 : 0.0),
                                      lineCoverage(p.y - 269.5, 0.6) * (p.x > 290.0 ? 1.0 : 0.0));
        albedo = mix(albedo, dye(206, 44, 56), print * (p.x < 295.5 ? 1.0 : 0.0));
        // The shadow depends on the distance from the dress: 55% brightness at the seam, full
        // brightness from 3 pixels out.
        albedo = albedo * mix(0.55, 1.0, smoothstep(0.0, 3.0, fromBody));
        return {height, albedo, 0.05, 6};
    }

    // Distance to the nearest printed dot: rows 14 px apart, every other row shifted.
    static double dotDistance(Vec2 p) {
        constexpr double rowSpacing = 14.0;
        constexpr double columnSpacing = 16.0;
        double best = 1e9;
        const double row = std::floor((p.y - 232.0) / rowSpacing);
        // Offsets move the dots off the regular grid, so the nearest centre can belong to a
        // neighbouring cell; three rows of three columns are compared.
        for (double r = row - 1.0; r <= row + 1.0; r = r + 1.0) {
            // Even rows get 0 and odd rows 8 pixels. Because fract() uses floor, row -1 also gives
            // 0.5 and hence 8.
            const double shift = fract(r * 0.5) * columnSpacing;
            const double column = std::floor((p.x - 141.0 - shift) / columnSpacing);
            for (double c = column - 1.0; c <= column + 1.0; c = c + 1.0) {
                // The offsets depend on the whole row and column numbers, so a dot keeps its place
                // whichever pixel asks for it.
                const auto ir = static_cast<std::int64_t>(r);
                const auto ic = static_cast<std::int64_t>(c);
                const Vec2 centre{141.0 + shift + c * columnSpacing +
                                      latticeValue(ic, ir, 66U) * 2.0,
                                  232.0 + r * rowSpacing + latticeValue(ic, ir, 67U) * 2.0};
                best = std::min(best, length(p - centre) - 3.3);
            }
        }
        return best;
    }

    // Clockwise on screen from the left shoulder. Along the hem, y alternates between higher and
    // lower values, which gives the lower edge its ripple.
    static constexpr std::array<Vec2, 22> bodyControls{{
        {160, 240},   {172, 229.8}, {195, 238},   {218, 241.5}, {241, 238},   {264, 229.8},
        {276, 240},   {283, 261},   {289, 282},   {285, 292.5}, {268, 295.6}, {251, 293.8},
        {235, 295.8}, {218, 294.2}, {201, 295.8}, {185, 293.8}, {168, 295.6}, {151, 292.5},
        {147, 282},   {152, 261},   {156, 250},   {158, 244},
    }};
    Curve body_;
};

// A striped arm or leg ending in a round peach paw or foot sewn onto it.
class Limb final : public PartModel {
public:
    // The spine must start at the body, because radius_ takes the first knot's width. The spans
    // are used during construction only, while the end shape is moved in and owned.
    Limb(std::span<const Vec2> spine, std::span<const WidthKnot> widths, Curve end,
         double stripeLength, std::uint32_t seed)
        : spine_(splineThrough(spine, false, 12), false)
        , sleeve_(tube(spine, widths))
        , end_(std::move(end))
        , stripeLength_(stripeLength)
        , radius_(widths.front().halfWidth)
        , seed_(seed) {}

    double silhouette(Vec2 p) const override {
        return std::min(sleeve_.signedDistance(p), end_.signedDistance(p));
    }

    Surface surface(Vec2 p) const override {
        const CurveHit endEdge = end_.nearest(p);
        const CurveHit edge = sleeve_.nearest(p);
        // The paw or foot lies over the sleeve; just outside both, the nearer one shows.
        if (endEdge.distance < 0.0 || endEdge.distance < edge.distance)
            return endSurface(p, endEdge);
        const CurveHit axis = spine_.nearest(p);
        // Stripes run round the tube, so seen from the front their edges bow along it.
        const double across = clamp01(axis.distance / radius_);
        // The shift is 1.6 on the axis and 0 at radius_. The clamp keeps the root's argument from
        // going negative for points farther out.
        const double bow = 1.6 * std::sqrt(1.0 - across * across);
        const double wobble = (valueNoise(p * 0.3, seed_ + 4U) - 0.5) * 1.2;
        const double stripe = std::floor((axis.arc + bow + wobble) / stripeLength_);
        // The arc can be slightly negative after the wobble, giving stripe -1, and % keeps that
        // sign; adding 4 turns it into index 3. For an arm, arc 20 with a bow of 1.6 and no wobble
        // gives 21.6 / 6.5, stripe 3.
        const auto index =
            static_cast<std::size_t>((static_cast<std::int64_t>(stripe) % 4 + 4) % 4);
        const double joint = axis.arc - spine_.length() * 0.5;
        // Here endEdge.distance is not negative, so the groove shows as a 2 pixel dip in the
        // sleeve round the paw or foot. The crease lies across the middle of the spine.
        double height = roundStuffing(edge.distance, radius_) * 0.9 + folds(p, seed_, 10.0, 0.8) +
                        seamGroove(endEdge.distance, 1.2, 2.0) + foldCrease(joint, 5.0, 0.9);
        Rgb albedo = stripeColours.at(index) * weave(p, seed_ + 1U);
        const double stitch = edgeStitches(edge, 2.2, 3.8);
        // The thread is a darker version of the stripe beneath it, so it suits all four colours.
        albedo = mix(albedo, albedo * 0.55, stitch * 0.7);
        height = height + stitch * 0.3;
        return {height, albedo, 0.04, 6};
    }

private:
    Surface endSurface(Vec2 p, const CurveHit& endEdge) const {
        // The base of 3 lifts the paw or foot above the sleeve's edge, and the stuffing adds up to
        // 12.1 more over its first 11 pixels.
        double height =
            3.0 + stuffing(endEdge.distance, 11.0) * 1.1 + folds(p, seed_ + 2U, 8.0, 0.8);
        Rgb albedo = peach * weave(p, seed_ + 3U);
        const double stitch = edgeStitches(endEdge, 2.4, 3.6);
        albedo = mix(albedo, dye(196, 130, 100), stitch * 0.7);
        height = height + stitch * 0.3;
        return {height, albedo, 0.04, 5};
    }

    Curve spine_;
    Curve sleeve_;
    Curve end_;
    double stripeLength_;
    // Half-width at the start of the spine, the widest point of the arms and legs defined below.
    // Stripe bow and stuffing use it along the whole limb, although the sleeve tapers.
    double radius_;
    std::uint32_t seed_;
};

// Arm spines run from shoulder to paw, and each one ends inside the ellipse that Hare passes as
// its paw.
constexpr std::array<Vec2, 4> leftArmSpine{{{157, 244.5}, {141, 227}, {124, 207}, {111, 191}}};
constexpr std::array<Vec2, 4> rightArmSpine{{{273, 243.5}, {289, 227}, {308, 210}, {324, 197}}};
constexpr std::array<WidthKnot, 3> armWidths{{{0.0, 11.5}, {0.5, 10.0}, {1.0, 9.0}}};
// The round cap above y = 306 reaches up to about 290.5, overlapping the hem so that no gap opens
// between dress and leg.
constexpr std::array<Vec2, 3> leftLegSpine{{{181, 306}, {179, 380}, {176, 450}}};
constexpr std::array<Vec2, 3> rightLegSpine{{{240, 306}, {242, 380}, {245, 450}}};
constexpr std::array<WidthKnot, 3> legWidths{{{0.0, 15.5}, {0.5, 13.5}, {1.0, 12.0}}};

} // namespace

// Colours are the sole input; shape and seed are fixed, so ears made with different colours have
// the same folds and weave.
std::unique_ptr<PartModel> makeLeftEar(const EarColours& colours) {
    return std::make_unique<Ear>(leftEarSpine, leftEarWidths, colours, 11U);
}

// The order of this list is the layer order that partsAbove() uses, so moving an entry changes
// what counts as lying above it. Each ear and limb has its own seed to vary its fabric.
Hare::Hare()
    : parts_{
          makeLeftEar(redEar),
          std::make_unique<Ear>(rightEarSpine, rightEarWidths, orangeEar, 12U),
          std::make_unique<Head>(),
          std::make_unique<Collar>(),
          std::make_unique<Dress>(),
          std::make_unique<Limb>(leftArmSpine, armWidths, ellipse({109.5, 188.0}, 12.5, 12.5), 6.5,
                                 21U),
          std::make_unique<Limb>(rightArmSpine, armWidths, ellipse({326.0, 195.5}, 12.5, 12.5), 6.5,
                                 22U),
          std::make_unique<Limb>(leftLegSpine, legWidths, ellipse({174.5, 466.0}, 28.0, 19.5), 8.0,
                                 23U),
          std::make_unique<Limb>(rightLegSpine, legWidths, ellipse({245.5, 465.5}, 30.0, 19.0), 8.0,
                                 24U),
      } {}

// The pointers are borrowed from the Hare and must not outlive it. Layer 2, the head, yields the
// collar, the dress and the four limbs; the last layer yields an empty list.
std::vector<const PartModel*> Hare::partsAbove(std::size_t layer) const {
    std::vector<const PartModel*> above;
    for (std::size_t i = layer + 1; i < parts_.size(); ++i)
        above.push_back(parts_.at(i).get());
    return above;
}

} // namespace pictures
