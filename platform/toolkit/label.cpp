// SPDX-License-Identifier: GPL-3.0-or-later
// The label's sizing to its text.
#include "label.h"

#include <QEvent>

TLabel::TLabel(QWidget* parent)
    : QLabel(parent) {}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    FitText();
}

bool TLabel::event(QEvent* event) {
    const bool handled = QLabel::event(event);
    // Polished once before the first showing, when the definition has set text and font.
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange) {
        FitText();
    }
    return handled;
}

void TLabel::FitText() {
    // Not before polishing: asking for the size hint would polish the label while the
    // definition is still setting its text.
    if (autoSize_ && testAttribute(Qt::WA_WState_Polished)) {
        resize(sizeHint());
    }
}
