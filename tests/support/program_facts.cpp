// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's facts the Python tests need, taken from its own definitions, as JSON:
// the layers in picking order, those a press on which opens the chooser, and the desktop
// entry's id its windows carry.
#include "ProgramIdentity.h"
#include "Unit1.h"
#include "application.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// The layers of the picking table's rows, in its order; only those whose press opens the
// chooser when `chooserOnly`.
QJsonArray Layers(const TfrmMainProgram& window, bool chooserOnly) {
    QJsonArray layers;
    for (const TPickRule& rule : TfrmMainProgram::PickingTable)
        if (!chooserOnly || rule.action == TPickAction::ShowLeftEarChooser)
            layers.append((window.*rule.layer)->objectName());
    return layers;
}

} // namespace

// Usage: zajic_program_facts OUTPUT.json (on any Qt platform; offscreen is enough).
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zajic_program_facts OUTPUT.json\n");
        return 2;
    }
    const QApplication application(argc, argv);
    const TfrmMainProgram window;
    const QJsonObject facts{{"picking_order", Layers(window, false)},
                            {"opens_chooser", Layers(window, true)},
                            {"app_id", QString::fromUtf8(ProgramIdentity.desktopEntryId)}};
    QFile output(QString::fromLocal8Bit(argv[1]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(QJsonDocument(facts).toJson()) < 0) {
        std::fprintf(stderr, "zajic_program_facts: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
