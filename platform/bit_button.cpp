// Stock button kinds: the OK kind's caption, check-mark glyph, default role and modal result.
#include "bit_button.h"

#include "form.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kGlyphSize = 16;

// A green check mark, drawn as a path at the given device pixel ratio.
QPixmap CheckMarkPixmap(qreal devicePixelRatio) {
    QPixmap pixmap(QSize(kGlyphSize, kGlyphSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    painter.setPen(QPen(QColor(0, 100, 0), 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(QPen(QColor(40, 170, 40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.end();
    return pixmap;
}

// The check mark drawn for ordinary and for doubled screens, and for the button's own screen
// when that is another ratio, so the glyph is sharp wherever the button is shown.
QIcon CheckMarkGlyph(qreal devicePixelRatio) {
    QIcon glyph;
    glyph.addPixmap(CheckMarkPixmap(1.0));
    glyph.addPixmap(CheckMarkPixmap(2.0));
    if (devicePixelRatio != 1.0 && devicePixelRatio != 2.0) {
        glyph.addPixmap(CheckMarkPixmap(devicePixelRatio));
    }
    return glyph;
}

} // namespace

TBitBtn::TBitBtn(QWidget* parent)
    : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, &TBitBtn::CloseFormWithResult);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
    kind_ = kind;
    if (kind_ == bkOK) {
        if (text().isEmpty()) {
            setText(QStringLiteral("OK"));
        }
        setIcon(CheckMarkGlyph(devicePixelRatioF()));
        setIconSize(QSize(kGlyphSize, kGlyphSize));
        setDefault(true);
    }
}

void TBitBtn::CloseFormWithResult() const {
    if (kind_ != bkOK) {
        return;
    }
    if (auto* form = qobject_cast<TForm*>(window())) {
        form->SetModalResult(mrOk);
    }
}
