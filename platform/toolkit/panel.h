// SPDX-License-Identifier: GPL-3.0-or-later
// A flat panel in the button-face colour that other controls sit on.
#pragma once

#include <QFrame>

// A panel is a window of its own: it lies above its parent's picture layers and labels, which
// paint on the parent, whatever order they were created in.
class TPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};
