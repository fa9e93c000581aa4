/*
 * Runs the iconutil helper on generated iconsets and checks its output with Qt's own ICNS reader.
 * A full set must pack into ten readable pictures of the expected sizes. Each bad set must fail
 * with exit code 1 and one stderr line, leaving no output file behind.
 */
#include "ToolRun.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

// iconutil packs the ten standard iconset pictures into an ICNS that Qt's
// ICNS reader (independent of our writer) opens picture by picture.
class TestIconutil : public QObject {
    Q_OBJECT

private slots:
    void packsStandardIconset();
    void refusesBadIconsets_data();
    void refusesBadIconsets();
};

namespace {

void fillIconset(const QString &folder)
{
    QDir().mkpath(folder);
    // Ten PNGs are written, each base side at scale 1 and doubled as @2x, all filled with the same
    // translucent green.
    for (int base : {16, 32, 128, 256, 512})
        for (int scale : {1, 2}) {
            QImage picture(base * scale, base * scale, QImage::Format_ARGB32);
            picture.fill(QColor(10, 200, 30, 200));
            picture.save(QDir(folder).filePath(
                QStringLiteral("icon_%1x%1%2.png").arg(base).arg(scale == 2 ? "@2x" : "")));
        }
}

} // namespace

void TestIconutil::packsStandardIconset()
{
    QTemporaryDir dir;
    const QString iconset = dir.filePath("Velmora-x.iconset");
    fillIconset(iconset);
    const QString output = dir.filePath("out.icns");
    const ToolRun run = runProgram(helperTool("iconutil"), {"-c", "icns", iconset, "-o", output});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QImageReader reader(output, "icns");
    QCOMPARE(reader.imageCount(), 10);
    QList<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        // The centre pixel's green must read back as the 200 that fillIconset painted.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).green(), 200);
        sides.append(image.width());
    }
    std::sort(sides.begin(), sides.end());
    // The sides 32, 256 and 512 appear twice because each is a base side at 1x and a smaller base
    // doubled at 2x.
    QCOMPARE(sides, (QList<int>{16, 32, 32, 64, 128, 256, 256, 512, 512, 1024}));
}

void TestIconutil::refusesBadIconsets_data()
{
    QTest::addColumn<QString>("problem");
    QTest::newRow("picture of the wrong size") << "size";
    QTest::newRow("not a png") << "notpng";
    QTest::newRow("empty folder") << "empty";
    QTest::newRow("no such folder") << "missing";
}

void TestIconutil::refusesBadIconsets()
{
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString iconset = dir.filePath("bad.iconset");
    // The "missing" row never creates the folder. "size" and "notpng" start from a full set, then
    // overwrite icon_32x32.png with a 20x20 image or icon_16x16.png with text.
    if (problem != "missing")
        QDir().mkpath(iconset);
    if (problem == "size" || problem == "notpng")
        fillIconset(iconset);
    if (problem == "size")
        QImage(20, 20, QImage::Format_ARGB32).save(QDir(iconset).filePath("icon_32x32.png"));
    if (problem == "notpng") {
        QFile file(QDir(iconset).filePath("icon_16x16.png"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const ToolRun run = runProgram(helperTool("iconutil"), {"-c", "icns", iconset, "-o", dir.filePath("out.icns")});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err.count('\n'), 1);
    QVERIFY(!QFile::exists(dir.filePath("out.icns")));
    // The iconset folder is a directory, so strayFiles ignores it; any file at all counts as left
    // over.
    QCOMPARE(strayFiles(dir.path(), {}), QStringList());
}

QTEST_GUILESS_MAIN(TestIconutil)
#include "tst_iconutil.moc"
