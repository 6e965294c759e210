// SPDX-License-Identifier: GPL-3.0-or-later
// Reliability test support: what the program may show and hold at any moment, read from its
// windows and compared with the built-in pictures.
#pragma once

#include "hare_coverage.h"
#include "program_session.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QWindow>
#include <optional>
#include <unistd.h>
#include <vector>

namespace reliability {

inline TBitmap BuiltInPicture(const QString& layer) {
    return TBitmap::FromFile(QStringLiteral(":/pictures/%1.bmp").arg(layer));
}

inline TPictureLayer* HareLayer(const QString& name) {
    return frmMainProgram->findChild<TPictureLayer*>(name);
}

// The resident set size of this process in bytes, as the kernel counts it.
inline long long ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() < 2 ? -1 : fields[1].toLongLong() * sysconf(_SC_PAGESIZE);
}

// For every row of the picking table, in its order, a window point that its part alone covers,
// read from the pictures shown now; none for a part that covers no point alone.
inline std::vector<std::optional<QPoint>> PointOnEachPart() {
    const Coverage coverage(*frmMainProgram);
    std::vector<std::optional<QPoint>> points;
    for (const TPickRule& rule : TfrmMainProgram::PickingTable) {
        points.push_back(coverage.PointCoveredBy({(frmMainProgram->*rule.layer)->objectName()}));
    }
    return points;
}

// The pictures and positions the program starts with, and the checks that it still holds a
// state it allows: every failed check is described in one line, empty when all hold.
class AllowedState {
public:
    AllowedState() {
        for (const QString& name : HareLayerNames(*frmMainProgram)) {
            layers_.append({HareLayer(name), HareLayer(name)->pos(), BuiltInPicture(name)});
        }
        for (int number = 1; number <= 3; ++number) {
            variants_.append(BuiltInPicture(QStringLiteral("leve_ucho_%1").arg(number)));
        }
        for (const TPickRule& rule : TfrmMainProgram::PickingTable) {
            if (rule.action == TPickAction::ShowMessage) {
                messages_ << QString::fromUtf8(rule.message);
            }
        }
    }

    // The number (1 to 3) of the variant the hare wears, or 0 when it wears none of them.
    int WornVariant() const {
        const TBitmap& ear = frmMainProgram->leve_ucho->Bitmap();
        for (int i = 0; i < variants_.size(); ++i) {
            if (ear == variants_[i]) {
                return i + 1;
            }
        }
        return 0;
    }

    const TBitmap& VariantPicture(int number) const { return variants_[number - 1]; }

    // The visible modal window, if exactly one is open.
    static QWidget* OpenModal() {
        QWidget* open = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isModal()) {
                open = widget;
            }
        }
        return open;
    }

    QString Violation() const {
        if (QString broken = LayersViolation(); !broken.isEmpty()) {
            return broken;
        }
        return WindowsViolation();
    }

    // A message box of ours: caption "info", a part's name, one OK button and no icon.
    bool IsOurMessageBox(const QWidget* widget) const {
        const auto* box = qobject_cast<const QMessageBox*>(widget);
        return box != nullptr && box->windowTitle() == QLatin1StringView("info") &&
               messages_.contains(box->text()) && box->buttons().size() == 1 &&
               box->buttons().front()->text() == QLatin1StringView("OK") &&
               box->icon() == QMessageBox::NoIcon;
    }

private:
    struct Layer {
        TPictureLayer* layer;
        QPoint position;
        TBitmap picture;
    };

    QString LayersViolation() const {
        for (const Layer& held : layers_) {
            if (held.layer->pos() != held.position) {
                return QStringLiteral("layer %1 moved").arg(held.layer->objectName());
            }
            // Only the left ear changes: the chooser swaps it.
            if (held.layer != frmMainProgram->leve_ucho &&
                !(held.layer->Bitmap() == held.picture)) {
                return QStringLiteral("layer %1 no longer shows its built-in picture")
                    .arg(held.layer->objectName());
            }
        }
        if (WornVariant() == 0) {
            return QStringLiteral("the left ear is none of the three variants");
        }
        for (int number = 1; number <= 3; ++number) {
            if (!(ChooserVariant(number)->Bitmap() == variants_[number - 1])) {
                return QStringLiteral("chooser variant %1 changed").arg(number);
            }
        }
        return {};
    }

    QString WindowsViolation() const {
        int modals = 0;
        QList<const QWidget*> shown;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible()) {
                continue;
            }
            shown << widget;
            modals += widget->isModal() ? 1 : 0;
            const bool ours =
                widget == frmMainProgram || widget == frmVyberUsi || IsOurMessageBox(widget);
            if (!ours) {
                return QStringLiteral("a window that is not ours is shown: %1 \"%2\"")
                    .arg(QString::fromLatin1(widget->metaObject()->className()),
                         widget->windowTitle());
            }
        }
        if (modals > 1) {
            return QStringLiteral("%1 modal windows are open at once").arg(modals);
        }
        QWidget* modal = OpenModal();
        if (QApplication::activeModalWidget() != modal) {
            return QStringLiteral("the active modal widget is not the open modal window");
        }
        const QWindow* modalWindow = modal != nullptr ? modal->windowHandle() : nullptr;
        if (QGuiApplication::modalWindow() != modalWindow) {
            return QStringLiteral("the window system's modal window is not the open one");
        }
        for (const QWindow* window : QGuiApplication::topLevelWindows()) {
            const bool belongs =
                std::any_of(shown.begin(), shown.end(),
                            [window](const QWidget* w) { return w->windowHandle() == window; });
            if (window->isVisible() && !belongs) {
                return QStringLiteral("a native window without a window of ours is shown");
            }
        }
        return {};
    }

    QList<Layer> layers_;
    QList<TBitmap> variants_;
    QStringList messages_;
};

} // namespace reliability
