// Points of the hare window worth measuring, found from the pictures the layers show.
#pragma once

#include "Unit1.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

// A window point and what covers it, as a benchmark case.
struct HarePoint {
    QString name; // e.g. "hlava", "limec+saty", "white"
    QPoint at;    // in the hare window's client area
};

// One point for each part that only it covers, one for each pair of overlapping parts, one on
// white inside a layer's rectangle and one outside every layer. Read from the live window, so
// the points follow the artwork.
std::vector<HarePoint> PickingPoints(const TfrmMainProgram& window);

// The middle point (in reading order) that exactly the named layers cover; an invalid point
// (-1, -1) when the pictures have none.
QPoint PointCoveredBy(const TfrmMainProgram& window, const QStringList& layers);
