// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the hare's committed pictures: reproducible, well formed, cropped, one hare together.
#include "hare_layout.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Checks the picture files on disk against the layout in hare_layout.h and against a fresh run of
// the generator. The set-up step loads each picture into a shared hash and lets the generator
// write into a temporary directory, and the test functions then read raw bytes or decoded images
// from there. Exact white stands for "not painted" throughout, so shape tests work on a Mask that
// holds one painted flag per pixel. Tests of single files run once per picture, while tests of how
// parts fit together place the layers at their window positions first.
const QString committedDirectory = QStringLiteral(ZAJIC_ASSETS_DIR);
const QString generatorProgram = QStringLiteral(ZAJIC_PICTURE_GENERATOR);

// The size is passed along because a string_view need not end in a null character.
QString pictureName(std::string_view picture) {
    return QString::fromUtf8(picture.data(), static_cast<qsizetype>(picture.size()));
}

QString fileName(const QString& picture) {
    return picture + ".bmp";
}

// A file that cannot be opened looks the same as an empty one, so callers must check for content
// before comparing two results: two missing files would compare equal.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every picture with the rectangle it must fill: the nine layers and the chooser's variants.
std::vector<hare::PictureRect> allPictures() {
    std::vector<hare::PictureRect> pictures(hare::hareLayers.begin(), hare::hareLayers.end());
    for (const std::string_view variant : hare::leftEarVariants) {
        // A variant takes the left ear's whole rectangle and changes only the name, so the size
        // checks hold it to the ear's width and height.
        hare::PictureRect rect = hare::leftEarLayer;
        rect.name = variant;
        pictures.push_back(rect);
    }
    return pictures;
}

// The layer's position in painting order, if it is one of the hare's layers.
std::optional<std::size_t> paintingIndex(const QString& name) {
    // A higher index means painted later, hence on top. Names outside hareLayers give nullopt.
    for (std::size_t i = 0; i < hare::hareLayers.size(); ++i)
        if (pictureName(hare::hareLayers[i].name) == name)
            return i;
    return std::nullopt;
}

bool isWhite(QRgb pixel) {
    // The top byte of a QRgb is alpha and is masked off. One step away from white already counts
    // as painted: 0xFFFFFE is not white.
    return (pixel & 0xFFFFFFU) == 0xFFFFFFU;
}

// Which pixels of a region are painted (not exactly white), row by row.
class Mask {
public:
    // Starts with nothing painted. The product is computed as int, so width times height must fit
    // in one.
    Mask(int width, int height)
        : width_(width)
        , height_(height)
        , painted_(static_cast<std::size_t>(width * height), false) {}

    static Mask of(const QImage& image) {
        Mask mask(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                mask.set(x, y, !isWhite(image.pixel(x, y)));
        return mask;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    // Points outside the region read as unpainted, so neighbours can be asked for without a check.
    bool at(int x, int y) const { return contains(x, y) && painted_[index(x, y)]; }
    // Unlike at(), this has no bounds check: the caller must pass a point that contains() accepts.
    void set(int x, int y, bool painted) { painted_[index(x, y)] = painted; }
    int count() const {
        return static_cast<int>(std::count(painted_.begin(), painted_.end(), true));
    }

    // The pixels reachable from the seeds through pixels whose painted state equals `painted`,
    // stepping to the four neighbours.
    Mask reachable(const std::vector<QPoint>& seeds, bool painted) const {
        Mask reached(width_, height_);
        std::vector<QPoint> pending;
        // Marks a pixel when it is queued, not when it is taken out, so each pixel enters the list
        // at most once and the loop ends.
        const auto visit = [&](QPoint p) {
            // The explicit contains() matters when `painted` is false: at() also returns false
            // outside the region, so the walk would otherwise leave it and set() would write out
            // of range.
            if (contains(p.x(), p.y()) && at(p.x(), p.y()) == painted &&
                !reached.at(p.x(), p.y())) {
                reached.set(p.x(), p.y(), true);
                pending.push_back(p);
            }
        };
        // Seeds pass the same test as any other pixel, so duplicates and seeds in the wrong state
        // are dropped.
        for (const QPoint seed : seeds)
            visit(seed);
        while (!pending.empty()) {
            const QPoint p = pending.back();
            pending.pop_back();
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
                visit(p + step);
        }
        return reached;
    }

private:
    // Rows lie one after another: in a region 10 wide, (3, 2) is at 2 * 10 + 3 = 23.
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y * width_ + x); }

    int width_;
    int height_;
    std::vector<bool> painted_;
};

// Reads from the last byte back to the first, so the bytes 36 00 00 00 (hex) give 0x36 = 54. The
// size may be at most 4, and the caller makes sure that the range lies within the array. The cast
// to quint8 keeps a byte of 0x80 or more from being sign-extended into the higher bits.
quint32 littleEndian(const QByteArray& bytes, int offset, int size) {
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(bytes.at(offset + i));
    return value;
}

QString describePixel(QRgb pixel) {
    return QColor(pixel).name();
}

// Where two pictures of one size first differ, for a useful failure message.
QString firstDifference(const QImage& committed, const QImage& generated) {
    // Comes first because the loop below uses one set of coordinates for both images.
    if (committed.size() != generated.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < committed.height(); ++y)
        for (int x = 0; x < committed.width(); ++x)
            if (committed.pixel(x, y) != generated.pixel(x, y))
                return QStringLiteral("first differing pixel (%1, %2): committed %3, generated %4")
                    .arg(x)
                    .arg(y)
                    .arg(describePixel(committed.pixel(x, y)),
                         describePixel(generated.pixel(x, y)));
    // The caller asks only when the bytes differ, so with equal pixels the difference must lie
    // outside them.
    return QStringLiteral("pixels agree, headers or padding differ");
}

enum class Hue { Red, Orange, Yellow, Lime, Turquoise, Blue, Pink };

// Sorts a pixel into a named band of the hue circle in degrees. The gaps at 62 to 64, 110 to 164
// and 250 to 299 belong to no band and give nullopt.
std::optional<Hue> hueOf(QRgb pixel) {
    const QColor colour(pixel);
    // Pale, grey and dark pixels have no clear hue. This also keeps out colourless pixels, whose
    // hsvHue() is -1 and would pass for red below.
    if (colour.hsvSaturationF() < 0.35 || colour.valueF() < 0.25)
        return std::nullopt;
    const int hue = colour.hsvHue();
    // Red lies across the zero point of the circle, so it needs both ends: 350 and 5 are both red.
    if (hue < 14 || hue >= 345)
        return Hue::Red;
    if (hue < 42)
        return Hue::Orange;
    if (hue < 62)
        return Hue::Yellow;
    if (hue >= 65 && hue < 110)
        return Hue::Lime;
    if (hue >= 165 && hue < 200)
        return Hue::Turquoise;
    if (hue >= 200 && hue < 250)
        return Hue::Blue;
    // Red has already taken 345 and above, so pink is 300 to 344.
    if (hue >= 300)
        return Hue::Pink;
    return std::nullopt;
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, after initTestCase. A
// slot ending in _data is not a test itself but fills the rows for the slot of the same name.
class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void generatorReproducesCommittedFile_data() { addPictureRows(); }
    void generatorReproducesCommittedFile();
    void fileIsStandard24BitBmp_data() { addPictureRows(); }
    void fileIsStandard24BitBmp();
    void whiteIsOnlyTheBackground_data() { addPictureRows(); }
    void whiteIsOnlyTheBackground();
    void pictureIsCroppedToItsPart_data() { addPictureRows(); }
    void pictureIsCroppedToItsPart();

    void firstVariantIsTheBuiltInLeftEar();
    void variantHasTheLeftEarsShape_data();
    void variantHasTheLeftEarsShape();
    void partShowsItsFabricColour_data();
    void partShowsItsFabricColour();

    void upperPartCoversLowerPart_data();
    void upperPartCoversLowerPart();
    void partStaysLeftOfThePanel_data() { addLayerRows(); }
    void partStaysLeftOfThePanel();
    void hareIsOneConnectedRegion();

private:
    static void addPictureRows();
    static void addLayerRows();
    // Gives a null image for an unknown name as well as for a file that did not load, so tests
    // must rule that out before they read pixels.
    QImage committed(const QString& name) const { return committed_.value(name); }
    // A layer's painted pixels placed at its position in the window.
    Mask windowMask(const QString& layer) const;

    // Deleted with the test object, so the generated files stay available to every test function.
    QTemporaryDir generatedDirectory_;
    QHash<QString, QImage> committed_;
};

// Qt Test runs none of the test functions if a check fails here, so they may rely on a finished
// generator run.
void TestPictures::initTestCase() {
    for (const hare::PictureRect& picture : allPictures()) {
        const QString name = pictureName(picture.name);
        // A missing or unreadable file is stored as a null image instead of stopping the run here,
        // which leaves the failure to the rows of that picture.
        committed_.insert(name, QImage(committedDirectory + '/' + fileName(name)));
    }
    QVERIFY(generatedDirectory_.isValid());
    QProcess generator;
    generator.start(generatorProgram, {generatedDirectory_.path()});
    // The -1 waits without a time limit instead of the default 30 seconds. The call also returns
    // false when the program could not be started, and errorString() then says why.
    QVERIFY2(generator.waitForFinished(-1), qPrintable(generator.errorString()));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(generator.exitStatus(), QProcess::NormalExit);
    QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
}

void TestPictures::addPictureRows() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    for (const hare::PictureRect& picture : allPictures()) {
        const QString name = pictureName(picture.name);
        QTest::newRow(qPrintable(name)) << name << picture.width << picture.height;
    }
}

void TestPictures::addLayerRows() {
    QTest::addColumn<QString>("name");
    for (const hare::PictureRect& layer : hare::hareLayers)
        QTest::newRow(qPrintable(pictureName(layer.name))) << pictureName(layer.name);
}

Mask TestPictures::windowMask(const QString& layer) const {
    Mask window(hare::windowWidth, hare::windowHeight);
    const std::optional<std::size_t> index = paintingIndex(layer);
    // An unknown layer gives an empty mask, and so does a null image. Callers must therefore ask
    // for painted pixels, or an empty mask could pass unnoticed.
    if (!index)
        return window;
    const hare::PictureRect& rect = hare::hareLayers.at(*index);
    const QImage image = committed(layer);
    // A picture pixel (x, y) lands at (left + x, top + y) in the window. Pixels beyond the
    // window's edge are left out, since set() does not check its range.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isWhite(image.pixel(x, y)) && window.contains(rect.left + x, rect.top + y))
                window.set(rect.left + x, rect.top + y, true);
    return window;
}

void TestPictures::generatorReproducesCommittedFile() {
    QFETCH(QString, name);
    const QString file = fileName(name);
    const QByteArray committedBytes = readFile(committedDirectory + '/' + file);
    const QByteArray generatedBytes = readFile(generatedDirectory_.filePath(file));
    QVERIFY2(!committedBytes.isEmpty(), qPrintable(file + " is not committed"));
    QVERIFY2(!generatedBytes.isEmpty(), qPrintable(file + " was not generated"));
    // The bytes decide; the pictures are decoded only to describe a mismatch.
    if (committedBytes != generatedBytes)
        QFAIL(qPrintable(file + ": " +
                         firstDifference(QImage::fromData(committedBytes, "BMP"),
                                         QImage::fromData(generatedBytes, "BMP"))));
}

void TestPictures::fileIsStandard24BitBmp() {
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray bytes = readFile(committedDirectory + '/' + fileName(name));
    // The two headers take 14 + 40 = 54 bytes, so this also covers every littleEndian read below,
    // the last of which ends at byte 34.
    QVERIFY(bytes.size() >= 54);
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 18 / 4 *
    // 4 = 16, while a width of 4 needs 12 and stays at 12.
    const int rowSize = (width * 3 + 3) / 4 * 4;
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    QCOMPARE(littleEndian(bytes, 2, 4), quint32(bytes.size()));
    QCOMPARE(littleEndian(bytes, 10, 4), 54U); // pixels follow the two headers
    QCOMPARE(littleEndian(bytes, 14, 4), 40U); // BITMAPINFOHEADER
    QCOMPARE(littleEndian(bytes, 18, 4), quint32(width));
    QCOMPARE(littleEndian(bytes, 22, 4), quint32(height)); // positive: rows bottom-up
    QCOMPARE(littleEndian(bytes, 26, 2), 1U);              // planes
    QCOMPARE(littleEndian(bytes, 28, 2), 24U);             // bits per pixel
    QCOMPARE(littleEndian(bytes, 30, 4), 0U);              // BI_RGB
    // An exact match, so neither a cut-off last row nor extra bytes at the end get through.
    QCOMPARE(bytes.size(), 54 + rowSize * height);
    QCOMPARE(committed(name).size(), QSize(width, height));
}

void TestPictures::whiteIsOnlyTheBackground() {
    QFETCH(QString, name);
    const QImage image = committed(name);
    // A null image has no corners: right and bottom below would be -1.
    QVERIFY(!image.isNull());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        QVERIFY2(
            isWhite(image.pixel(corner)),
            qPrintable(
                QStringLiteral("corner (%1, %2) is not white").arg(corner.x()).arg(corner.y())));

    // White inside the part would be a see-through hole: every white pixel must connect to the
    // picture's border through white.
    const Mask painted = Mask::of(image);
    // Corners are listed twice and painted border pixels are listed too; reachable() drops both.
    std::vector<QPoint> border;
    for (int x = 0; x <= right; ++x)
        border.insert(border.end(), {QPoint(x, 0), QPoint(x, bottom)});
    for (int y = 0; y <= bottom; ++y)
        border.insert(border.end(), {QPoint(0, y), QPoint(right, y)});
    // Walks through unpainted pixels only, in four directions, so a white spot that touches the
    // background just at a corner counts as enclosed.
    const Mask background = painted.reachable(border, false);
    for (int y = 0; y <= bottom; ++y)
        for (int x = 0; x <= right; ++x)
            if (!painted.at(x, y) && !background.at(x, y))
                QFAIL(qPrintable(
                    QStringLiteral("white pixel (%1, %2) is enclosed by the part").arg(x).arg(y)));
}

void TestPictures::pictureIsCroppedToItsPart() {
    QFETCH(QString, name);
    constexpr int allowedMargin = 2;
    const Mask painted = Mask::of(committed(name));
    QVERIFY(painted.count() > 0);
    // The bounds start beyond the opposite edges, so the first painted pixel sets all four. The
    // count check above guarantees that there is one.
    int left = painted.width();
    int top = painted.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            if (painted.at(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    QVERIFY2(left <= allowedMargin, qPrintable(QStringLiteral("left margin %1").arg(left)));
    QVERIFY2(top <= allowedMargin, qPrintable(QStringLiteral("top margin %1").arg(top)));
    // In a picture 100 wide with its last painted column at 97, the margin is 100 - 1 - 97 = 2 and
    // passes; at 96 it is 3 and fails.
    QVERIFY2(painted.width() - 1 - right <= allowedMargin,
             qPrintable(QStringLiteral("right margin %1").arg(painted.width() - 1 - right)));
    QVERIFY2(painted.height() - 1 - bottom <= allowedMargin,
             qPrintable(QStringLiteral("bottom margin %1").arg(painted.height() - 1 - bottom)));
}

void TestPictures::firstVariantIsTheBuiltInLeftEar() {
    const QString builtIn = fileName(pictureName(hare::leftEarLayer.name));
    const QString variant = fileName(pictureName(hare::leftEarVariants[0]));
    const QByteArray builtInBytes = readFile(committedDirectory + '/' + builtIn);
    // Without this, two missing files would both read as empty and compare equal.
    QVERIFY(!builtInBytes.isEmpty());
    QCOMPARE(readFile(committedDirectory + '/' + variant), builtInBytes);
}

void TestPictures::variantHasTheLeftEarsShape_data() {
    QTest::addColumn<QString>("variant");
    for (const std::string_view variant : hare::leftEarVariants)
        QTest::newRow(qPrintable(pictureName(variant))) << pictureName(variant);
}

void TestPictures::variantHasTheLeftEarsShape() {
    QFETCH(QString, variant);
    const QImage ear = committed(pictureName(hare::leftEarLayer.name));
    const QImage chosen = committed(variant);
    QVERIFY(!ear.isNull());
    // Must precede the loop, which reads both pictures at the same coordinates. It also stops a
    // variant that did not load, as its size is then 0 by 0.
    QCOMPARE(chosen.size(), ear.size());
    for (int y = 0; y < ear.height(); ++y)
        for (int x = 0; x < ear.width(); ++x)
            if (isWhite(ear.pixel(x, y)) != isWhite(chosen.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("silhouettes differ at (%1, %2)").arg(x).arg(y)));
}

void TestPictures::partShowsItsFabricColour_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Hue>("hue");
    QTest::addColumn<double>("minimumShare");
    // An ear's inside covers more of it than its rim, so swapped fabrics fail too.
    QTest::newRow("left ear red inside") << "leve_ucho" << Hue::Red << 0.45;
    // Shares are fractions of the painted pixels, not of the whole rectangle, so the white around
    // a part does not count.
    QTest::newRow("left ear turquoise rim") << "leve_ucho" << Hue::Turquoise << 0.3;
    QTest::newRow("right ear orange inside") << "prave_ucho" << Hue::Orange << 0.45;
    QTest::newRow("right ear turquoise rim") << "prave_ucho" << Hue::Turquoise << 0.3;
    QTest::newRow("variant 2 orange inside") << "leve_ucho_2" << Hue::Orange << 0.45;
    QTest::newRow("variant 2 turquoise rim") << "leve_ucho_2" << Hue::Turquoise << 0.3;
    QTest::newRow("variant 3 lime inside") << "leve_ucho_3" << Hue::Lime << 0.45;
    QTest::newRow("variant 3 pink rim") << "leve_ucho_3" << Hue::Pink << 0.3;
    QTest::newRow("red collar") << "limec" << Hue::Red << 0.7;
    QTest::newRow("blue dress") << "saty" << Hue::Blue << 0.6;
    QTest::newRow("left arm yellow stripes") << "leva_ruka" << Hue::Yellow << 0.1;
    QTest::newRow("left arm pink stripes") << "leva_ruka" << Hue::Pink << 0.15;
    QTest::newRow("right leg orange stripes") << "prava_noha" << Hue::Orange << 0.15;
}

void TestPictures::partShowsItsFabricColour() {
    QFETCH(QString, name);
    QFETCH(Hue, hue);
    QFETCH(double, minimumShare);
    const QImage image = committed(name);
    int painted = 0;
    int matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (isWhite(pixel))
                continue;
            ++painted;
            // A pixel without a clear hue gives nullopt, which equals no Hue: it adds to the
            // painted total but never to the matches.
            if (hueOf(pixel) == hue)
                ++matching;
        }
    }
    // Keeps the division below from dividing by zero, also when the picture did not load.
    QVERIFY(painted > 0);
    const double share = static_cast<double>(matching) / painted;
    QVERIFY2(share >= minimumShare, qPrintable(QStringLiteral("share %1").arg(share)));
}

void TestPictures::upperPartCoversLowerPart_data() {
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::newRow("head over left ear") << "hlava"
                                        << "leve_ucho";
    QTest::newRow("head over right ear") << "hlava"
                                         << "prave_ucho";
    QTest::newRow("collar over chin") << "limec"
                                      << "hlava";
    QTest::newRow("dress over collar") << "saty"
                                       << "limec";
    QTest::newRow("left arm over dress") << "leva_ruka"
                                         << "saty";
    QTest::newRow("right arm over dress") << "prava_ruka"
                                          << "saty";
    QTest::newRow("left leg over dress") << "leva_noha"
                                         << "saty";
    QTest::newRow("right leg over dress") << "prava_noha"
                                          << "saty";
}

void TestPictures::upperPartCoversLowerPart() {
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    constexpr int minimumOverlap = 20;
    // Both names must be layers before the indexes are dereferenced in the next check.
    QVERIFY(paintingIndex(upper) && paintingIndex(lower));
    QVERIFY2(*paintingIndex(upper) > *paintingIndex(lower), "the upper part is painted first");
    const Mask upperMask = windowMask(upper);
    const Mask lowerMask = windowMask(lower);
    int overlap = 0;
    // Counts window pixels that both parts paint: 20 are enough, 19 fail. Without such an overlap
    // a gap could show between the parts.
    for (int y = 0; y < hare::windowHeight; ++y)
        for (int x = 0; x < hare::windowWidth; ++x)
            overlap += upperMask.at(x, y) && lowerMask.at(x, y) ? 1 : 0;
    QVERIFY2(overlap >= minimumOverlap, qPrintable(QStringLiteral("overlap %1 px").arg(overlap)));
}

void TestPictures::partStaysLeftOfThePanel() {
    QFETCH(QString, name);
    const Mask mask = windowMask(name);
    // An empty mask would leave rightmost at -1 and pass the comparison below.
    QVERIFY(mask.count() > 0);
    int rightmost = -1;
    for (int y = 0; y < hare::windowHeight; ++y)
        for (int x = 0; x < hare::windowWidth; ++x)
            if (mask.at(x, y))
                rightmost = std::max(rightmost, x);
    QVERIFY2(rightmost < hare::panelLeft,
             qPrintable(QStringLiteral("reaches x %1").arg(rightmost)));
}

void TestPictures::hareIsOneConnectedRegion() {
    // This local does not hide the namespace of the same name, because a lookup before :: ignores
    // variables.
    Mask hare(hare::windowWidth, hare::windowHeight);
    std::optional<QPoint> seed;
    for (const hare::PictureRect& layer : hare::hareLayers) {
        const Mask part = windowMask(pictureName(layer.name));
        // Checked for each layer, because an empty one would add nothing to the union and go
        // unnoticed.
        QVERIFY2(part.count() > 0, qPrintable(pictureName(layer.name)));
        for (int y = 0; y < hare::windowHeight; ++y) {
            for (int x = 0; x < hare::windowWidth; ++x) {
                if (part.at(x, y)) {
                    hare.set(x, y, true);
                    // Keeps the first painted pixel found; later ones leave it as it is.
                    seed = seed.value_or(QPoint(x, y));
                }
            }
        }
    }
    QVERIFY(seed);
    // Fills from one pixel and compares the totals. If 3000 pixels are reached but 3200 are
    // painted, 200 are detached and the test fails. Parts that meet only diagonally count as
    // detached.
    QCOMPARE(hare.reachable({*seed}, true).count(), hare.count());
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
