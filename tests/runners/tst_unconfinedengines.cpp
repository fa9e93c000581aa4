// On a machine where bubblewrap cannot make a sandbox (here: a bwrap that
// fails its start as it does without user namespaces), the reason is named,
// and LibreOffice still reads nothing outside the document: its profile keeps
// linked pictures out, and what the profile cannot hold is refused with a
// reason that names the missing sandbox.
#include "RunnerFixtures.h"

#include "converters/engines/EngineRunners.h"
#include "documents/DocumentPackages.h"
#include "converters/engines/EngineSandbox.h"
#include "converters/native/NativeConverters.h"
#include "core/ConversionFailure.h"
#include "core/process/BubblewrapCheck.h"
#include "support/FailureCapture.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QTest>

#include <functional>
#include <memory>

using namespace ConversionEngine;

using Runner = std::function<void(const QString &input, const QString &output, const StepContext &)>;
Q_DECLARE_METATYPE(Runner)

namespace {

// What a result holds of pictures: the images of a PDF, the media of a
// Word or OpenDocument package.
int picturesIn(const QString &file)
{
    if (file.endsWith(QLatin1String(".pdf"))) {
        const QStringList lines = programOutput("pdfimages", {"-list", file}).split('\n', Qt::SkipEmptyParts);
        return int(lines.size()) - 2; // two header lines
    }
    int count = 0;
    for (const QString &line : programOutput("unzip", {"-l", file}).split('\n'))
        if (line.contains(QLatin1String("media/")) || line.contains(QLatin1String("Pictures/")))
            ++count;
    return count;
}

// The text of a PDF.
QString textOf(const QString &pdf)
{
    return programOutput("pdftotext", {pdf, "-"});
}

} // namespace

class TestUnconfinedEngines : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_documents;
    QString m_picture; // outside the documents' folder
    QString m_failingBwrap;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        m_documents = m_root.filePath("documents");
        QVERIFY(QDir().mkpath(m_temp) && QDir().mkpath(m_documents));
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        // A bubblewrap that fails its start as it does in a container without
        // user namespaces, first on the search path before anything runs.
        const QString tools = m_root.filePath("tools");
        QDir().mkpath(tools);
        m_failingBwrap = QDir(tools).filePath("bwrap");
        writeFile(m_failingBwrap, "#!/bin/sh\necho 'bwrap: setting up uid map: Permission denied' >&2\nexit 1\n");
        QFile::setPermissions(m_failingBwrap, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(tools) + ':' + qgetenv("PATH"));

        m_picture = m_root.filePath("private/holiday.png");
        QDir().mkpath(QFileInfo(m_picture).absolutePath());
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(QColor(220, 20, 20));
        QVERIFY(picture.save(m_picture));
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    // The reason bubblewrap makes no sandbox is named, whether it is
    // missing or fails its start; the runners act on it.
    void theReasonIsNamed_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "no-such-folder/bwrap" << "bubblewrap (bwrap) is not installed";
        QTest::newRow("failing its start") << "tools/bwrap"
                                           << "bubblewrap cannot start here: setting up uid map: Permission denied";
    }
    void theReasonIsNamed()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        QCOMPARE(BubblewrapCheck::problem(m_root.filePath(program)), std::optional<QString>(reason));
        QVERIFY(!EngineSandbox::isAvailable());
        QCOMPARE(EngineSandbox::problem(),
                 std::optional<QString>("bubblewrap cannot start here: setting up uid map: Permission denied"));
    }

    // A run without the sandbox says so in the conversion's own log, naming
    // the engine and the reason, whichever engine it is; and it converts.
    void eachRunSaysItIsUnconfined_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<Runner>("runner");
        QTest::newRow("Pandoc") << "Pandoc" << "notes.md" << "notes.html"
                                << Runner([](auto in, auto out, auto c) { runPandoc("md", "html", in, out, c); });
        QTest::newRow("LibreOffice") << "LibreOffice" << "notes.txt" << "notes.pdf"
                                     << Runner([](auto in, auto out, auto c) { runLibreOffice("txt", "pdf", in, out, c); });
        QTest::newRow("FFmpeg") << "FFmpeg" << "tone.wav" << "tone.mp3"
                                << Runner([](auto in, auto out, auto c) { runFFmpeg("wav", "mp3", in, out, c); });
        QTest::newRow("a stand-in") << "textutil" << "notes.txt" << "notes.html"
                                    << Runner([](auto in, auto out, auto c) { runTextutil("txt", "html", in, out, c); });
        QTest::newRow("ImageMagick") << "ImageMagick" << "photo.png" << "photo.pcx"
                                     << Runner([](auto in, auto out, auto c) { runMagick("png", "pcx", in, out, c); });
        QTest::newRow("msgconvert") << "msgconvert" << "report.msg" << "report.eml"
                                    << Runner([](auto in, auto out, auto c) { convertMSGToEML(in, out, c); });
        QTest::newRow("unar") << "unar" << "book.cbz" << "book.pdf"
                              << Runner([](auto in, auto out, auto c) { convertComicToPDF(in, out, "unar", c); });
    }
    void eachRunSaysItIsUnconfined()
    {
        QFETCH(QString, engine);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(Runner, runner);
        QTemporaryDir folder(QDir(m_documents).filePath("run-XXXXXX"));
        QVERIFY(folder.isValid());
        if (input.endsWith(".png"))
            QVERIFY(QFile::copy(m_picture, folder.filePath(input)));
        else if (input.endsWith(".msg"))
            QVERIFY(writeOutlookMessage(folder.filePath(input)));
        else if (input.endsWith(".cbz"))
            QVERIFY(writeComicBook(folder.filePath(input), 2));
        else
            writeFile(folder.filePath(input), input.endsWith(".wav") ? squareToneWav(8000, 4000) : "Greetings.\n");
        const auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runner(folder.filePath(input), folder.filePath(output), recordingContext(recorder)); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        QVERIFY(QFileInfo(folder.filePath(output)).size() > 0);
        const QString note =
            engine + " runs without confinement: bubblewrap cannot start here: setting up uid map: Permission denied";
        QVERIFY2(recorder->lines.contains(note), qPrintable(recorder->lines.join('\n')));
    }

    // An RTF naming a picture outside its folder by INCLUDEPICTURE: the
    // profile cannot keep LibreOffice's RTF reader from loading it, so
    // without the sandbox the RTF is refused, naming the sandbox and what to
    // do about it. LibreOffice knows RTF by its first bytes, so one named as
    // another kind of document is refused as well.
    void rtfIsRefusedWithoutTheSandbox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("lead"); // what comes before the RTF
        QTest::newRow("pdf") << "postcard.rtf" << "rtf" << "pdf" << QByteArray();
        QTest::newRow("docx") << "postcard.rtf" << "rtf" << "docx" << QByteArray();
        QTest::newRow("odt") << "postcard.rtf" << "rtf" << "odt" << QByteArray();
        QTest::newRow("RTF named .doc") << "invoice.doc" << "doc" << "pdf" << QByteArray();
        QTest::newRow("RTF named .html") << "invoice.html" << "html" << "pdf" << QByteArray();
        QTest::newRow("RTF named .odt") << "invoice.odt" << "odt" << "pdf" << QByteArray();
        QTest::newRow("RTF named .docx") << "invoice.docx" << "docx" << "pdf" << QByteArray();
    }
    void rtfIsRefusedWithoutTheSandbox()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QByteArray, lead);
        const QString input = QDir(m_documents).filePath(name);
        writeFile(input, lead
                             + QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard Greetings.\\par\n"
                                              "{\\field{\\*\\fldinst { INCLUDEPICTURE \"%1\" \\\\* MERGEFORMAT }}{\\fldrslt { }}}\\par}\n")
                                   .arg(QUrl::fromLocalFile(m_picture).toString())
                                   .toUtf8());
        const QString output = QDir(m_documents).filePath(QFileInfo(name).completeBaseName() + "." + target);
        const auto failure = failureOf([&] { runLibreOffice(from, target, input, output, StepContext{}); });
        const int pictures = QFile::exists(output) ? picturesIn(output) : 0;
        QFile::remove(output);
        QFile::remove(input);
        QCOMPARE(pictures, 0);
        QVERIFY(failure);
        // bubblewrap is there but cannot start: the advice is about that.
        QVERIFY2(failure->second().contains(name) && failure->second().contains("sandbox")
                     && failure->second().contains("setting up uid map: Permission denied")
                     && failure->second().contains("user namespaces") && !failure->second().contains("Install bubblewrap"),
                 qPrintable(failure->second()));
    }

    // A document that only looks like RTF is not one to LibreOffice, which
    // reads RTF only when "{\\rtf" is its very first bytes and never when
    // the route names the reader: it converts without the sandbox, as the
    // text it is, and the picture its field names stays out.
    void rtfLookalikeConvertsWithoutTheSandbox_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("lead"); // what comes before "{\\rtf"
        QTest::newRow("text file") << "postcard.txt" << "txt" << QByteArray();
        QTest::newRow("after a byte order mark") << "postcard.docx" << "docx" << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("after blank lines") << "postcard.doc" << "doc" << QByteArray("\r\n \n");
    }
    void rtfLookalikeConvertsWithoutTheSandbox()
    {
        QFETCH(QString, name);
        QFETCH(QString, from);
        QFETCH(QByteArray, lead);
        const QString input = QDir(m_documents).filePath(name);
        writeFile(input, lead
                             + QStringLiteral("{\\rtf1\\ansi Greetings.\\par\n"
                                              "{\\field{\\*\\fldinst { INCLUDEPICTURE \"%1\" }}{\\fldrslt { }}}\\par}\n")
                                   .arg(QUrl::fromLocalFile(m_picture).toString())
                                   .toUtf8());
        const QString output = QDir(m_documents).filePath(QFileInfo(name).completeBaseName() + ".pdf");
        const auto failure = failureOf([&] { runLibreOffice(from, "pdf", input, output, StepContext{}); });
        QVERIFY2(!failure, failure ? qPrintable(failure->second()) : "");
        const QString text = textOf(output);
        const int pictures = picturesIn(output);
        QFile::remove(output);
        QFile::remove(input);
        QVERIFY2(text.contains("rtf1") && text.contains("Greetings."), qPrintable(text));
        QCOMPARE(pictures, 0);
    }

    // Other documents convert without the sandbox, and the profile keeps a
    // picture they link from outside their folder out of the result (a PDF
    // shows whether it was loaded; a package result keeps the link itself,
    // as it does in the sandbox).
    void linkedPictureStaysOutWithoutTheSandbox()
    {
        const QString url = QUrl::fromLocalFile(m_picture).toString();
        const QByteArray package = DocumentPackages::odt(
            "<text:p>Linked greetings <draw:frame draw:name=\"f\" text:anchor-type=\"as-char\" "
            "svg:width=\"2cm\" svg:height=\"1.5cm\"><draw:image xlink:href=\""
            + url.toUtf8() + "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame></text:p>");
        QVERIFY(!package.isEmpty());
        const QString input = QDir(m_documents).filePath("linked.odt");
        writeFile(input, package);
        const QString output = QDir(m_documents).filePath("linked.pdf");
        runLibreOffice("odt", "pdf", input, output, StepContext{});
        QVERIFY2(textOf(output).contains("Linked greetings"), qPrintable(textOf(output)));
        QCOMPARE(picturesIn(output), 0);
        QFile::remove(output);
    }
};

QTEST_GUILESS_MAIN(TestUnconfinedEngines)
#include "tst_unconfinedengines.moc"
