// SPDX-License-Identifier: GPL-3.0-or-later
// Stock button kinds: the OK kind's caption, check-mark glyph, default role and modal result.
#include "bit_button.h"

#include "form.h"
#include "icon_engine_sizes.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <set>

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

// The check mark drawn for ordinary and for doubled screens, and for the screen it is shown on
// when that has another ratio, so the glyph is sharp wherever the button is shown. Nothing is
// drawn before the button is first painted: a window that is never shown costs no glyph.
class CheckMarkEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Glyph(painter->device()->devicePixelRatioF())
            .paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Glyph(1.0).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Glyph(1.0).pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        // The glyph is asked for in its own logical size.
        return Glyph(scale).pixmap(IconLogicalSize(size, scale), scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Glyph(1.0).availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new CheckMarkEngine(*this); }
    QString key() const override { return QStringLiteral("CheckMarkEngine"); }

private:
    const QIcon& Glyph(qreal devicePixelRatio) {
        if (glyph_.isNull()) {
            glyph_.addPixmap(CheckMarkPixmap(1.0));
            glyph_.addPixmap(CheckMarkPixmap(2.0));
        }
        if (devicePixelRatio != 1.0 && devicePixelRatio != 2.0 &&
            extraRatios_.insert(devicePixelRatio).second) {
            glyph_.addPixmap(CheckMarkPixmap(devicePixelRatio));
        }
        return glyph_;
    }

    QIcon glyph_;
    std::set<qreal> extraRatios_;
};

QIcon CheckMarkGlyph() {
    return QIcon(new CheckMarkEngine);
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
        setIcon(CheckMarkGlyph());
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
