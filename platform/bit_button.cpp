// Stock button kinds: the OK kind's caption, check-mark glyph, default role and modal result.
#include "bit_button.h"

#include "form.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kGlyphSize = 16;

// A green check mark, drawn as a path so it stays sharp at any screen scale.
QIcon CheckMarkGlyph(qreal devicePixelRatio) {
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
    return QIcon(pixmap);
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
