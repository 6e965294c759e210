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
    // An assistive tool's press on an ear chooses it, as a click does.
    connect(leve_ucho_1, &TPictureLayer::OnPress, this, &TfrmVyberUsi::leve_ucho_1Click);
    connect(leve_ucho_2, &TPictureLayer::OnPress, this, &TfrmVyberUsi::leve_ucho_2Click);
    connect(leve_ucho_3, &TPictureLayer::OnPress, this, &TfrmVyberUsi::leve_ucho_3Click);
}

void TfrmVyberUsi::Choose(const TPictureLayer& variant) {
    if (MainProgram) {
        MainProgram->SetLeftEar(variant.Bitmap());
        // A screen reader tells which ear the hare wears by the chosen one's name.
        MainProgram->leve_ucho->setAccessibleDescription(variant.accessibleName());
    }
}

void TfrmVyberUsi::leve_ucho_1Click(TObject* /*Sender*/) {
    Choose(*leve_ucho_1);
}

void TfrmVyberUsi::leve_ucho_2Click(TObject* /*Sender*/) {
    Choose(*leve_ucho_2);
}

void TfrmVyberUsi::leve_ucho_3Click(TObject* /*Sender*/) {
    Choose(*leve_ucho_3);
}

void ShowLeftEarChooser(TfrmMainProgram* Main) {
    // Set before ShowModal, which returns only after the clicks have happened. The chooser form
    // must already have been created.
    frmVyberUsi->MainProgram = Main;
    frmVyberUsi->ShowModal();
}
