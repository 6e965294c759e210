// SPDX-License-Identifier: GPL-3.0-or-later
// The left-ear chooser's wiring and its modal showing.
#include "Unit2.h"

#include "Unit1.h"

// Passes the picture of a clicked ear to the hare window while the chooser is shown modally. The
// click handlers do not close the form, so several ears can be tried in one showing.
TfrmVyberUsi* frmVyberUsi = nullptr;

TfrmVyberUsi::TfrmVyberUsi(QWidget* parent)
    : TForm(parent) {
    setupUi(this);
    connect(leve_ucho_1, &TPictureLayer::OnClick, this, &TfrmVyberUsi::leve_ucho_1Click);
    connect(leve_ucho_2, &TPictureLayer::OnClick, this, &TfrmVyberUsi::leve_ucho_2Click);
    connect(leve_ucho_3, &TPictureLayer::OnClick, this, &TfrmVyberUsi::leve_ucho_3Click);
}

void TfrmVyberUsi::leve_ucho_1Click(TObject* /*Sender*/) {
    // The QPointer turns null if the hare window is destroyed, and the click then does nothing.
    if (MainProgram) {
        MainProgram->SetLeftEar(leve_ucho_1->Bitmap());
    }
}

void TfrmVyberUsi::leve_ucho_2Click(TObject* /*Sender*/) {
    if (MainProgram) {
        MainProgram->SetLeftEar(leve_ucho_2->Bitmap());
    }
}

void TfrmVyberUsi::leve_ucho_3Click(TObject* /*Sender*/) {
    if (MainProgram) {
        MainProgram->SetLeftEar(leve_ucho_3->Bitmap());
    }
}

void ShowLeftEarChooser(TfrmMainProgram* Main) {
    // Set before ShowModal, which returns only after the clicks have happened. The chooser form
    // must already have been created.
    frmVyberUsi->MainProgram = Main;
    frmVyberUsi->ShowModal();
}
