// Documents laid out as PDF: paper by locale, margins, text round trip,
// offline resources, and layout away from the main thread.
#include "NativeFixtures.h"

#include "core/ConversionFailure.h"
#include "converters/native/NativeConverters.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace NativeFixtures;

namespace {

QString pdfText(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).output);
}

QString pdfInfo(const QString &pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}).output);
}

int pdfPages(const QString &pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(pdfInfo(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

class TestDocumentRenderer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A document of `format` holding the words "Velmora layout check".
    QString makeDocument(const QString &format)
    {
        const QString file = path(QStringLiteral("sample.") + format);
        if (QFile::exists(file))
            return file;
        if (format == QStringLiteral("txt")) {
            writeFile(file, "Velmora layout check\nSecond line with ümlauts\n");
        } else if (format == QStringLiteral("html")) {
            writeFile(file, "<html><body><h1>Velmora layout check</h1><p>Second line with \xC3\xBCmlauts</p></body></html>");
        } else {
            const QString markdown = path(QStringLiteral("source.md"));
            writeFile(markdown, "# Velmora layout check\n\nSecond line with \xC3\xBCmlauts\n");
            run(QStringLiteral("pandoc"), {QStringLiteral("-s"), markdown, QStringLiteral("-o"), file});
        }
        return QFile::exists(file) ? file : QString();
    }

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void paperFollowsTheMeasurementSystem_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("size");
        for (const char *format : {"txt", "docx", "rtf", "html"}) {
            QTest::addRow("%s US", format) << format << "en_US" << "612 x 792 pts";
            // Qt writes page boxes in whole points: A4 is 595 x 842.
            QTest::addRow("%s German", format) << format << "de_DE" << "595 x 842 pts";
        }
    }
    void paperFollowsTheMeasurementSystem()
    {
        QFETCH(QString, format);
        QFETCH(QString, locale);
        QFETCH(QString, size);
        QLocale::setDefault(QLocale(locale));
        const QString input = makeDocument(format);
        QVERIFY2(!input.isEmpty(), "fixture could not be made");
        const QString pdf = path(format + QLatin1Char('-') + locale + QStringLiteral(".pdf"));
        DocumentPDFRenderer::render(input, format, pdf);
        QVERIFY2(pdfInfo(pdf).contains(QStringLiteral("Page size: ").leftJustified(17, QLatin1Char(' ')) + size), qPrintable(pdfInfo(pdf)));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Velmora layout check")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Second line with ümlauts")), qPrintable(text));
    }

    void longTextWrapsAndFlowsOnto_moreThanOnePage()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QByteArray text;
        for (int i = 0; i < 200; ++i)
            text += "Line " + QByteArray::number(i) + " of a long document that wraps at the text width because this "
                    "sentence is far too long for one line of a Letter page.\n";
        const QString input = path(QStringLiteral("long.txt"));
        writeFile(input, text);
        const QString pdf = path(QStringLiteral("long.pdf"));
        writeFile(pdf, "stale output");
        DocumentPDFRenderer::render(input, QStringLiteral("txt"), pdf);
        QVERIFY(pdfPages(pdf) > 4);
        QVERIFY(pdfInfo(pdf).contains(QStringLiteral("612 x 792 pts")));
        // Nothing starts left of the 54-point margin: the first character's box.
        const QString bbox = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"),
                                                                                QStringLiteral("1"), QStringLiteral("-l"),
                                                                                QStringLiteral("1"), pdf, QStringLiteral("-")})
                                                   .output);
        const auto word = QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\"")).match(bbox);
        QVERIFY(word.hasMatch());
        QVERIFY(qAbs(word.captured(1).toDouble() - 54.0) < 2.0);
        QVERIFY(word.captured(2).toDouble() >= 50.0);
    }

    void resourcesStayInsideTheDocumentsFolder()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTemporaryDir outside;
        const QString secret = outside.filePath(QStringLiteral("secret.png"));
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(path(QStringLiteral("inside.png"))));
        QImage green(30, 30, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(secret));

        const QString html = path(QStringLiteral("page.html"));
        writeFile(html, QStringLiteral("<html><body><p>Pictures</p><img src=\"inside.png\"><img src=\"file://%1\">"
                                       "<img src=\"%1\"><img src=\"http://127.0.0.1:%2/remote.png\"></body></html>")
                            .arg(secret)
                            .arg(server.serverPort())
                            .toUtf8());
        const QString pdf = path(QStringLiteral("page.pdf"));
        DocumentPDFRenderer::render(html, QStringLiteral("html"), pdf);
        const QByteArray listing = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).output;
        // The picture beside the document is in; the 30-pixel one from elsewhere is not.
        QVERIFY2(listing.contains(" 40    40 ") && !listing.contains(" 30    30 "), listing.constData());
        QVERIFY(!server.waitForNewConnection(200));
    }

    void layoutRunsAwayFromTheMainThread()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const QString input = makeDocument(QStringLiteral("html"));
        QStringList errors;
        auto renderTo = [&](const QString &pdf, int slot) {
            try {
                DocumentPDFRenderer::render(input, QStringLiteral("html"), pdf);
            } catch (const std::exception &error) {
                errors[slot] = QString::fromUtf8(error.what());
            }
        };
        errors = {QString(), QString()};
        std::thread first(renderTo, path(QStringLiteral("thread-1.pdf")), 0);
        std::thread second(renderTo, path(QStringLiteral("thread-2.pdf")), 1);
        first.join();
        second.join();
        QCOMPARE(errors, (QStringList{QString(), QString()}));
        QVERIFY(pdfText(path(QStringLiteral("thread-1.pdf"))).contains(QStringLiteral("Velmora layout check")));
        QVERIFY(pdfText(path(QStringLiteral("thread-2.pdf"))).contains(QStringLiteral("Velmora layout check")));
    }

    void unreadableDocumentLeavesTheOutputAlone()
    {
        const QString input = path(QStringLiteral("broken.docx"));
        writeFile(input, "not a zip archive");
        const QString pdf = path(QStringLiteral("broken.pdf"));
        writeFile(pdf, "keep me");
        QVERIFY_THROWS_EXCEPTION(std::exception, DocumentPDFRenderer::render(input, QStringLiteral("docx"), pdf));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }
};

QTEST_MAIN(TestDocumentRenderer)
#include "tst_documentrenderer.moc"
