// SPDX-License-Identifier: GPL-3.0-or-later
// The application's message box: centred over the frame of its owner, with room for its caption.
#pragma once

#include "own_frame.h"
#include "screen_changes.h"

#include <QMessageBox>

// A message box centred over the frame of the window it belongs to, as the chooser is. Qt
// centres a dialog on its parent's client area and leaves out the frame the box will get, so
// under a window manager that frames it the box sits a title bar's height too high.
class TCentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    void setVisible(bool visible) override;
    // Centres the box over its owner's frame again, as when it was shown: after the owner was
    // moved under it.
    void PlaceOverOwner();

protected:
    void showEvent(QShowEvent* event) override;
    // Keeps the box at its size where the window system suggests another.
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the box back over its owner when the screens change and leave it off the work
    // area of its screen.
    void PlaceAgainOnChangedScreens();

    TScreenChanges screenChanges_{[this] {
        PlaceAgainOnChangedScreens();
    }};
    TScreenRoom screenRoom_; // the screen the box was last shown on
    // A title bar of the box's own where a kiosk shows it with no frame at all.
    TOwnFrame ownFrame_{*this};
};

// A message box is as narrow as its text and button; a window manager with an icon and three or
// four buttons in its title bar then leaves no room for the caption and shows none. The box is
// kept wide enough for the caption beside as many as six title-bar controls.
void KeepRoomForCaption(QMessageBox& box);
