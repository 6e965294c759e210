// SPDX-License-Identifier: GPL-3.0-or-later
// A push button that can be one of the stock kinds, each with its caption, glyph and result.
#pragma once

#include <QPushButton>

class TBitBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(TBitBtnKind Kind READ Kind WRITE SetKind)

public:
    enum TBitBtnKind {
        bkCustom, // a plain button: caption and command are the window's own
        bkOK,     // "OK" with a green check mark; the default button; closes its form with mrOk
    };
    Q_ENUM(TBitBtnKind)

    explicit TBitBtn(QWidget* parent = nullptr);

    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);

private:
    void CloseFormWithResult() const;

    TBitBtnKind kind_ = bkCustom;
};
