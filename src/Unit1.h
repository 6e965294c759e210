// SPDX-License-Identifier: GPL-3.0-or-later
// The hare window: nine picture layers, and picking the part under a mouse press.
#pragma once

#include "bitmap.h"
#include "controls.h"
#include "form.h"
#include "picture_layer.h"
#include "ui_Unit1.h"

#include <array>

class TfrmMainProgram;

// What a press does when a row of the picking table decides it.
enum class TPickAction {
    ShowMessage,        // names the part in a message box
    ShowLeftEarChooser, // opens the left-ear chooser
};

// One row of the picking table: a layer, what a press on it does, and the message that names
// it when that is what it does.
struct TPickRule {
    TPictureLayer* Ui::TfrmMainProgram::*layer;
    TPickAction action;
    const char* message;
};

class TfrmMainProgram : public TForm, public Ui::TfrmMainProgram {
    Q_OBJECT

public:
    explicit TfrmMainProgram(QWidget* parent = nullptr);

    // Puts a copy of the picture into the left-ear layer and repaints it at once.
    void SetLeftEar(const TBitmap& picture);

    // Acts on a press at (X, Y) relative to Sender: names the part there, or opens the
    // left-ear chooser. Returns when the message box or the chooser has been closed.
    void PickPart(TObject* Sender, int X, int Y);

    // The first rule of the picking table whose layer has a non-white pixel at (X, Y) in
    // window coordinates, or nullptr when there is none.
    const TPickRule* PartAt(int X, int Y) const;

    // To assistive tools, the part a press at a point picks is what lies there; elsewhere the
    // panel or the label, or nothing.
    QWidget* AccessibleControlAt(QPoint clientPoint) const override;

    // The order in which the layers are tested; earlier rows win where parts overlap.
    static constexpr auto PickingTable = std::to_array<TPickRule>({
        {&Ui::TfrmMainProgram::leva_ruka, TPickAction::ShowMessage, "leva ruka"},
        {&Ui::TfrmMainProgram::prava_ruka, TPickAction::ShowMessage, "prava ruka"},
        {&Ui::TfrmMainProgram::leva_noha, TPickAction::ShowMessage, "leva noha"},
        {&Ui::TfrmMainProgram::prava_noha, TPickAction::ShowMessage, "prava noha"},
        {&Ui::TfrmMainProgram::hlava, TPickAction::ShowMessage, "hlava"},
        {&Ui::TfrmMainProgram::limec, TPickAction::ShowMessage, "limec"},
        {&Ui::TfrmMainProgram::leve_ucho, TPickAction::ShowLeftEarChooser, nullptr},
        {&Ui::TfrmMainProgram::prave_ucho, TPickAction::ShowMessage, "prave_ucho"},
        {&Ui::TfrmMainProgram::saty, TPickAction::ShowMessage, "saty"},
    });

private:
    // Does what the rule says a press on its part does.
    void ActOn(const TPickRule& rule);
    // An assistive tool's press on a layer: what a mouse press on that part does.
    void PartPress(TObject* Sender);

    void leve_uchoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void prave_uchoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void hlavaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void limecMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void satyMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void leva_rukaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void prava_rukaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void leva_nohaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void prava_nohaMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
};

// Whether window point (X, Y) lies on a non-white pixel of the layer's picture.
bool IsOnPart(const TPictureLayer& Layer, int X, int Y);

extern TfrmMainProgram* frmMainProgram;
