// The hare window: nine picture layers, and picking the part under a mouse press.
#pragma once

#include "bitmap.h"
#include "controls.h"
#include "form.h"
#include "picture_layer.h"
#include "ui_Unit1.h"

#include <array>

class TfrmMainProgram;

// One row of the picking table: a layer, and the message that names it, or no message for
// the left ear, which opens the left-ear chooser instead.
struct TPickRule {
    TPictureLayer* Ui::TfrmMainProgram::*layer;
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

    // The order in which the layers are tested; earlier rows win where parts overlap.
    static const std::array<TPickRule, 9> PickingTable;

private:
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
