// LibreOffice runs end to end on a fresh profile, results read back with
// pdftotext and unzip.
#include "HollowPackages.h"
#include "RunnerFixtures.h"

#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "converters/engines/EngineRunners.h"
#include "converters/native/NativeConverters.h"
#include "core/Errors.h"
#include "core/ResultWarning.h"
#include "support/ArchiveFixtures.h"
#include "support/FailureCapture.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QImage>
#include <QLocale>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>

#include <atomic>
#include <thread>

using namespace ConversionEngine;

class TestOfficeEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_temp;
    QString m_docx;
    QString m_csv;

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_temp = m_root.filePath("tmp");
        QDir().mkpath(m_temp);
        // A fresh profile and home for soffice.
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        writeFile(m_root.filePath("letter.md"), "# Quarterly letter\n\nThe zebra count rose.\n");
        m_docx = m_root.filePath("letter.docx");
        int code = 0;
        programOutput("pandoc", {"-o", m_docx, m_root.filePath("letter.md")}, &code);
        QCOMPARE(code, 0);
        m_csv = m_root.filePath("table.csv");
        writeFile(m_csv, "name,count\nzebra,3\nokapi,5\n");
    }

    void cleanup() { QCOMPARE(temporaryItems(m_temp), QStringList()); }

    void docxToPdf()
    {
        const QByteArray before = fileDigest(m_docx);
        // Another file system than the temporary folder when one is at hand,
        // so the result has to be copied out rather than renamed.
        const QString shm = QStringLiteral("/dev/shm");
        QTemporaryDir elsewhere(QFileInfo(shm).isWritable() ? shm + "/velmora-XXXXXX" : m_root.filePath("out-XXXXXX"));
        const QString output = elsewhere.filePath("letter.pdf");
        auto recorder = std::make_shared<StepRecorder>();
        runLibreOffice("docx", "pdf", m_docx, output, recordingContext(recorder));
        QVERIFY(programOutput("pdftotext", {output, "-"}).contains("zebra count rose"));
        QCOMPARE(fileDigest(m_docx), before);
        QCOMPARE(recorder->lines.size(), 1);
        QVERIFY(recorder->lines.first().startsWith("soffice -env:UserInstallation=file://"));
    }

    // An office document of a few hundred kilobytes whose text takes 72 MiB
    // unpacked, more than 100 times its size and the 64 MiB any archive may
    // take, is refused before LibreOffice starts (which would read it whole
    // into memory), naming the limit: whatever kind of document it is and
    // whatever its name says, since LibreOffice knows a document by its
    // bytes. The honest documents convert (below).
    void oversizedDocumentIsRefused_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("format"); // the route's and the name's
        QTest::newRow("docx") << "docx" << "docx";
        QTest::newRow("odt") << "odt" << "odt";
        QTest::newRow("docm") << "docx" << "docm";
        QTest::newRow("a docx named doc") << "docx" << "doc";
        QTest::newRow("ott") << "odt" << "ott";
        QTest::newRow("xlsx") << "xlsx" << "xlsx";
        QTest::newRow("xlsm") << "xlsx" << "xlsm";
        QTest::newRow("pptx") << "pptx" << "pptx";
    }
    void oversizedDocumentIsRefused()
    {
        QFETCH(QString, package);
        QFETCH(QString, format);
        const QString input = m_root.filePath("hollow." + format);
        writeFile(input, HollowPackages::package(package, qint64(72) << 20));
        QVERIFY(QFileInfo(input).size() * 100 < qint64(64) << 20);
        const QString output = m_root.filePath("hollow.pdf");
        auto recorder = std::make_shared<StepRecorder>();
        const auto failure = failureOf([&] { runLibreOffice(format, "pdf", input, output, recordingContext(recorder)); });
        QVERIFY2(failure, "the document was converted");
        QCOMPARE(failure->kind(), ConversionFailure::Case::documentTooLarge);
        QCOMPARE(failure->errorDescription(),
                 "“hollow." + format + "” was not converted: its content would take more than "
                     + QLocale::system().formattedDataSize(qint64(64) << 20, 1, QLocale::DataSizeTraditionalFormat)
                     + " once unpacked, over 100 times the document's own size, which is more than LibreOffice is "
                       "given to read.");
        QVERIFY2(recorder->lines.isEmpty(), qPrintable(recorder->lines.join('\n')));
        QVERIFY(!QFileInfo::exists(output));
    }

    // Honest packed documents of every kind convert: a DOCX named as one
    // with macros, a workbook and a presentation LibreOffice wrote.
    void packedDocumentsConvert_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected"); // in the text of the result
        QTest::newRow("docm") << "docm" << "zebra count rose";
        QTest::newRow("xlsx") << "xlsx" << "okapi";
        QTest::newRow("pptx") << "pptx" << "zebra count rose";
    }
    void packedDocumentsConvert()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const QString input = m_root.filePath("honest." + format);
        QFile::remove(input);
        if (format == "docm") {
            QVERIFY(QFile::copy(m_docx, input));
        } else if (format == "xlsx") {
            runLibreOffice("csv", "xlsx", m_csv, input, StepContext{});
        } else {
            const QString pdf = m_root.filePath("slides.pdf");
            runLibreOffice("docx", "pdf", m_docx, pdf, StepContext{});
            runLibreOffice("pdf", "pptx", pdf, input, StepContext{});
        }
        const QString output = m_root.filePath("honest-" + format + ".pdf");
        runLibreOffice(format, "pdf", input, output, StepContext{});
        QVERIFY(programOutput("pdftotext", {output, "-"}).contains(expected));
    }

    // A file named as an office document whose bytes are no such document
    // (20 KB of random bytes, a real DOCX cut after 5,000 bytes as an
    // interrupted download leaves it) is said to be damaged, naming the
    // user's file, before LibreOffice starts, which would import random
    // bytes as text and give a page of garbage: to PDF, and to a picture of
    // the page.
    void damagedDocumentsAreSaid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content"); // "random" or "cut"
        QTest::addColumn<QStringList>("route");
        QTest::newRow("random bytes as docx, to pdf") << "corrupt.docx" << "random" << QStringList{"docx", "pdf"};
        QTest::newRow("random bytes as docx, to webp")
            << "corrupt.docx" << "random" << QStringList{"docx", "pdf", "webp"};
        QTest::newRow("random bytes as doc") << "corrupt.doc" << "random" << QStringList{"doc", "pdf"};
        QTest::newRow("random bytes as xlsx") << "corrupt.xlsx" << "random" << QStringList{"xlsx", "pdf"};
        QTest::newRow("cut docx, to pdf") << "download.docx" << "cut" << QStringList{"docx", "pdf"};
        QTest::newRow("cut docx, to webp") << "download.docx" << "cut" << QStringList{"docx", "pdf", "webp"};
    }
    void damagedDocumentsAreSaid()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(QStringList, route);
        const QString folder = m_root.filePath("damaged");
        QDir().mkpath(folder);
        const QString input = QDir(folder).filePath(name);
        if (content == "random") {
            QList<quint32> words(5 * 1024);
            QRandomGenerator(20).fillRange(words.data(), words.size());
            writeFile(input, QByteArray(reinterpret_cast<const char *>(words.constData()), 20 * 1024));
        } else {
            const QByteArray whole = readFile(m_docx);
            QVERIFY(whole.size() > 5000);
            writeFile(input, whole.left(5000));
        }
        Conversion conversion = directConversion(route.first(), route.last(), "document");
        conversion.route = route;
        QStringList lines;
        const auto failure = failureOf([&] {
            convert(input, conversion, m_root.filePath("damaged-out"), std::nullopt, {},
                    [&lines](const QString &line) { lines.append(line); }, {});
        });
        QVERIFY2(failure, "the document was converted");
        QCOMPARE(failure->kind(), ConversionFailure::Case::damagedDocument);
        QVERIFY2(failure->errorDescription().startsWith("“" + name + "” is damaged and was not converted: "),
                 qPrintable(failure->errorDescription()));
        QVERIFY2(!lines.join('\n').contains("soffice"), qPrintable(lines.join('\n')));
        QVERIFY(QDir(m_root.filePath("damaged-out")).isEmpty());
    }

    // What LibreOffice honestly reads under an office name still converts:
    // RTF saved as DOC, a semicolon-separated table in Latin-1 saved as XLS,
    // a DOCX renamed DOC.
    void textFormsUnderOfficeNamesConvert_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rtf as doc") << "rtf.doc" << QByteArray("{\\rtf1\\ansi The zebra count rose.\\par}") << "zebra count rose";
        QTest::newRow("csv as xls") << "table.xls" << QByteArray("name;count\r\nzebra;3\r\nG\xFCrteltier;5\r\n")
                                    << "zebra";
        QTest::newRow("docx as doc") << "renamed.doc" << QByteArray() << "zebra count rose";
    }
    void textFormsUnderOfficeNamesConvert()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString input = m_root.filePath(name);
        writeFile(input, bytes.isEmpty() ? readFile(m_docx) : bytes);
        const QString output = m_root.filePath(name + ".pdf");
        runLibreOffice(QFileInfo(name).suffix(), "pdf", input, output, StepContext{});
        QVERIFY(programOutput("pdftotext", {output, "-"}).contains(expected));
    }

    // Every reader of packed documents, LibreOffice, pandoc (e-books too) and
    // Velmora's own (in this process and in the textutil stand-in), gets a package only
    // once it was checked: one whose main part inflates to 72 MiB is refused
    // naming the limit, whether it declares that or 1 MiB, one whose end
    // record libzip will not read is refused as damaged, and none of them
    // starts.
    void everyReaderGetsCheckedPackages_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("alteration"); // "sizes", "disks" or "none" (the bulk declared)
        for (const QString reader : {"LibreOffice", "Pandoc", "in process", "textutil"}) {
            for (const QString kind : reader == "Pandoc" ? QStringList{"docx", "odt", "epub"} : QStringList{"docx", "odt"})
                for (const QString alteration : {"sizes", "disks"})
                    QTest::newRow(qPrintable(reader + ", " + kind + ", " + alteration)) << reader << kind << alteration;
        }
        // The engines' refusal of a declared bomb is tested above.
        for (const QString reader : {"in process", "textutil"})
            for (const QString kind : {"docx", "odt"})
                QTest::newRow(qPrintable(reader + ", " + kind + ", declared")) << reader << kind << "none";
    }
    void everyReaderGetsCheckedPackages()
    {
        using namespace HollowPackages;
        QFETCH(QString, reader);
        QFETCH(QString, kind);
        QFETCH(QString, alteration);
        const QByteArray bomb = package(kind, qint64(72) << 20);
        const QString input = m_root.filePath("altered." + kind);
        writeFile(input, alteration == "sizes"   ? withDeclaredSize(bomb, mainPart(kind), 1 << 20)
                         : alteration == "disks" ? withEndRecord(bomb, EndRecord::multiDisk)
                                                 : bomb);
        const QString output = m_root.filePath(reader == "Pandoc" ? "altered.md" : "altered.txt");
        QFile::remove(output);
        auto recorder = std::make_shared<StepRecorder>();
        const StepContext context = recordingContext(recorder);
        std::optional<ConversionFailure> failure;
        try {
            failure = failureOf([&] {
                if (reader == "LibreOffice")
                    runLibreOffice(kind, "txt", input, output, context);
                else if (reader == "Pandoc")
                    runPandoc(kind, "md", input, output, context);
                else if (reader == "textutil")
                    runTextutil(kind, "txt", input, output, context);
                else
                    DocumentPDFRenderer::render(input, kind, output);
            });
        } catch (const PlatformError &error) {
            QFAIL(qPrintable("the reader was reached: " + error.message()));
        }
        QVERIFY2(failure, "the document was converted");
        QVERIFY2(recorder->lines.isEmpty(), qPrintable(recorder->lines.join('\n')));
        QVERIFY(!QFileInfo::exists(output));
        if (alteration == "disks") {
            QCOMPARE(failure->kind(), ConversionFailure::Case::damagedDocument);
            QCOMPARE(failure->errorDescription(),
                     "“altered." + kind + "” is damaged and was not converted: its zip package cannot be read.");
            return;
        }
        const QString engine = reader == "LibreOffice" || reader == "Pandoc" ? reader : "Velmora's own reader";
        QCOMPARE(failure->kind(), ConversionFailure::Case::documentTooLarge);
        QCOMPARE(failure->errorDescription(),
                 "“altered." + kind + "” was not converted: its content would take more than "
                     + QLocale::system().formattedDataSize(qint64(64) << 20, 1, QLocale::DataSizeTraditionalFormat)
                     + " once unpacked, over 100 times the document's own size, which is more than " + engine
                     + " is given to read.");
    }

    // Three runs asked for at once each produce their file (a second soffice
    // on the same profile would silently produce nothing).
    void threeAtOnce()
    {
        std::atomic<int> failures{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 3; ++i) {
            workers.emplace_back([&, i] {
                try {
                    runLibreOffice("csv", "xlsx", m_csv, m_root.filePath(QStringLiteral("table%1.xlsx").arg(i)), StepContext{});
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(failures.load(), 0);
        for (int i = 0; i < 3; ++i) {
            const QString strings =
                programOutput("unzip", {"-p", m_root.filePath(QStringLiteral("table%1.xlsx").arg(i)), "xl/sharedStrings.xml"});
            QVERIFY2(strings.contains("zebra") && strings.contains("okapi"), qPrintable(strings));
        }
    }

    // LibreOffice names its result after its input: a source whose name
    // takes 255 bytes, with no room for a longer extension, still converts.
    void longNamesConvert_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("part"); // where the text lies in the result
        QTest::newRow("odt to docx") << "odt" << "docx" << "word/document.xml";
        QTest::newRow("csv to xlsx") << "csv" << "xlsx" << "xl/sharedStrings.xml";
    }
    void longNamesConvert()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, part);
        const QString folder = m_root.filePath("long-" + from);
        QVERIFY(QDir().mkpath(folder));
        const QString input = folder + "/" + QString(254 - from.size(), 'a') + "." + from;
        QCOMPARE(QFile::encodeName(QFileInfo(input).fileName()).size(), 255);
        if (from == "csv") {
            QVERIFY(QFile::copy(m_csv, input));
        } else {
            int code = 0;
            programOutput("pandoc", {"-o", input, m_root.filePath("letter.md")}, &code);
            QCOMPARE(code, 0);
        }
        const QString output = folder + "/result." + to;
        try {
            runLibreOffice(from, to, input, output, StepContext{});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        }
        const QString text = programOutput("unzip", {"-p", output, part});
        QVERIFY2(text.contains(from == "csv" ? "okapi" : "zebra count rose"), qPrintable(text));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QFileInfo(input).fileName(), "result." + to}));
    }

    // A DOCX cut after 5,000 bytes, as an interrupted download leaves it:
    // LibreOffice writes nothing, and the message names the user's file and
    // says it may be damaged, on the direct route and on one through the PDF.
    void cutDocumentIsNamed_data()
    {
        QTest::addColumn<QStringList>("route");
        QTest::newRow("pdf") << QStringList{"docx", "pdf"};
        QTest::newRow("webp") << QStringList{"docx", "pdf", "png", "webp"};
    }
    void cutDocumentIsNamed()
    {
        QFETCH(QStringList, route);
        const QString folder = m_root.filePath("cut-" + route.last());
        QVERIFY(QDir().mkpath(folder));
        // A sound package whose main part is no XML: it passes the checks
        // made before LibreOffice, which then writes nothing.
        const QString input = QDir(folder).filePath("unreadable.docx");
        writeFile(input,
                  zipArchive({{"[Content_Types].xml",
                               "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                               "content-types\"><Override PartName=\"/word/document.xml\" ContentType=\"application/"
                               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                              {"_rels/.rels",
                               "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                               "2006/relationships\"><Relationship Id=\"r1\" Type=\"http://schemas.openxmlformats.org/"
                               "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                               "</Relationships>"},
                              {"word/document.xml", "not xml <<<"}}));
        Conversion conversion = directConversion("docx", route.last(), "document");
        conversion.route = route;
        conversion.steps = int(route.size()) - 1;
        const auto failure = failureOf([&] {
            convert(input, conversion, std::nullopt, workingToolIDs({}), {}, {}, {});
        });
        QVERIFY2(failure, "the unreadable document was converted");
        QCOMPARE(failure->kind(), ConversionFailure::Case::missingOutput);
        QCOMPARE(failure->errorDescription(),
                 QStringLiteral("LibreOffice could not read “unreadable.docx”; it may be damaged or incomplete."));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"unreadable.docx"});
    }

    // Pictures that pandoc writes as SVG alone, which LibreOffice does not
    // draw, are counted in a warning of the log (which the file's row
    // shows), on every route through LibreOffice; a bitmap picture is drawn
    // and nothing is said.
    void svgOnlyPicturesAreReported_data()
    {
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("route");
        QTest::addColumn<QString>("warning");
        const QString one = "A picture stored only as SVG was left out: LibreOffice does not draw such pictures.";
        QTest::newRow("one svg to pdf") << QStringList{"red.svg"} << QStringList{"docx", "pdf"} << one;
        QTest::newRow("one svg to webp") << QStringList{"red.svg"} << QStringList{"docx", "pdf", "png", "webp"} << one;
        QTest::newRow("two svgs and a png")
            << QStringList{"red.svg", "blue.svg", "green.png"} << QStringList{"docx", "pdf"}
            << "2 pictures stored only as SVG were left out: LibreOffice does not draw such pictures.";
        QTest::newRow("png only") << QStringList{"green.png"} << QStringList{"docx", "pdf"} << QString();
    }
    void svgOnlyPicturesAreReported()
    {
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, route);
        QFETCH(QString, warning);
        const QString folder = m_root.filePath(QStringLiteral("pictures-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(QDir().mkpath(folder));
        QByteArray markdown = "# Pictures\n\n";
        for (const QString &picture : pictures) {
            const QString path = QDir(folder).filePath(picture);
            if (picture.endsWith(".svg")) {
                writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\">"
                                "<rect width=\"120\" height=\"120\" fill=\"" + picture.section('.', 0, 0).toUtf8()
                                    + "\"/></svg>\n");
            } else {
                QImage image(120, 120, QImage::Format_RGB32);
                image.fill(Qt::green);
                QVERIFY(image.save(path));
            }
            markdown += "![](" + picture.toUtf8() + ")\n\n";
        }
        writeFile(QDir(folder).filePath("pictures.md"), markdown);
        const QString input = QDir(folder).filePath("pictures.docx");
        int code = 0;
        programOutput("pandoc", {"--resource-path", folder, "-o", input, QDir(folder).filePath("pictures.md")}, &code);
        QCOMPARE(code, 0);
        Conversion conversion = directConversion("docx", route.last(), "document");
        conversion.route = route;
        conversion.steps = int(route.size()) - 1;
        auto lines = std::make_shared<QStringList>();
        QString output;
        try {
            output = convert(input, conversion, std::nullopt, workingToolIDs({}), {},
                             [lines](const QString &line) { lines->append(line); }, {});
        } catch (const ConversionFailure &failure) {
            QFAIL(qPrintable(failure.errorDescription()));
        }
        QVERIFY(QFileInfo(output).size() > 0);
        QStringList warnings;
        for (const QString &line : *lines)
            if (const std::optional<QString> said = ResultWarning::fromLogLine(line))
                warnings.append(*said);
        QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
    }

    // A document naming a remote image converts without contacting the server.
    void remoteLinksAreNotFetched()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString html = m_root.filePath("page.html");
        writeFile(html, QStringLiteral("<html><body><p>Hello offline</p><img src=\"http://127.0.0.1:%1/x.png\"></body></html>")
                            .arg(server.serverPort()).toUtf8());
        const QString output = m_root.filePath("page.docx");
        runLibreOffice("html", "docx", html, output, StepContext{});
        QVERIFY(QFileInfo(output).size() > 0);
        QTest::qWait(100);
        QVERIFY(!server.hasPendingConnections());
    }

    // A document whose Basic macro, bound to its opening (OnLoad, the event
    // "dom:load"), writes a canary into the document itself, where the
    // sandbox cannot keep it from writing: the result shows whether it ran.
    // Opened with macros allowed, it runs; converted, it must not.
    void documentMacrosDoNotRun()
    {
        const QString document = m_root.filePath("macro.fodt");
        const QByteArray source = "Sub Main\n  ThisComponent.getText().insertString(ThisComponent.getText().getEnd(), "
                                  "\" MACRO-RAN\", False)\nEnd Sub\n";
        writeFile(document,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                  "xmlns:script=\"urn:oasis:names:tc:opendocument:xmlns:script:1.0\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:ooo=\"http://openoffice.org/2004/office\" "
                  "xmlns:dom=\"http://www.w3.org/2001/xml-events\" "
                  "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
                  "<office:scripts><office:script script:language=\"ooo:Basic\"><ooo:libraries>"
                  "<ooo:library-embedded ooo:name=\"Standard\"><ooo:module ooo:name=\"Module1\"><ooo:source-code>"
                      + source
                      + "</ooo:source-code></ooo:module></ooo:library-embedded></ooo:libraries></office:script>"
                        "<office:event-listeners><script:event-listener script:language=\"ooo:script\" "
                        "script:event-name=\"dom:load\" xlink:type=\"simple\" xlink:href=\"vnd.sun.star.script:"
                        "Standard.Module1.Main?language=Basic&amp;location=document\"/></office:event-listeners>"
                        "</office:scripts>\n<office:body><office:text><text:p>Hello macro</text:p></office:text>"
                        "</office:body></office:document>\n");
        const QString output = m_root.filePath("macro.pdf");
        runLibreOffice("fodt", "pdf", document, output, StepContext{});
        int status = -1;
        const QString text = programOutput("pdftotext", {output, "-"}, &status);
        QCOMPARE(status, 0);
        QVERIFY2(text.contains("Hello macro"), qPrintable(text));
        QVERIFY2(!text.contains("MACRO-RAN"), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestOfficeEndToEnd)
#include "tst_officeendtoend.moc"
