// The panel fills itself with the button-face colour, whatever its window's colour is.
#include "panel.h"

TPanel::TPanel(QWidget* parent)
    : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}
