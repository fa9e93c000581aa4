// The in-process converters reached through the conversion driver, as the
// application converts a file.
#include "NativeFixtures.h"

#include "core/ConversionEngine.h"
#include "core/catalog/Conversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace NativeFixtures;

class TestNativeEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void routes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expectedLine");
        QTest::addColumn<QStringList>("tools");  // the working tools of the conversion
        const QStringList none;
        QTest::newRow("pdf to txt") << "pdf" << "txt" << "" << none;
        QTest::newRow("pdf to md") << "pdf" << "md" << "" << none;
        QTest::newRow("pdf to cbz") << "pdf" << "cbz" << "Rendering 1 page as images" << QStringList{QStringLiteral("zip")};
        QTest::newRow("txt to pdf") << "txt" << "pdf" << "Laying out sample.txt as PDF" << none;
        QTest::newRow("png to ico") << "png" << "ico" << "Drawing icon sizes 256 to 16 from 64x64" << none;
        QTest::newRow("png to html") << "png" << "html" << "Embedding sample.png in a web page" << none;
    }
    void routes()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, expectedLine);
        QFETCH(QStringList, tools);
        const QString input = path(QStringLiteral("sample.") + source);
        if (!QFile::exists(input)) {
            if (source == QStringLiteral("pdf")) {
                writeTextPdf(input, {QStringLiteral("End to end text")});
            } else if (source == QStringLiteral("txt")) {
                QFile f(input);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("End to end text\n");
            } else {
                QImage image(64, 64, QImage::Format_ARGB32);
                image.fill(Qt::darkGreen);
                QVERIFY(image.save(input));
            }
        }
        Conversion conversion;
        conversion.id = source + QLatin1Char('-') + target;
        conversion.source = source;
        conversion.target = target;
        conversion.route = {source, target};

        QStringList lines;
        const QString output = ConversionEngine::convert(input, conversion, path(target),
                                                         QSet<QString>(tools.begin(), tools.end()), {},
                                                         [&](const QString &line) { lines.append(line); }, [](double) {});
        QCOMPARE(QFileInfo(output).fileName(), QStringLiteral("sample-converted.") + target);
        QVERIFY(QFileInfo(output).size() > 0);
        if (!expectedLine.isEmpty())
            QVERIFY2(lines.contains(expectedLine), qPrintable(lines.join(QLatin1Char('\n'))));
        if (target == QStringLiteral("txt") || target == QStringLiteral("md")) {
            QFile f(output);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().contains("End to end text"));
        }
    }
};

QTEST_MAIN(TestNativeEndToEnd)
#include "tst_nativeendtoend.moc"
