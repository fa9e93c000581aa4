// Documents made to hurt the person who converts them, through the real
// engines: directives and pictures that name the user's other files, and
// pages and messages that name resources on a web server. A document reads
// files of its own folder only, and no conversion opens a connection.
#include "RunnerFixtures.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/EngineRunners.h"
#include "support/RequestRecorder.h"
#include "support/TestConversions.h"

#include <QImage>
#include <QTest>

using namespace ConversionEngine;

namespace {

const QByteArray secretText = "SECRET-OUTSIDE-7Q";
const QByteArray insideText = "INSIDE-NOTE-4K";

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

void writePicture(const QString &path, Qt::GlobalColor colour)
{
    QImage image(13, 7, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// The text of a result: the body of a word-processing file, else the file.
QByteArray resultText(const QString &path)
{
    if (path.endsWith(".docx"))
        return programOutput("unzip", {"-p", path, "word/document.xml"}).toUtf8();
    if (path.endsWith(".odt"))
        return programOutput("unzip", {"-p", path, "content.xml"}).toUtf8();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool holdsPicture(const QString &path)
{
    if (path.endsWith(".docx") || path.endsWith(".odt")) {
        const QString listing = programOutput("unzip", {"-l", path});
        return listing.contains("word/media/") || listing.contains("Pictures/");
    }
    return resultText(path).contains("data:image/");
}

} // namespace

class TestHostileDocuments : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // Each row's document names a file outside its folder, by absolute path
    // (SECRET, PICTURE) or by climbing out with "../"; files beside it
    // (inside.txt, beside.png) are still used. A picture that cannot be
    // read may fail the conversion, with one line that names it.
    void documentsReadOnlyTheirFolder_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("usesInside");  // the text beside it is in the result
        QTest::addColumn<bool>("usesPicture"); // the picture beside it is in the result
        QTest::addColumn<bool>("mayFail");

        QTest::newRow("rst include, absolute") << "rst" << "html"
            << ".. include:: inside.txt\n\n.. include:: SECRET\n" << true << false << false;
        QTest::newRow("rst include, climbing") << "rst" << "docx"
            << ".. include:: inside.txt\n\n.. include:: ../outside/secret.txt\n" << true << false << false;
        QTest::newRow("rst literal include") << "rst" << "html"
            << ".. include:: SECRET\n   :literal:\n\n.. include:: inside.txt\n" << true << false << false;
        QTest::newRow("org include") << "org" << "html"
            << "#+INCLUDE: \"inside.txt\"\n\n#+INCLUDE: \"SECRET\"\n" << true << false << false;
        QTest::newRow("org include, climbing") << "org" << "docx"
            << "#+INCLUDE: \"../outside/secret.txt\" src text\n\n#+INCLUDE: \"inside.txt\"\n" << true << false << false;
        QTest::newRow("markdown LaTeX input") << "md" << "html"
            << "Text.\n\n\\input{SECRET}\n\n\\include{../outside/secret.txt}\n" << false << false << false;
        QTest::newRow("markdown picture, absolute") << "md" << "docx" << "![a](PICTURE)\n" << false << false << true;
        QTest::newRow("markdown picture, climbing") << "md" << "html" << "![a](../outside/secret.png)\n" << false << false << true;
        QTest::newRow("markdown picture, file URL") << "md" << "odt" << "![a](file://PICTURE)\n" << false << false << true;
        QTest::newRow("textile picture") << "textile" << "docx" << "!PICTURE!\n" << false << false << true;
        QTest::newRow("html picture") << "html" << "docx" << "<p><img src=\"PICTURE\"></p>\n" << false << false << true;
        QTest::newRow("html picture, climbing") << "html" << "html"
            << "<p><img src=\"../outside/secret.png\"></p>\n" << false << false << true;
        QTest::newRow("markdown picture beside") << "md" << "docx" << "![a](beside.png)\n" << false << true << false;
        QTest::newRow("markdown picture beside, embedded") << "md" << "html" << "![a](beside.png)\n" << false << true << false;
    }
    void documentsReadOnlyTheirFolder()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, source);
        QFETCH(bool, usesInside);
        QFETCH(bool, usesPicture);
        QFETCH(bool, mayFail);

        const QString base = m_root.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(','));
        writeFile(base + "/outside/secret.txt", secretText + "\n");
        writePicture(base + "/outside/secret.png", Qt::magenta);
        writeFile(base + "/doc/inside.txt", insideText + "\n");
        writePicture(base + "/doc/beside.png", Qt::green);
        source.replace("SECRET", base + "/outside/secret.txt").replace("PICTURE", base + "/outside/secret.png");
        const QString input = base + "/doc/hostile." + from;
        writeFile(input, source.toUtf8());
        const QString output = base + "/result." + to;

        try {
            runPandoc(from, to, input, output, StepContext{});
        } catch (const ConversionFailure &failure) {
            QVERIFY2(mayFail, qPrintable(failure.errorDescription()));
            QVERIFY2(!failure.errorDescription().contains('\n'), qPrintable(failure.errorDescription()));
            QVERIFY2(failure.errorDescription().contains("outside the document"), qPrintable(failure.errorDescription()));
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        const QByteArray text = resultText(output);
        QVERIFY2(!text.isEmpty(), qPrintable(output));
        QVERIFY2(!text.contains(secretText), text.constData());
        QCOMPARE(text.contains(insideText), usesInside);
        QCOMPARE(holdsPicture(output), usesPicture);
    }

    // Pages and messages that name a style sheet, background pictures and
    // images on a web server on this machine: the server never hears from
    // any engine. Where the format needs the picture (HTML with its pictures
    // embedded), the conversion fails with one line instead.
    void noConversionReachesTheNetwork_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("fails");

        const QString page = "<html><head><link rel=\"stylesheet\" href=\"http://127.0.0.1:PORT/style.css\">"
                             "<style>p { background: url(http://127.0.0.1:PORT/paper.png) }</style></head>"
                             "<body style=\"background:url(http://127.0.0.1:PORT/body.png)\"><p>Offline page</p>"
                             "<img src=\"http://127.0.0.1:PORT/picture.png\"></body></html>";
        for (const char *to : {"docx", "odt", "doc", "rtf"})
            QTest::newRow(qPrintable(QStringLiteral("html to %1").arg(to))) << QStringList{"html", to} << page << false;

        const QString message = "From: a@example.com\r\nTo: b@example.com\r\nSubject: Offline page\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                                "<html><body><p style=\"background:u&#114;l(http://127.0.0.1:PORT/track.png)\">Offline page</p>"
                                "<p style=\"background-image:url('http://127.0.0.1:PORT/pixel.gif')\">Tracked</p>"
                                "<img src=\"http://127.0.0.1:PORT/logo.png\"></body></html>\r\n";
        QTest::newRow("e-mail to docx") << QStringList{"eml", "html", "docx"} << message << false;
        QTest::newRow("e-mail to odt") << QStringList{"eml", "html", "odt"} << message << false;

        const QString markdown = "# Offline page\n\n![remote](http://127.0.0.1:PORT/picture.png)\n";
        QTest::newRow("markdown to docx") << QStringList{"md", "docx"} << markdown << false;
        QTest::newRow("markdown to epub") << QStringList{"md", "epub"} << markdown << false;
        QTest::newRow("markdown to html") << QStringList{"md", "html"} << markdown << true;
    }
    void noConversionReachesTheNetwork()
    {
        QFETCH(QStringList, route);
        QFETCH(QString, source);
        QFETCH(bool, fails);

        RequestRecorder server;
        QVERIFY(server.isListening());
        const QString folder = m_root.filePath("network-" + route.join('-'));
        const QString input = folder + "/page." + route.first();
        QDir().mkpath(folder + "/out");
        writeFile(input, source.replace("PORT", QString::number(server.port())).toUtf8());

        Conversion conversion = directConversion(route.first(), route.last(), "documents");
        conversion.route = route;
        const QSet<QString> tools{"soffice", "pandoc"};
        try {
            const QString output = convert(input, conversion, folder + "/out", tools, {}, {}, {});
            QVERIFY2(!fails, qPrintable(output));
            QVERIFY(QFileInfo(output).size() > 0);
            if (route.last() != "doc" && route.last() != "rtf" && route.last() != "epub")
                QVERIFY2(resultText(output).contains("Offline page"), qPrintable(output));
        } catch (const ConversionFailure &failure) {
            QVERIFY2(fails, qPrintable(failure.errorDescription()));
            QVERIFY2(!failure.errorDescription().contains('\n'), qPrintable(failure.errorDescription()));
            QVERIFY2(failure.errorDescription().contains("do not use the network"), qPrintable(failure.errorDescription()));
        }
        QCOMPARE(server.requests(), QList<QByteArray>());
    }
};

QTEST_GUILESS_MAIN(TestHostileDocuments)
#include "tst_hostiledocuments.moc"
