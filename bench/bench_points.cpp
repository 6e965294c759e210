// SPDX-License-Identifier: GPL-3.0-or-later
// Prints, for the response measurement, where the left ear and the chooser's variants are.
#include "Unit1.h"
#include "Unit2.h"
#include "hare_coverage.h"
#include "hare_points.h"

#include <cstdio>

namespace {

void PrintCentre(const char* option, const QWidget& control) {
    const QPoint centre = control.geometry().center();
    std::printf(" %s %d,%d", option, centre.x(), centre.y());
}

} // namespace

// Output: --ear X,Y --ear-rect X,Y,W,H --variant X,Y (three times, in the chooser's order),
// hare-window and chooser client coordinates, ready to pass to zajic_xprobe.
int main() {
    const OffscreenProgram program;
    const std::optional<QPoint> ear =
        Coverage(*frmMainProgram).PointCoveredBy({frmMainProgram->leve_ucho->objectName()});
    if (!ear) {
        std::fputs("no point of the hare lies on the left ear alone\n", stderr);
        return 1;
    }
    const QRect earRect = frmMainProgram->leve_ucho->geometry();
    std::printf("--ear %d,%d --ear-rect %d,%d,%d,%d", ear->x(), ear->y(), earRect.x(), earRect.y(),
                earRect.width(), earRect.height());
    PrintCentre("--variant", *frmVyberUsi->leve_ucho_1);
    PrintCentre("--variant", *frmVyberUsi->leve_ucho_2);
    PrintCentre("--variant", *frmVyberUsi->leve_ucho_3);
    std::printf("\n");
}
