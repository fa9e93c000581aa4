// The ImageMagick of this machine end to end: file names it would read as
// glob or frame syntax, and the coders its security policy refuses.
#include "RunnerFixtures.h"

#include "core/ConversionEngine.h"
#include "core/FormatSets.h"
#include "platform/images/ImageCodecs.h"
#include "support/TestConversions.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

using namespace ConversionEngine;

namespace {

// Red left half, blue right half.
QImage twoColours()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() / 2; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
}

} // namespace

class TestImageMagick : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_magick;
    QSet<QString> m_tools;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QVERIFY(QDir().mkpath(m_temp));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        m_magick = resolvedToolPath("magick", {}).value_or(QString());
        QVERIFY2(!m_magick.isEmpty(), "no ImageMagick on this machine");
        m_tools = workingToolIDs({});
        QVERIFY(m_tools.contains("magick"));
        // Started from the desktop, the application's working folder is not
        // the files' folder: here it is a folder of its own.
        const QString elsewhere = m_root.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir::setCurrent(elsewhere));
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each name through a route the planner gives to ImageMagick; the result
    // sits beside the source under the source's name and shows its picture.
    void awkwardNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::newRow("brackets") << "photo [1].jpg" << "png";
        QTest::newRow("braces") << "set {a,b}.jpg" << "png";
        QTest::newRow("star") << "star*.jpg" << "webp";
        QTest::newRow("question mark") << "what?.jpg" << "png";
        QTest::newRow("frame pattern") << "frame %d.jpg" << "png";
        QTest::newRow("leading dash") << "-leading dash.jpg" << "png";
        QTest::newRow("spaces") << "  two  spaces .jpg" << "png";
        QTest::newRow("non-ASCII") << "naïve Grüße 写真.jpg" << "png";
        QTest::newRow("format prefix") << "png:photo.jpg" << "tga";
        QTest::newRow("brackets to web page") << "scan [2].pcx" << "html";
        QTest::newRow("question mark to icon") << "icon?.pcx" << "icns";
    }
    void awkwardNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        const QString from = QFileInfo(name).suffix();
        const auto plan = ConversionEngine::plan(from, target, m_tools);
        QVERIFY(plan);
        QVERIFY(plan->runner().kind == StepRunner::Kind::magick
                || plan->runner().transcoder == std::optional<QString>(QStringLiteral("magick")));

        const QString folder = m_root.filePath(QStringLiteral("files ") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString input = QDir(folder).filePath(name);
        if (from == QLatin1String("pcx")) {
            // ImageMagick writes the PCX fixture, under a plain name.
            const QString png = QDir(folder).filePath("fixture.png");
            QVERIFY(twoColours().save(png));
            int code = 0;
            const QString log = programOutput(m_magick, {png, "PCX:" + QDir(folder).filePath("fixture.pcx")}, &code);
            QVERIFY2(code == 0, qPrintable(log));
            QVERIFY(QFile::rename(QDir(folder).filePath("fixture.pcx"), input));
            QVERIFY(QFile::remove(png));
        } else {
            QVERIFY(twoColours().save(input, "JPEG", 95));
        }
        const QByteArray before = fileDigest(input);

        QStringList log;
        QString output;
        try {
            output = convert(input, directConversion(from, target, "image"), std::nullopt, m_tools, {},
                             [&log](const QString &line) { log.append(line); }, {});
        } catch (const std::exception &error) {
            QFAIL(qPrintable(QString::fromUtf8(error.what()) + " [" + log.join(" | ") + "]"));
        }
        QCOMPARE(output, QDir(folder).filePath(QFileInfo(name).completeBaseName() + "-converted." + target));
        QCOMPARE(fileDigest(input), before);
        // Nothing else appeared beside the source (no frame-numbered files).
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        // The log names the user's files.
        QVERIFY2(log.join('\n').contains(name), qPrintable(log.join('\n')));

        QImage picture;
        if (target == QLatin1String("html")) {
            QFile file(output);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto data = QRegularExpression("base64,([A-Za-z0-9+/=]+)").match(QString::fromLatin1(file.readAll()));
            QVERIFY(data.hasMatch());
            picture = QImage::fromData(QByteArray::fromBase64(data.captured(1).toLatin1()));
        } else if (target == QLatin1String("icns")) {
            const QList<QImage> sizes = ImageCodecs::readAllImages(output);
            QVERIFY(!sizes.isEmpty());
            picture = sizes.last();
        } else {
            picture = ImageCodecs::readImage(output);
        }
        QVERIFY(!picture.isNull());
        const int y = picture.height() / 2;
        QVERIFY(near(picture.pixel(picture.width() / 8, y), qRgb(255, 0, 0)));
        QVERIFY(near(picture.pixel(picture.width() * 7 / 8, y), qRgb(0, 0, 255)));
    }

    // The coders this ImageMagick's policy refuses are, for every extension
    // of the planner's tables, neither read nor written by magick; and every
    // extension the tables leave to magick is in its coder list.
    void tablesFollowThePolicyAndCoderList()
    {
        QStringList refused;
        const QString policy = programOutput(m_magick, {"-list", "policy"});
        static const QRegularExpression coderRule(
            QStringLiteral("Policy: Coder\\s+rights: None\\s+pattern: (\\S+)"));
        for (auto it = coderRule.globalMatch(policy); it.hasNext();)
            refused << it.next().captured(1);
        QVERIFY2(!refused.isEmpty(), qPrintable(policy));

        QHash<QString, QString> modes;  // format name -> "rw-" and the like
        QHash<QString, QString> modules;
        static const QRegularExpression formatLine(QStringLiteral("^\\s*([A-Z0-9]+)\\*?\\s+([A-Z0-9]+)\\s+([r-][w-][+-])\\s"),
                                                   QRegularExpression::MultilineOption);
        for (auto it = formatLine.globalMatch(programOutput(m_magick, {"-list", "format"})); it.hasNext();) {
            const auto match = it.next();
            modes.insert(match.captured(1), match.captured(3));
            modules.insert(match.captured(1), match.captured(2));
        }
        const auto isRefused = [&](const QString &name) {
            for (const QString &pattern : std::as_const(refused))
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption)
                        .match(name)
                        .hasMatch())
                    return true;
            return false;
        };

        QSet<QString> extensions = FormatSets::image();
        extensions.insert("pdf");
        for (const QString &ext : std::as_const(extensions)) {
            QString format = ext.toUpper();
            if (!modes.contains(format) && ext == QLatin1String("tif"))
                format = QStringLiteral("TIFF");
            const bool policyRefuses = isRefused(format) || isRefused(modules.value(format));
            if (policyRefuses) {
                QVERIFY2(FormatSets::magickUnreadable().contains(ext), qPrintable(ext));
                QVERIFY2(FormatSets::magickUnwritable().contains(ext), qPrintable(ext));
                continue;
            }
            // No ImageMagick reads Apple icons; the catalog takes them to PNG
            // with sips first, and the planner prefers sips for icon sources.
            if (!FormatSets::magickUnreadable().contains(ext) && ext != QLatin1String("icns"))
                QVERIFY2(modes.value(format).startsWith('r'), qPrintable(ext + " " + modes.value(format)));
            if (!FormatSets::magickUnwritable().contains(ext))
                QVERIFY2(modes.value(format).mid(1, 1) == "w", qPrintable(ext + " " + modes.value(format)));
        }
        // The PDF family is what the policy refuses here.
        QVERIFY(isRefused("PDF") && isRefused("EPS"));
    }
};

QTEST_MAIN(TestImageMagick)
#include "tst_imagemagick.moc"
