// SPDX-License-Identifier: GPL-3.0-or-later
// The soft-toy hare described once, in the hare window's coordinates: one model per layer.
#pragma once

#include "hare_layout.h"
#include "shading.h"

#include <array>
#include <memory>
#include <vector>

namespace pictures {

// The two fabrics of an ear and the thread that sews the inner panel onto the rim.
struct EarColours {
    Rgb inside;
    Rgb rim;
    Rgb thread;
};

inline constexpr EarColours redEar{dye(196, 28, 40), dye(36, 184, 188), dye(20, 120, 126)};
inline constexpr EarColours orangeEar{dye(238, 126, 34), dye(36, 184, 188), dye(20, 120, 126)};
inline constexpr EarColours limeEar{dye(158, 210, 38), dye(238, 118, 168), dye(168, 60, 110)};

// The left ear with the given fabrics; its shape never depends on them.
std::unique_ptr<PartModel> makeLeftEar(const EarColours& colours);

class Hare {
public:
    Hare();

    const PartModel& part(std::size_t layer) const { return *parts_.at(layer); }
    // The parts painted after this layer, which lie over it.
    std::vector<const PartModel*> partsAbove(std::size_t layer) const;

private:
    std::array<std::unique_ptr<PartModel>, hare::hareLayers.size()> parts_;
};

} // namespace pictures
