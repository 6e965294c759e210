// SPDX-License-Identifier: GPL-3.0-or-later
// Where each picture of the hare lies in the hare window; shared by the generator and its test.
#pragma once

#include <array>
#include <string_view>

namespace hare {

// The hare window's client area; its right half is covered by the grey panel.
inline constexpr int windowWidth = 858;
inline constexpr int windowHeight = 504;
inline constexpr int panelLeft = 429;

// One picture layer: its name and its rectangle in window coordinates.
struct PictureRect {
    std::string_view name;
    int left;
    int top;
    int width;
    int height;

    constexpr int right() const { return left + width; }
    constexpr int bottom() const { return top + height; }
};

// The nine layers of the hare in painting order, bottom first.
inline constexpr std::array<PictureRect, 9> hareLayers{{
    {"leve_ucho", 114, 33, 90, 111},
    {"prave_ucho", 231, 24, 82, 122},
    {"hlava", 169, 113, 98, 125},
    {"limec", 169, 220, 94, 27},
    {"saty", 145, 228, 153, 69},
    {"leva_ruka", 97, 175, 72, 82},
    {"prava_ruka", 261, 182, 78, 74},
    {"leva_noha", 146, 290, 57, 196},
    {"prava_noha", 215, 290, 61, 195},
}};

// The left ear's layer, the one the chooser's pictures replace.
inline constexpr const PictureRect& leftEarLayer = hareLayers[0];

// The chooser's left-ear pictures; each has the left ear's size and is drawn at its position.
inline constexpr std::array<std::string_view, 3> leftEarVariants{"leve_ucho_1", "leve_ucho_2",
                                                                 "leve_ucho_3"};

} // namespace hare
