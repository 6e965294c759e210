// SPDX-License-Identifier: GPL-3.0-or-later
// A line of text that takes the size of its text, so that no font cuts it off.
#pragma once

#include <QLabel>

// Sized to its text in its own font when it is first shown and whenever its font changes,
// keeping its top-left corner; the definition's rectangle is only where it starts.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TLabel(QWidget* parent = nullptr);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

protected:
    bool event(QEvent* event) override;

private:
    void FitText();

    bool autoSize_ = true;
};
