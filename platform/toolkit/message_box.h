// SPDX-License-Identifier: GPL-3.0-or-later
// The application's message box: centred over the frame of its owner, with room for its caption.
#pragma once

#include <QMessageBox>

// A message box centred over the frame of the window it belongs to, as the chooser is. Qt
// centres a dialog on its parent's client area and leaves out the frame the box will get, so
// under a window manager that frames it the box sits a title bar's height too high.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
};

// A message box is as narrow as its text and button; a window manager with an icon and three or
// four buttons in its title bar then leaves no room for the caption and shows none. The box is
// kept wide enough for the caption beside as many as six title-bar controls.
void KeepRoomForCaption(QMessageBox& box);
