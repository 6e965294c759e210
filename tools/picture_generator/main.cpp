// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the hare's twelve pictures into the directory named on the command line.
#include "bmp_picture.h"
#include "hare_layout.h"
#include "hare_model.h"
#include "shading.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

namespace {

using pictures::Picture;

// True when the part's silhouette stays inside its layer, so the picture does not cut it.
bool fitsLayer(const pictures::PartModel& part, const hare::PictureRect& layer) {
    for (int x = layer.left - 1; x <= layer.right(); ++x)
        for (const int y : {layer.top - 1, layer.bottom()})
            if (pictures::paintsPixel(part, {x + 0.5, y + 0.5}))
                return false;
    for (int y = layer.top; y < layer.bottom(); ++y)
        for (const int x : {layer.left - 1, layer.right()})
            if (pictures::paintsPixel(part, {x + 0.5, y + 0.5}))
                return false;
    return true;
}

// Reports a part that reaches beyond its picture. How closely each picture is cropped around
// its part is checked once, by the test of the committed pictures.
bool checkFitsLayer(const pictures::PartModel& part, const hare::PictureRect& layer) {
    const bool fits = fitsLayer(part, layer);
    if (!fits)
        std::cerr << layer.name << ": the part reaches beyond its picture\n";
    return fits;
}

bool save(const std::filesystem::path& directory, std::string_view name, const Picture& picture) {
    const std::filesystem::path path = directory / (std::string(name) + ".bmp");
    if (pictures::writeFile(path, pictures::encodeBmp(picture)))
        return true;
    std::cerr << "cannot write " << path << '\n';
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: picture_generator OUTPUT_DIRECTORY\n";
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);

    const pictures::Hare hare;
    bool ok = true;
    for (std::size_t i = 0; i < hare::hareLayers.size(); ++i) {
        const hare::PictureRect& layer = hare::hareLayers[i];
        const Picture picture = pictures::renderPart(hare.part(i), layer, hare.partsAbove(i));
        ok = checkFitsLayer(hare.part(i), layer) && ok;
        ok = save(directory, layer.name, picture) && ok;
    }

    // The chooser's ears lie where the left ear does and are shadowed by the same head.
    const std::vector<const pictures::PartModel*> overLeftEar = hare.partsAbove(0);
    const std::pair<std::string_view, pictures::EarColours> variants[] = {
        {hare::leftEarVariants[0], pictures::redEar},
        {hare::leftEarVariants[1], pictures::orangeEar},
        {hare::leftEarVariants[2], pictures::limeEar},
    };
    for (const auto& [name, colours] : variants) {
        const auto ear = pictures::makeLeftEar(colours);
        ok = save(directory, name, pictures::renderPart(*ear, hare::leftEarLayer, overLeftEar)) &&
             ok;
    }
    return ok ? 0 : 1;
}
