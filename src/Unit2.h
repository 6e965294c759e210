// SPDX-License-Identifier: GPL-3.0-or-later
// The left-ear chooser: three left ears, a click on one puts it into the hare window.
#pragma once

#include "controls.h"
#include "form.h"
#include "picture_layer.h"
#include "ui_Unit2.h"

#include <QPointer>

class TfrmMainProgram;

class TfrmVyberUsi : public TForm, public Ui::TfrmVyberUsi {
    Q_OBJECT

public:
    explicit TfrmVyberUsi(QWidget* parent = nullptr);

    // The hare window that receives the chosen ear; not owned, set before every showing.
    QPointer<TfrmMainProgram> MainProgram;

private:
    // Puts a copy of the variant's picture into the hare window and names it there.
    void Choose(const TPictureLayer& variant);

    void leve_ucho_1Click(TObject* Sender);
    void leve_ucho_2Click(TObject* Sender);
    void leve_ucho_3Click(TObject* Sender);
};

// Shows the chooser modally over Main and returns once it has been closed.
void ShowLeftEarChooser(TfrmMainProgram* Main);

extern TfrmVyberUsi* frmVyberUsi;
