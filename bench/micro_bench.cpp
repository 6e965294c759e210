// Micro benchmarks of part picking and of replacing the left ear, on the program's own windows.
#include "Unit1.h"
#include "Unit2.h"
#include "hare_points.h"

#include <benchmark/benchmark.h>

#include <array>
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

} // namespace

int main(int argc, char* argv[]) {
    const OffscreenProgram program;
    const std::vector<HarePoint> points = PickingPoints(*frmMainProgram);
    RegisterIsOnPart(points);
    RegisterPartAt(points);
    RegisterSetLeftEar();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
