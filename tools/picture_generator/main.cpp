// Renders the hare's twelve pictures into the directory named on the command line.
#include "bitmap.h"
#include "hare_layout.h"
#include "hare_model.h"
#include "shading.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>

namespace {

using pictures::Picture;

// How far the part stays from each edge of its picture, in whole pixels, or -1 if it paints
// nothing; a well cropped picture keeps every margin small.
struct Margins {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

Margins marginsOf(const Picture& picture) {
    Margins margins;
    int minX = picture.width();
    int minY = picture.height();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const pictures::Colour8 c = picture.at(x, y);
            if (c.red == 255 && c.green == 255 && c.blue == 255)
                continue;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX >= 0)
        margins = {minX, minY, picture.width() - 1 - maxX, picture.height() - 1 - maxY};
    return margins;
}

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

bool checkCropping(const pictures::PartModel& part, const hare::PictureRect& layer,
                   const Picture& picture) {
    constexpr int allowedMargin = 2;
    const Margins m = marginsOf(picture);
    const bool cropped =
        m.left >= 0 && std::max({m.left, m.top, m.right, m.bottom}) <= allowedMargin;
    if (!cropped)
        std::cerr << layer.name << ": margins left " << m.left << " top " << m.top << " right "
                  << m.right << " bottom " << m.bottom << " exceed " << allowedMargin << " px\n";
    const bool fits = fitsLayer(part, layer);
    if (!fits)
        std::cerr << layer.name << ": the part reaches beyond its picture\n";
    return cropped && fits;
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
        ok = checkCropping(hare.part(i), layer, picture) && ok;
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
