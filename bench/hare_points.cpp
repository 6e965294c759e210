// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark points of the hare window, and the program brought up for measuring.
#include "hare_points.h"

#include "ProgramIdentity.h"
#include "Unit2.h"
#include "application.h"
#include "hare_coverage.h"

namespace {

QString LayerName(const TfrmMainProgram& window, const TPickRule& rule) {
    return (window.*rule.layer)->objectName();
}

} // namespace

std::vector<HarePoint> PickingPoints(const TfrmMainProgram& window) {
    const Coverage coverage(window);
    std::vector<HarePoint> points;
    const auto add = [&](const QString& name, const std::optional<QPoint>& at) {
        if (at) {
            points.push_back({name, *at});
        }
    };
    const auto& table = TfrmMainProgram::PickingTable;
    for (const TPickRule& rule : table) {
        add(LayerName(window, rule), coverage.PointCoveredBy({LayerName(window, rule)}));
    }
    // Every pair of parts that overlaps somewhere in these pictures, in the table's order.
    for (auto first = table.begin(); first != table.end(); ++first) {
        for (auto second = first + 1; second != table.end(); ++second) {
            const QStringList pair = {LayerName(window, *first), LayerName(window, *second)};
            add(pair.join(QLatin1Char('+')), coverage.PointCoveredBy(pair));
        }
    }
    add(QStringLiteral("white in a layer"),
        coverage.PointCoveredBy({}, [&](QPoint at) { return coverage.InsideSomeLayer(at); }));
    add(QStringLiteral("outside every layer"),
        coverage.PointCoveredBy({}, [&](QPoint at) { return !coverage.InsideSomeLayer(at); }));
    return points;
}

namespace {

// Chooses the offscreen platform before the toolkit object reads it.
int& OffscreenArgc(int& argc) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

OffscreenProgram::OffscreenProgram()
    : toolkit_(OffscreenArgc(toolkitArgc_), toolkitArgv_) {
    Application.Initialize(ProgramIdentity);
    Application.CreateForm(frmMainProgram);
    Application.CreateForm(frmVyberUsi);
}

OffscreenProgram::~OffscreenProgram() {
    Application.DestroyForms();
}
