// Finds benchmark points in the hare window from the pixels of its nine layers.
#include "hare_points.h"

#include "Unit2.h"
#include "application.h"

#include <QStringList>
#include <algorithm>
#include <map>

namespace {

// Which layers are non-white at each point of the window, as bit sets in picking-table order.
class Coverage {
public:
    explicit Coverage(const TfrmMainProgram& window)
        : size_(window.size())
        , masks_(static_cast<std::size_t>(size_.width() * size_.height()), 0U) {
        for (std::size_t i = 0; i < TfrmMainProgram::PickingTable.size(); ++i) {
            const TPictureLayer& layer = *(window.*TfrmMainProgram::PickingTable[i].layer);
            const TBitmap& picture = layer.Bitmap();
            for (int y = 0; y < picture.Height(); ++y) {
                for (int x = 0; x < picture.Width(); ++x) {
                    const QPoint at = layer.pos() + QPoint(x, y);
                    if (picture.Pixel(x, y) != clWhite && window.rect().contains(at)) {
                        masks_[Index(at)] |= 1U << i;
                    }
                }
            }
        }
    }

    unsigned At(QPoint at) const { return masks_[Index(at)]; }
    QSize Size() const { return size_; }

    // The middle point in reading order whose set is exactly `mask` and that `accept` takes.
    template <class Accept> QPoint MiddleWith(unsigned mask, Accept accept) const {
        std::vector<QPoint> found;
        for (int y = 0; y < size_.height(); ++y) {
            for (int x = 0; x < size_.width(); ++x) {
                if (At({x, y}) == mask && accept(QPoint(x, y))) {
                    found.emplace_back(x, y);
                }
            }
        }
        return found.empty() ? QPoint(-1, -1) : found[found.size() / 2];
    }

private:
    std::size_t Index(QPoint at) const {
        return static_cast<std::size_t>(at.y() * size_.width() + at.x());
    }

    QSize size_;
    std::vector<unsigned> masks_;
};

QString LayerName(const TfrmMainProgram& window, std::size_t index) {
    return (window.*TfrmMainProgram::PickingTable[index].layer)->objectName();
}

unsigned MaskOf(const TfrmMainProgram& window, const QStringList& layers) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < TfrmMainProgram::PickingTable.size(); ++i) {
        if (layers.contains(LayerName(window, i))) {
            mask |= 1U << i;
        }
    }
    return mask;
}

bool InsideSomeLayer(const TfrmMainProgram& window, QPoint at) {
    return std::any_of(
        TfrmMainProgram::PickingTable.begin(), TfrmMainProgram::PickingTable.end(),
        [&](const TPickRule& rule) { return (window.*rule.layer)->geometry().contains(at); });
}

} // namespace

QPoint PointCoveredBy(const TfrmMainProgram& window, const QStringList& layers) {
    return Coverage(window).MiddleWith(MaskOf(window, layers), [](QPoint) { return true; });
}

std::vector<HarePoint> PickingPoints(const TfrmMainProgram& window) {
    const Coverage coverage(window);
    std::vector<HarePoint> points;
    const std::size_t count = TfrmMainProgram::PickingTable.size();
    for (std::size_t i = 0; i < count; ++i) {
        const QPoint alone = coverage.MiddleWith(1U << i, [](QPoint) { return true; });
        if (alone.x() >= 0) {
            points.push_back({LayerName(window, i), alone});
        }
    }
    // Every pair of parts that overlaps somewhere in these pictures.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            const QPoint both =
                coverage.MiddleWith((1U << i) | (1U << j), [](QPoint) { return true; });
            if (both.x() >= 0) {
                points.push_back(
                    {LayerName(window, i) + QLatin1Char('+') + LayerName(window, j), both});
            }
        }
    }
    const QPoint white =
        coverage.MiddleWith(0U, [&](QPoint at) { return InsideSomeLayer(window, at); });
    if (white.x() >= 0) {
        points.push_back({QStringLiteral("white in a layer"), white});
    }
    const QPoint outside =
        coverage.MiddleWith(0U, [&](QPoint at) { return !InsideSomeLayer(window, at); });
    if (outside.x() >= 0) {
        points.push_back({QStringLiteral("outside every layer"), outside});
    }
    return points;
}

namespace {

// Chooses the offscreen platform before the toolkit object reads it.
int& OffscreenArgc(int& argc) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
}

} // namespace

OffscreenProgram::OffscreenProgram()
    : toolkit_(OffscreenArgc(toolkitArgc_), toolkitArgv_) {
    Application.Initialize();
    Application.CreateForm(frmMainProgram);
    Application.CreateForm(frmVyberUsi);
}

OffscreenProgram::~OffscreenProgram() {
    Application.DestroyForms();
}
