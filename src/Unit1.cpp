// SPDX-License-Identifier: GPL-3.0-or-later
// The hare window's wiring, its left-ear replacement and its part picking.
#include "Unit1.h"

#include "Unit2.h"
#include "application.h"

#include <algorithm>
#include <climits>

// Turns a mouse press on a picture layer into an action on the part drawn at that point. The layer
// that receives the press need not be the part meant, since layers can overlap and have white
// areas, so the handlers all pass the press to PickPart. It converts the point to window
// coordinates, PartAt searches the picking table, and the row found either opens the chooser or
// shows a message. The chooser hands its picture back through SetLeftEar.
TfrmMainProgram* frmMainProgram = nullptr;

TfrmMainProgram::TfrmMainProgram(QWidget* parent)
    : TForm(parent) {
    setupUi(this);
    connect(leve_ucho, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::leve_uchoMouseDown);
    connect(prave_ucho, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::prave_uchoMouseDown);
    connect(hlava, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::hlavaMouseDown);
    connect(limec, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::limecMouseDown);
    connect(saty, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::satyMouseDown);
    connect(leva_ruka, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::leva_rukaMouseDown);
    connect(prava_ruka, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::prava_rukaMouseDown);
    connect(leva_noha, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::leva_nohaMouseDown);
    connect(prava_noha, &TPictureLayer::OnMouseDown, this, &TfrmMainProgram::prava_nohaMouseDown);
    for (const TPickRule& rule : PickingTable) {
        connect(this->*rule.layer, &TPictureLayer::OnPress, this, &TfrmMainProgram::PartPress);
    }
    // A screen reader says a main window's description with its title, not the labels in it:
    // the instruction line is what tells the child what to do.
    setAccessibleDescription(Label8->text());
}

void TfrmMainProgram::SetLeftEar(const TBitmap& picture) {
    leve_ucho->SetBitmap(picture);
}

bool IsOnPart(const TPictureLayer& Layer, int X, int Y) {
    // Wide arithmetic: no coordinate, however far out, can wrap around into the picture.
    // The layer's geometry is inline and its size is its picture's; asking the picture for its
    // size would be two more calls into Qt for each of the nine layers.
    const QRect rect = Layer.geometry();
    const long long dx = static_cast<long long>(X) - rect.x();
    const long long dy = static_cast<long long>(Y) - rect.y();
    // The far edges are exclusive: a layer at x 20 with width 100 covers 20 to 119. Passing this
    // check also makes the casts to int below lossless and keeps Pixel within the picture.
    if (dx < 0 || dy < 0 || dx >= rect.width() || dy >= rect.height()) {
        return false;
    }
    // The comparison is exact, so a pixel even slightly off white belongs to the part.
    return Layer.Bitmap().Pixel(static_cast<int>(dx), static_cast<int>(dy)) != clWhite;
}

const TPickRule* TfrmMainProgram::PartAt(int X, int Y) const {
    // The search stops at the first match, so a point on both leva_ruka and saty gives "leva
    // ruka". Each row holds a pointer to member, which is applied to this window here.
    const auto found =
        std::find_if(PickingTable.begin(), PickingTable.end(),
                     [&](const TPickRule& rule) { return IsOnPart(*(this->*rule.layer), X, Y); });
    // Points into the static table, so the result stays valid and is not to be deleted.
    return found == PickingTable.end() ? nullptr : &*found;
}

void TfrmMainProgram::PickPart(TObject* Sender, int X, int Y) {
    const auto* control = qobject_cast<const TControl*>(Sender);
    if (control == nullptr) {
        return;
    }
    // A point beyond the int range lies outside every layer; clamping keeps it there.
    const auto toWindow = [](long long value) {
        return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    };
    const TPickRule* rule = PartAt(toWindow(static_cast<long long>(X) + control->x()),
                                   toWindow(static_cast<long long>(Y) + control->y()));
    if (rule != nullptr) {
        ActOn(*rule);
    }
}

void TfrmMainProgram::ActOn(const TPickRule& rule) {
    switch (rule.action) {
    case TPickAction::ShowLeftEarChooser:
        ShowLeftEarChooser(this);
        break;
    case TPickAction::ShowMessage:
        Application.MessageBox(QString::fromUtf8(rule.message), QStringLiteral("info"), MB_OK);
        break;
    }
}

void TfrmMainProgram::PartPress(TObject* Sender) {
    const auto pressed =
        std::find_if(PickingTable.begin(), PickingTable.end(),
                     [&](const TPickRule& rule) { return this->*rule.layer == Sender; });
    if (pressed != PickingTable.end()) {
        ActOn(*pressed);
    }
}

QWidget* TfrmMainProgram::AccessibleControlAt(QPoint clientPoint) const {
    if (const TPickRule* rule = PartAt(clientPoint.x(), clientPoint.y())) {
        return this->*rule->layer;
    }
    // Off the parts a press picks nothing, wherever a layer's rectangle reaches.
    QWidget* control = TForm::AccessibleControlAt(clientPoint);
    return qobject_cast<TPictureLayer*>(control) != nullptr ? nullptr : control;
}

// This handler and the eight after it ignore the button and shift state. Sender alone tells
// PickPart whose coordinates X and Y are.
void TfrmMainProgram::leve_uchoMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::prave_uchoMouseDown(TObject* Sender, TMouseButton, TShiftState, int X,
                                          int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::hlavaMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::limecMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::satyMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::leva_rukaMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::prava_rukaMouseDown(TObject* Sender, TMouseButton, TShiftState, int X,
                                          int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::leva_nohaMouseDown(TObject* Sender, TMouseButton, TShiftState, int X, int Y) {
    PickPart(Sender, X, Y);
}

void TfrmMainProgram::prava_nohaMouseDown(TObject* Sender, TMouseButton, TShiftState, int X,
                                          int Y) {
    PickPart(Sender, X, Y);
}
