// A flat panel in the button-face colour that other controls sit on.
#pragma once

#include <QFrame>

class TPanel : public QFrame {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);
};
