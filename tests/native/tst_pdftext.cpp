// PDF to text: the text layer, recognition of scanned pages, Markdown lines.
#include "NativeFixtures.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "converters/native/NativeConverters.h"
#include "converters/native/PdfTextPlan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>

#include <algorithm>

using namespace NativeFixtures;

class TestPdfText : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A missing or unreadable file gives an empty string, so a comparison against expected text
    // fails instead of throwing.
    static QString readText(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void textLayerPlainPages()
    {
        const QString pdf = path(QStringLiteral("three.pdf"));
        writeTextPdf(pdf, {QStringLiteral("Alpha page"), QStringLiteral("Beta page"), QStringLiteral("Gamma page")});
        const QString out = path(QStringLiteral("three.txt"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertPDFToText(pdf, out, false, recordingContext(recorder));
        // Pages are joined by a blank line, a form feed and another blank line, and the file ends
        // with exactly one newline.
        QCOMPARE(readText(out), QStringLiteral("Alpha page\n\n\f\n\nBeta page\n\n\f\n\nGamma page\n"));
        // One fraction per page, 1/3, 2/3 and 1, in page order.
        QCOMPARE(recorder->fractions, (QList<double>{1.0 / 3, 2.0 / 3, 1.0}));
        // A document with a text layer logs nothing; only recognition of scanned pages writes a
        // line, as the scanned test shows.
        QVERIFY(recorder->lines.isEmpty());
    }

    void markdownEscapesLineStartsAndMarkup()
    {
        const QString pdf = path(QStringLiteral("Report.pdf"));
        // The first page's lines each begin with something Markdown could read as markup: a list
        // dash, a heading hash, an ordered-list number, a bare year, a plain count and raw HTML.
        writeTextPdf(pdf, {QStringLiteral("- dash\n# hash\n1. First\n2024 ended. Then\n3 apples\n"
                                          "<img src=x onerror=alert(1)>\nplain < text"),
                           QString(), QStringLiteral("last")});
        const QString out = path(QStringLiteral("Report.md"));
        auto recorder = std::make_shared<Recorder>();
        // The heading "# Report" comes from the output file's base name. "1. First" and "2024
        // ended. Then" get a leading backslash but "3 apples" does not, and every "<" is escaped,
        // including the one mid-line.
        ConversionEngine::convertPDFToText(pdf, out, true, recordingContext(recorder));
        const QString text = readText(out);
        QVERIFY2(text.startsWith(QStringLiteral("# Report\n\n\\- dash\n\\# hash\n\\1. First\n\\2024 ended. Then\n3 apples\n"
                                               "\\<img src=x onerror=alert(1)>\nplain \\< text\n\n---\n\n")),
                 qPrintable(text));
        // The empty middle page still stands between two separators.
        QVERIFY2(text.endsWith(QStringLiteral("\n\n---\n\n\n\n---\n\nlast\n")), qPrintable(text));
        // Line endings in the output are "\n" only.
        QVERIFY(!text.contains(QStringLiteral("\r")));
    }

    // A numeral outside the basic plane starts a line like a digit does. The
    // page's font maps the code "A" to MATHEMATICAL BOLD DIGIT ONE.
    void markdownEscapesNumeralsBeyondTheBasicPlane()
    {
        const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def "
                                "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <D835DFCF> "
                                "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
        // The content stream draws the font code "A" at the start of two lines, 20 points apart:
        // first followed by a period, then by a space.
        const QByteArray content = "BT /F1 14 Tf 60 700 Td (A. Bold one) Tj 0 -20 Td (A bold) Tj ET";
        const QList<QByteArray> objects{
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
            "/Contents 5 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Length " + QByteArray::number(cmap.size()) + " >>\nstream\n" + cmap + "\nendstream",
        };
        // A one-page PDF is assembled by hand. Objects are numbered from 1 in list order, matching
        // references such as "2 0 R" and "6 0 R".
        QByteArray pdfData = "%PDF-1.4\n";
        // The xref has one entry per object plus entry 0, which is the free-list head with
        // generation 65535.
        QByteArray xref = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // Each object's offset is the buffer size just before that object is appended,
            // zero-padded to ten digits as the xref entry format requires.
            xref += QByteArray::number(pdfData.size()).rightJustified(10, '0') + " 00000 n \n";
            pdfData += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        // startxref must point at the byte where the xref table begins, which is the buffer size
        // after the last object.
        const qsizetype start = pdfData.size();
        pdfData += xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(start) + "\n%%EOF\n";
        const QString pdf = path(QStringLiteral("Numerals.pdf"));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdfData);
        file.close();

        const QString out = path(QStringLiteral("Numerals.md"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertPDFToText(pdf, out, true, recordingContext(recorder));
        // The numeral followed by a period is escaped like "1. First". The same numeral followed
        // by a space is not, like "3 apples".
        QCOMPARE(readText(out), QStringLiteral("# Numerals\n\n\\\U0001D7CF. Bold one\n\U0001D7CF bold\n"));
    }

    void scannedPageIsRecognized()
    {
        const QString pdf = path(QStringLiteral("scan.pdf"));
        // The PDF holds only a picture of two text lines and has no text layer, so any text can
        // only come from recognition.
        writeImagePdf(pdf, textPicture({QStringLiteral("Velmora reads scanned pages"), QStringLiteral("Quick brown fox")}));
        const QString out = path(QStringLiteral("scan.txt"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertPDFToText(pdf, out, false, recordingContext(recorder));
        const QString text = readText(out);
        // Fragments are checked rather than the whole text, so small recognition differences do
        // not fail the test.
        QVERIFY2(text.contains(QStringLiteral("scanned pages")) && text.contains(QStringLiteral("brown fox")), qPrintable(text));
        // Exactly one line is logged, and it counts the single recognised page.
        QCOMPARE(recorder->lines, QStringList{QStringLiteral("Text recognition read 1 scanned page")});
    }

    // Recognition works on the thread that asks for it: Tesseract's OpenMP
    // teams, whose threads spin while they wait and stay on afterwards, are
    // never started. Such threads carry the name of the thread that started
    // them (here the test's own); Qt's pooled threads are named so.
    void recognitionStartsNoThreads()
    {
        // Reads a task's comm file under /proc, which only exists on Linux, and trims the newline.
        // A task that cannot be opened gives an empty name.
        const auto nameOf = [](const QString &task) {
            QFile comm(task + QStringLiteral("/comm"));
            return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        };
        // The process's own comm is the test thread's name, which new threads would carry.
        const QByteArray own = nameOf(QStringLiteral("/proc/self"));
        // Lists the thread IDs under /proc/self/task whose name matches the process's own name.
        const auto threads = [&] {
            QStringList named;
            const QDir tasks(QStringLiteral("/proc/self/task"));
            for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (nameOf(tasks.filePath(task)) == own)
                    named.append(task);
            return named;
        };
        // The snapshot is taken before the conversion, so threads that were already running are
        // not counted.
        const QStringList before = threads();
        const QString scan = path(QStringLiteral("threads-scan.pdf"));
        writeImagePdf(scan, textPicture({QStringLiteral("Velmora reads scanned pages")}));
        // A default StepContext is passed, with no recorder and no stop token.
        ConversionEngine::convertPDFToText(scan, path(QStringLiteral("threads-scan.txt")), false, StepContext{});
        QVERIFY(readText(path(QStringLiteral("threads-scan.txt"))).contains(QStringLiteral("scanned pages")));
        // Thread IDs from the snapshot are removed, leaving only matching threads that appeared
        // during the conversion and are still alive.
        QStringList added = threads();
        for (const QString &thread : before)
            added.removeAll(thread);
        QVERIFY2(added.isEmpty(), qPrintable(added.join(QStringLiteral(", "))));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("failure");
        // The failure case is stored as an int because the table column holds int, not the enum
        // type.
        QTest::newRow("blank page") << "blank" << int(ConversionFailure::Case::noText);
        QTest::newRow("not a pdf") << "garbage" << int(ConversionFailure::Case::unreadablePDF);
        QTest::newRow("encrypted") << "encrypted" << int(ConversionFailure::Case::unreadablePDF);
    }
    void failures()
    {
        QFETCH(QString, kind);
        QFETCH(int, failure);
        const QString pdf = path(kind + QStringLiteral(".pdf"));
        if (kind == QStringLiteral("blank")) {
            // A null QImage gives a page with neither text nor anything to recognise.
            writeImagePdf(pdf, QImage());
        } else if (kind == QStringLiteral("garbage")) {
            QFile f(pdf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is not a PDF document");
        } else {
            if (!hasProgram(QStringLiteral("qpdf")))
                QSKIP("qpdf is not installed (scripts/setup.sh installs it): no encrypted fixture");
            const QString plain = path(QStringLiteral("plain.pdf"));
            writeTextPdf(plain, {QStringLiteral("secret")});
            // qpdf encrypts with 256-bit keys, a user password and an owner password, so the
            // output cannot be opened without a password.
            QCOMPARE(run(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                                  QStringLiteral("256"), QStringLiteral("--"), plain, pdf})
                         .exitCode,
                     0);
        }
        const QString out = path(kind + QStringLiteral(".txt"));
        auto recorder = std::make_shared<Recorder>();
        try {
            ConversionEngine::convertPDFToText(pdf, out, false, recordingContext(recorder));
            QFAIL("the conversion succeeded");
        } catch (const ConversionFailure &error) {
            // Every row's failure carries its kind and names the input PDF as the first path.
            QCOMPARE(int(error.kind()), failure);
            QCOMPARE(error.first(), pdf);
        }
        // No output file is left behind after the failure.
        QVERIFY(!QFile::exists(out));
        // Nothing is logged before failing, not even a recognition line for the blank page.
        QVERIFY(recorder->lines.isEmpty());
    }

    // A long document is read by helper processes, a run of pages each; a
    // helper that is missing, fails or answers wrongly leaves its pages to
    // this process. The text is the same either way, page for page.
    void longDocumentThroughHelpers_data()
    {
        QTest::addColumn<QString>("helper");  // the helper folder's pdfpagetext script; empty: none
        QTest::addColumn<bool>("used");
        // The script appends its second and third arguments, read below as a run's first and end
        // page, to a "runs" file next to itself. It then executes the built pdfpagetext with all
        // its arguments, and %1 is filled with that path.
        QTest::newRow("helpers") << QStringLiteral("#!/bin/sh\necho \"$2 $3\" >> \"$(dirname \"$0\")/runs\"\n"
                                                   "exec \"%1\" \"$@\"\n")
                                        .arg(QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/pdfpagetext"))
                                 << true;
        // The helper writes to stderr and exits with status 3, so its run must be read by this
        // process.
        QTest::newRow("helper fails") << QStringLiteral("#!/bin/sh\necho broken >&2\nexit 3\n") << false;
        // The helper prints a one-element JSON array, which does not match the run it was given.
        QTest::newRow("helper answers wrongly") << QStringLiteral("#!/bin/sh\necho '[\"one page\"]'\n") << false;
        // Its run is read here and the helper stopped: the conversion ends.
        QTest::newRow("helper never answers") << QStringLiteral("#!/bin/sh\nexec sleep 3600\n") << false;
        // An empty script means no file is written, so the helper folder exists but holds no
        // pdfpagetext.
        QTest::newRow("no helper") << QString() << false;
    }
    void longDocumentThroughHelpers()
    {
        QFETCH(QString, helper);
        QFETCH(bool, used);
        QStringList pages;
        // Long enough for helpers planned before the first page is read.
        constexpr int pageCount = 60;
        for (int i = 1; i <= pageCount; ++i)
            pages.append(i == 17 ? QString() : QStringLiteral("Page %1 of sixty").arg(i));
        const QString pdf = path(QStringLiteral("sixty.pdf"));
        // The PDF is written once and reused by later rows, since the shared temporary directory
        // keeps it.
        if (!QFile::exists(pdf))
            writeTextPdf(pdf, pages);

        QTemporaryDir helperDir;
        if (!helper.isEmpty()) {
            QFile script(helperDir.filePath(QStringLiteral("pdfpagetext")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(helper.toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // The variable is saved and restored around the conversion so later rows and slots do not
        // inherit this row's helper folder.
        const QByteArray saved = qgetenv("VELMORA_HELPER_DIR");
        qputenv("VELMORA_HELPER_DIR", helperDir.path().toUtf8());
        const QString out = path(QStringLiteral("sixty.txt"));
        auto recorder = std::make_shared<Recorder>();
        ConversionEngine::convertPDFToText(pdf, out, false, recordingContext(recorder));
        qputenv("VELMORA_HELPER_DIR", saved);

        // The expected text is the same in every row: pages joined as in textLayerPlainPages, with
        // page 17 empty.
        QCOMPARE(readText(out), pages.join(QStringLiteral("\n\n\f\n\n")) + QLatin1Char('\n'));
        QVERIFY(!recorder->fractions.isEmpty());
        QCOMPARE(recorder->fractions.last(), 1.0);
        // Fractions never go backwards and end at 1, even when helper runs finish out of order.
        QVERIFY(std::is_sorted(recorder->fractions.cbegin(), recorder->fractions.cend()));
        // Helpers, where the plan started any (it counts the cores idle at
        // that moment), read the last pages, one run each, in order and
        // without gaps.
        if (used && QFile::exists(helperDir.filePath(QStringLiteral("runs")))) {
            QStringList runs = readText(helperDir.filePath(QStringLiteral("runs"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // Helpers append to the file in the order they finish, so the lines are sorted by
            // their first page before checking.
            std::sort(runs.begin(), runs.end(), [](const QString &a, const QString &b) {
                return a.section(QLatin1Char(' '), 0, 0).toInt() < b.section(QLatin1Char(' '), 0, 0).toInt();
            });
            // Runs are half-open page ranges. Each must start where the previous one ended, and
            // the last must end at 60, so the helper runs tile a tail of the document. The first
            // helper page is above 0 because this process reads the start.
            int next = runs.first().section(QLatin1Char(' '), 0, 0).toInt();
            QVERIFY(next > 0);
            for (const QString &run : runs) {
                QCOMPARE(run.section(QLatin1Char(' '), 0, 0).toInt(), next);
                next = run.section(QLatin1Char(' '), 1, 1).toInt();
            }
            QCOMPARE(next, pageCount);
        }
    }

    // Helpers start only where they win back their start: never for a short
    // document or one core, more of them for long documents of costly pages.
    // This process always reads the first run; the runs cover the remaining
    // pages once, in order.
    void helperPlan_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::addColumn<double>("pageMs");
        QTest::addColumn<double>("startMs");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("helpers");
        // Rows vary document length, per-page cost, helper start cost and core count. The expected
        // helper counts follow from PdfTextPlan::split and are compared exactly.
        QTest::newRow("36 cheap pages") << 2 << 36 << 1.0 << 60.0 << 8 << 0;
        QTest::newRow("10 costly pages") << 2 << 10 << 5.0 << 60.0 << 8 << 0;
        QTest::newRow("284 pages, one core") << 2 << 284 << 3.0 << 60.0 << 1 << 0;
        QTest::newRow("284 pages, two cores") << 2 << 284 << 3.0 << 60.0 << 2 << 1;
        QTest::newRow("108 cheap pages, eight cores") << 2 << 108 << 1.0 << 60.0 << 8 << 1;
        QTest::newRow("284 pages, eight cores") << 2 << 284 << 3.0 << 60.0 << 8 << 6;
        QTest::newRow("5,000 pages, 32 cores") << 2 << 5000 << 3.0 << 60.0 << 32 << 8;
        // With first equal to end there are no pages left, and a single empty run is expected.
        QTest::newRow("nothing left") << 3 << 3 << 3.0 << 60.0 << 8 << 0;
    }
    void helperPlan()
    {
        QFETCH(int, first);
        QFETCH(int, end);
        QFETCH(double, pageMs);
        QFETCH(double, startMs);
        QFETCH(int, cores);
        QFETCH(int, helpers);
        // Milliseconds from the table are passed as seconds.
        const QList<PdfTextPlan::Run> runs = PdfTextPlan::split(first, end, pageMs / 1000, startMs / 1000, cores);
        // The first run always belongs to this process, so there is one run more than there are
        // helpers.
        QCOMPARE(runs.size(), helpers + 1);
        int next = first;
        for (const PdfTextPlan::Run &run : runs) {
            QCOMPARE(run.first, next);
            // Every run is non-empty, except the single run of the "nothing left" row.
            QVERIFY(run.end > run.first || (runs.size() == 1 && first == end));
            next = run.end;
        }
        // Chaining each run's end to the next run's first, and ending at end, shows the runs cover
        // [first, end) with no gap or overlap.
        QCOMPARE(next, end);
        if (helpers > 0) {
            // This process, starting at once, takes more than a helper.
            QVERIFY(runs[0].end - runs[0].first > runs[1].end - runs[1].first);
        }
    }

    // A long document is planned before its first page is read, in
    // ordinary pages; a shorter one waits for what its first pages cost.
    void helperPlanAhead_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("cores");
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<int>("helpers");
        // 36 pages are not planned ahead but 48 are. Among the planned-ahead rows, one core gives
        // no helpers and more pages or cores give more.
        QTest::newRow("36 pages") << 36 << 8 << false << 0;
        QTest::newRow("48 pages, eight cores") << 48 << 8 << true << 2;
        QTest::newRow("108 pages, eight cores") << 108 << 8 << true << 4;
        QTest::newRow("284 pages, eight cores") << 284 << 8 << true << 7;
        QTest::newRow("284 pages, one core") << 284 << 1 << true << 0;
        QTest::newRow("5,000 pages, 32 cores") << 5000 << 32 << true << 8;
    }
    void helperPlanAhead()
    {
        QFETCH(int, pages);
        QFETCH(int, cores);
        QFETCH(bool, ahead);
        QFETCH(int, helpers);
        // For rows that do not plan ahead, only that answer is checked.
        QCOMPARE(PdfTextPlan::planAhead(pages), ahead);
        if (!ahead)
            return;
        const QList<PdfTextPlan::Run> runs = PdfTextPlan::splitAhead(pages, cores);
        QCOMPARE(runs.size(), helpers + 1);
        // A plan made ahead starts at page 0 and must reach the page count, with non-empty runs
        // that join end to start.
        QCOMPARE(runs.first().first, 0);
        QCOMPARE(runs.last().end, pages);
        for (qsizetype k = 1; k < runs.size(); ++k) {
            QCOMPARE(runs[k].first, runs[k - 1].end);
            QVERIFY(runs[k].end > runs[k].first);
        }
    }

    void cancellationStopsBeforeTheNextPage()
    {
        const QString pdf = path(QStringLiteral("cancel.pdf"));
        writeTextPdf(pdf, {QStringLiteral("one"), QStringLiteral("two")});
        std::stop_source stop;
        // Stop is requested before the call, so the conversion must end before reading its first
        // page.
        stop.request_stop();
        auto recorder = std::make_shared<Recorder>();
        QVERIFY_THROWS_EXCEPTION(CancellationError,
                                 ConversionEngine::convertPDFToText(pdf, path(QStringLiteral("cancel.txt")), false,
                                                                    recordingContext(recorder, stop.get_token())));
        // No page was finished, so no fraction was reported.
        QVERIFY(recorder->fractions.isEmpty());
    }
};

QTEST_MAIN(TestPdfText)
#include "tst_pdftext.moc"
