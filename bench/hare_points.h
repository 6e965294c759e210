// SPDX-License-Identifier: GPL-3.0-or-later
// Points of the hare window worth measuring, found from the pictures the layers show.
#pragma once

#include "Unit1.h"

#include <QApplication>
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

// The program's two windows on Qt's offscreen platform, created as the entry point creates them
// and destroyed at the end of the scope; the toolkit object outlives them.
class OffscreenProgram {
public:
    OffscreenProgram();
    ~OffscreenProgram();
    OffscreenProgram(const OffscreenProgram&) = delete;
    OffscreenProgram& operator=(const OffscreenProgram&) = delete;

private:
    int toolkitArgc_ = 1;
    char toolkitName_[12] = "zajic_bench";
    char* toolkitArgv_[2] = {toolkitName_, nullptr};
    QApplication toolkit_;
};
