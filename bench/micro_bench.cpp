// SPDX-License-Identifier: GPL-3.0-or-later
// Micro benchmarks of part picking and of replacing the left ear, on the program's own windows,
// and in-process times of the start-up's pieces: building the windows, the hare window's first
// paint, the window icon's sizes.
#include "Unit1.h"
#include "Unit2.h"
#include "hare_points.h"

#include "picture_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

// The layer a press at `at` is decided by, or the last one tested when none has a pixel there.
const TPictureLayer& DecidingLayer(const TfrmMainProgram& window, QPoint at) {
    const TPickRule* rule = window.PartAt(at.x(), at.y());
    const auto& last = TfrmMainProgram::PickingTable.back();
    return *(window.*(rule != nullptr ? rule->layer : last.layer));
}

void RegisterIsOnPart(const std::vector<HarePoint>& points) {
    for (const HarePoint& point : points) {
        const std::string name = "IsOnPart/" + point.name.toStdString();
        const TPictureLayer* layer = &DecidingLayer(*frmMainProgram, point.at);
        benchmark::RegisterBenchmark(name.c_str(), [layer, at = point.at](benchmark::State& state) {
            for (auto _ : state) {
                benchmark::DoNotOptimize(IsOnPart(*layer, at.x(), at.y()));
            }
        });
    }
}

void RegisterPartAt(const std::vector<HarePoint>& points) {
    for (const HarePoint& point : points) {
        const std::string name = "PartAt/" + point.name.toStdString();
        benchmark::RegisterBenchmark(name.c_str(), [at = point.at](benchmark::State& state) {
            for (auto _ : state) {
                benchmark::DoNotOptimize(frmMainProgram->PartAt(at.x(), at.y()));
            }
        });
    }
    // The whole table in turn: the time per item is one pick decision on a mix of cases.
    benchmark::RegisterBenchmark("PartAt/every point in turn", [points](benchmark::State& state) {
        for (auto _ : state) {
            for (const HarePoint& point : points) {
                benchmark::DoNotOptimize(frmMainProgram->PartAt(point.at.x(), point.at.y()));
            }
        }
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
    });
}

void RegisterSetLeftEar() {
    benchmark::RegisterBenchmark("SetLeftEar/variants in turn", [](benchmark::State& state) {
        const std::array<const TBitmap*, 3> variants = {&frmVyberUsi->leve_ucho_1->Bitmap(),
                                                        &frmVyberUsi->leve_ucho_2->Bitmap(),
                                                        &frmVyberUsi->leve_ucho_3->Bitmap()};
        std::size_t next = 0;
        for (auto _ : state) {
            frmMainProgram->SetLeftEar(*variants[next]);
            next = (next + 1) % variants.size();
        }
        frmMainProgram->SetLeftEar(*variants[0]);
    });
}

// Pieces of start-up smaller than what a probe from outside can tell apart, each on new windows
// (the fonts, loaded once per process, are warm after the first iteration).
void RegisterStartUpPieces() {
    benchmark::RegisterBenchmark("StartUp/build both windows", [](benchmark::State& state) {
        for (auto _ : state) {
            const auto hare = std::make_unique<TfrmMainProgram>();
            const auto chooser = std::make_unique<TfrmVyberUsi>();
            benchmark::DoNotOptimize(chooser.get());
        }
    });
    benchmark::RegisterBenchmark("StartUp/hare window built and painted",
                                 [](benchmark::State& state) {
                                     for (auto _ : state) {
                                         const auto hare = std::make_unique<TfrmMainProgram>();
                                         QImage frame(hare->size(), QImage::Format_RGB32);
                                         hare->render(&frame);
                                         benchmark::DoNotOptimize(frame.constBits());
                                     }
                                 });
    // The sizes X11 asks for of a window's icon at scale 1 and at scale 2, as it takes them.
    for (const qreal ratio : {1.0, 2.0}) {
        const std::string name = "StartUp/window icon at scale " + std::to_string(int(ratio));
        benchmark::RegisterBenchmark(name.c_str(), [ratio](benchmark::State& state) {
            const QString picture = frmMainProgram->IconResource();
            for (auto _ : state) {
                const QIcon icon = PictureIcon(picture);
                for (const int side : {16, 32, 64, 128}) {
                    // Writable pixels, as the window system's code asks for them.
                    QImage sent = icon.pixmap(QSize(side, side), ratio)
                                      .toImage()
                                      .convertToFormat(QImage::Format_ARGB32);
                    benchmark::DoNotOptimize(sent.bits());
                }
            }
        });
        // The same sizes drawn from the picture at run time, as sizes not made ahead are.
        const std::string scaled = name + ", scaled from the picture";
        benchmark::RegisterBenchmark(scaled.c_str(), [ratio](benchmark::State& state) {
            const QString picture = frmMainProgram->IconResource();
            for (auto _ : state) {
                const QImage head = TBitmap::FromFile(picture).Image();
                for (const int side : {16, 32, 64, 128}) {
                    QImage sent = SquareIconImage(head, qRound(side * ratio));
                    benchmark::DoNotOptimize(sent.bits());
                }
            }
        });
    }
}

} // namespace

int main(int argc, char* argv[]) {
    const OffscreenProgram program;
    const std::vector<HarePoint> points = PickingPoints(*frmMainProgram);
    RegisterIsOnPart(points);
    RegisterPartAt(points);
    RegisterSetLeftEar();
    RegisterStartUpPieces();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
