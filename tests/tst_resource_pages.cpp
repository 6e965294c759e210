// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in pictures' memory pages handed back once read: none stays mapped, and every
// picture and icon size still reads the same from the program file afterwards.
#include "picture_icon.h"
#include "program_session.h"
#include "resource_pages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QResource>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

QByteArrayView DataOf(const QString& resourcePath) {
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) {
        return {};
    }
    return {reinterpret_cast<const char*>(resource.data()), resource.size()};
}

// Reads every byte, as decoding does: the system maps all of the data's pages.
void ReadAll(QByteArrayView data) {
    volatile unsigned sum = 0;
    for (const char byte : data) {
        sum = sum + static_cast<unsigned char>(byte);
    }
}

// The whole pages within `data`, as page numbers [first, end): how many there are depends on
// where the build placed the data, none for data under two pages long that straddles a page
// boundary.
std::pair<std::uintptr_t, std::uintptr_t> WholePagesOf(QByteArrayView data) {
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data.data());
    const std::uintptr_t first = (begin + pageSize - 1) / pageSize;
    const std::uintptr_t end = (begin + static_cast<std::uintptr_t>(data.size())) / pageSize;
    return {first, std::max(first, end)};
}

int WholePages(QByteArrayView data) {
    const auto [first, end] = WholePagesOf(data);
    return static_cast<int>(end - first);
}

// How many of the whole pages within `data` are mapped into this process (the present bit of
// each page's entry in /proc/self/pagemap); -1 when that cannot be read.
int MappedPages(QByteArrayView data) {
    const auto [first, end] = WholePagesOf(data);
    std::FILE* pagemap = std::fopen("/proc/self/pagemap", "rb");
    if (pagemap == nullptr) {
        return -1;
    }
    int mapped = 0;
    for (std::uintptr_t page = first; page < end; ++page) {
        std::uint64_t entry = 0;
        if (std::fseek(pagemap, static_cast<long>(page * sizeof entry), SEEK_SET) != 0 ||
            std::fread(&entry, sizeof entry, 1, pagemap) != 1) {
            mapped = -1;
            break;
        }
        mapped += static_cast<int>(entry >> 63);
    }
    std::fclose(pagemap);
    return mapped;
}

// The picture resources the two windows' definitions name, with their layers.
QList<TPictureLayer*> EveryLayer() {
    return frmMainProgram->findChildren<TPictureLayer*>() +
           frmVyberUsi->findChildren<TPictureLayer*>();
}

} // namespace

class ResourcePagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(session_.Exposed()); }

    void pictureHandedBackAlone_data() {
        QTest::addColumn<QString>("path");
        for (const TPictureLayer* layer : EveryLayer()) {
            QTest::newRow(qPrintable(layer->objectName())) << layer->BitmapResource();
        }
    }
    void pictureHandedBackAlone() {
        QFETCH(QString, path);
        const QByteArrayView data = DataOf(path);
        QVERIFY2(!data.isEmpty(), "stored uncompressed in the program");
        const TBitmap decoded = TBitmap::FromFile(path);
        QVERIFY(!decoded.Empty());
        QCOMPARE(MappedPages(data), WholePages(data)); // every one read while decoding
        GiveBackResourcePages({path});
        QCOMPARE(MappedPages(data), 0);
        // Read again from the program file: the same picture.
        QCOMPARE(TBitmap::FromFile(path), decoded);
    }

    void windowsHandBackTheirPicturesTogether() {
        const QList<TPictureLayer*> layers = EveryLayer();
        // Looked up first: finding a resource reads the length in front of its data, and a
        // read maps the pages around it.
        QList<QByteArrayView> data;
        for (const TPictureLayer* layer : layers) {
            data.append(DataOf(layer->BitmapResource()));
            ReadAll(data.back());
        }
        frmMainProgram->DecodePictures();
        GiveBackResourcePages(frmMainProgram->PictureResources() + frmVyberUsi->PictureResources());
        for (const QByteArrayView& picture : data) {
            QCOMPARE(MappedPages(picture), 0);
        }
        // Reading one maps the pages around it again, so the pictures are compared only now.
        // The chooser's are still decoded at their first use, from pages read again.
        for (const TPictureLayer* layer : layers) {
            QCOMPARE(layer->Bitmap(), TBitmap::FromFile(layer->BitmapResource()));
        }
    }

    void premadeIconHandedBackOnceGiven() {
        const QString picture = frmMainProgram->property("IconResource").toString();
        const QDir premadeFolder(picture + QStringLiteral(".icon"));
        const QStringList sizes = premadeFolder.entryList(QDir::Files);
        QVERIFY(!sizes.isEmpty());
        QMap<int, QImage> given;
        QList<QByteArrayView> data; // looked up first, as above
        for (const QString& size : sizes) {
            data.append(DataOf(premadeFolder.filePath(size)));
            const int side = QFileInfo(size).baseName().toInt();
            given[side] = PremadeIconImage(picture, side).copy();
            QVERIFY(!given[side].isNull());
        }
        GiveBackPremadeIcon(picture);
        for (const QByteArrayView& premade : data) {
            QCOMPARE(MappedPages(premade), 0);
        }
        for (auto side = given.cbegin(); side != given.cend(); ++side) {
            QCOMPARE(PremadeIconImage(picture, side.key()), side.value());
        }
    }

    void resourceRegisteredFromMemoryIsKept() {
        QFile file(QStringLiteral(ZAJIC_MEMORY_RCC));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray memory = file.readAll(); // stays where it is, on the heap
        const auto* rcc = reinterpret_cast<const uchar*>(memory.constData());
        QVERIFY(QResource::registerResource(rcc));
        const QString path = QStringLiteral(":/from_memory/saty.bmp");
        const QByteArrayView data = DataOf(path);
        QVERIFY2(data.size() > 2 * 4096, "over whole pages of memory");
        const QByteArray before = data.toByteArray();
        GiveBackResourcePages({path});
        // Given back, memory of the heap would read as zeros.
        QCOMPARE(data.toByteArray(), before);
        QCOMPARE(TBitmap::FromFile(path),
                 TBitmap::FromFile(frmMainProgram->saty->BitmapResource()));
        QVERIFY(QResource::unregisterResource(rcc));
    }

private:
    ProgramSession session_;
};

QTEST_MAIN(ResourcePagesTest)
#include "tst_resource_pages.moc"
