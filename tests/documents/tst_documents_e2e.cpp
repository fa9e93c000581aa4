// Every readable format × every writable format through the textutil
// stand-in, checked by reading the results back with LibreOffice.

#include "ContentFixtures.h"
#include "DocumentFixtures.h"
#include "platform/documents/CompoundFile.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/DocumentWriters.h"
#include "support/ProgramTheme.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtEndian>
#include <QImage>
#include <QTextCursor>
#include <QTextTable>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

using namespace DocumentFixtures;

namespace {

// End-to-end tests convert one rich sample between document formats with the textutil executable
// and check the results by reading them back with LibreOffice and with the program's own readers
// and writers. initTestCase does all of the slow work first: it builds the sources, runs every
// conversion and has LibreOffice read the outputs back in batches. The test slots that follow only
// inspect files in the shared temporary directory and the exit codes stored in m_runs, so every
// slot depends on initTestCase having run to completion.
const QStringList Readable = {"doc", "docx", "htm", "html", "odt", "rtf", "rtfd", "txt", "webarchive", "wordml"};
// Ten readable by six writable formats give the 60 pairs that matrix_data lists and initTestCase
// converts.
const QStringList Writable = {"doc", "docx", "html", "odt", "rtf", "txt"};

// Whether LibreOffice's HTML shows `text` inside the element `tag` (other
// markup may sit between them).
bool wrappedIn(const QString &html, const char *tag, const char *text)
{
    // The tag must appear bare, as in <b>, with no attributes, and the text must fill the element
    // apart from white space and nested tags. For example, "<b><span>boldface words</span></b>"
    // matches, but "<b>boldface words and more</b>" does not.
    const QString t = QString::fromLatin1(tag);
    const QRegularExpression re(QStringLiteral("<%1>(?:\\s*<[^/][^>]*>)*\\s*%2\\s*(?:</[^>]*>\\s*)*</%1>")
                                    .arg(t, QRegularExpression::escape(QString::fromLatin1(text))));
    return re.match(html).hasMatch();
}

// The exit code is -1 when the process did not exit normally, so a crash never reads as success.
struct RunResult {
    int exitCode = -1;
    QByteArray stderrText;
};

// Lines without the white space around them and without trailing empty ones.
QStringList lines(const QString &text)
{
    // For example, " a \n b\n\n" gives ["a", "b"]; empty lines at the start and in the middle are
    // kept.
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        out << line.trimmed();
    while (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

// The content samples that LibreOffice saves as Word 97 documents for the
// .doc reader; the file name is the sample's name with its extension.
const std::vector<ContentFixtures::Sample> &wordSamples()
{
    // The list is built once and reused by initTestCase and wordDocumentsKeepTheirContent_data, so
    // both see the same samples in the same order. That order follows the groups and their
    // contents, not the order of names.
    static const std::vector<ContentFixtures::Sample> samples = [] {
        std::vector<ContentFixtures::Sample> chosen;
        const QStringList names = {"odt notes", "docx text box with a fallback", "odt deletions and insertions",
                                   "odt list styles", "docx drop cap", "docx breaks inside a paragraph"};
        for (const auto &group : {ContentFixtures::notes(), ContentFixtures::textBoxes(), ContentFixtures::trackedChanges(),
                                  ContentFixtures::listLabels(), ContentFixtures::paragraphDetails()})
            for (const ContentFixtures::Sample &s : group)
                if (names.contains(QString::fromLatin1(s.name)))
                    chosen.push_back(s);
        return chosen;
    }();
    return samples;
}

QString fileNameOf(const ContentFixtures::Sample &s)
{
    // For example, a sample named "odt notes" in format "odt" becomes "odt-notes.odt"; LibreOffice
    // later saves it as content/doc/odt-notes.doc.
    return QString::fromLatin1(s.name).replace(QLatin1Char(' '), QLatin1Char('-')) + QLatin1Char('.') + s.format;
}

} // namespace

class DocumentsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void matrix_data();
    void matrix();
    void writingInTheProgramAgreesWithTheStandIn_data();
    void writingInTheProgramAgreesWithTheStandIn();
    void boldAndItalicSurviveRoundTrips_data();
    void boldAndItalicSurviveRoundTrips();
    void tableSurvives_data();
    void tableSurvives();
    void wordDocumentIsRecognisedByLibreOffice();
    void largeWordDocument();
    void readersCarryStructure_data();
    void readersCarryStructure();
    void corruptInputFailsCleanly_data();
    void corruptInputFailsCleanly();
    void wordDocumentsKeepTheirContent_data();
    void wordDocumentsKeepTheirContent();
    void writtenNotesAreNotesInLibreOffice_data();
    void writtenNotesAreNotesInLibreOffice();
    void writtenListsKeepTheirLabelsInLibreOffice_data();
    void writtenListsKeepTheirLabelsInLibreOffice();

private:
    RunResult textutil(const QStringList &args) const;
    bool soffice(const QStringList &args) const;
    // Every file the tests touch lives under the temporary directory, so the relative names used
    // below resolve there.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString readText(const QString &file) const;

    // QTemporaryDir removes itself with all of its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    // LibreOffice's user profile, kept inside m_dir so runs start with a fresh profile.
    QString m_profile;
    // Results of the 60 conversions, keyed as "from>to", for example "rtf>docx".
    QHash<QString, RunResult> m_runs;
};

RunResult DocumentsEndToEnd::textutil(const QStringList &args) const
{
    QProcess p;
    p.start(textutilPath(), args);
    // Each conversion may take up to 60 seconds.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

bool DocumentsEndToEnd::soffice(const QStringList &args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Pointing both HOME and UserInstallation at the private profile keeps LibreOffice away from
    // the user's own settings.
    env.insert(QStringLiteral("HOME"), m_profile);
    p.setProcessEnvironment(env);
    QStringList all = {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                       QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile).toString()};
    all += args;
    p.start(QStringLiteral("soffice"), all);
    // Any timeout after 240 seconds, crash or nonzero exit makes the call fail.
    if (!p.waitForFinished(240000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString DocumentsEndToEnd::readText(const QString &file) const
{
    QFile f(file);
    // An unreadable file gives an empty string, which the callers treat as a failed read-back.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void DocumentsEndToEnd::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QFAIL("LibreOffice (soffice) is required for these tests");
    QVERIFY(QFileInfo::exists(textutilPath()));
    QVERIFY(m_dir.isValid());
    m_profile = path(QStringLiteral("profile"));
    QDir dir(m_dir.path());
    // Every output directory has to exist before the conversions below write into it.
    for (const char *sub : {"src", "out", "back", "backhtml", "trip", "bad", "content", "content/doc", "written",
                            "written/html", "written/txt"})
        QVERIFY(dir.mkpath(QString::fromLatin1(sub)));

    // The rich sample, exported by LibreOffice to each of its formats.
    {
        QFile f(path(QStringLiteral("sample.html")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleHtml());
    }
    // The HTML sample becomes an ODT first, and that ODT is the parent of the doc, docx, rtf and
    // html sources.
    QVERIFY(soffice({"--infilter=HTML (StarWriter)", "--convert-to", "odt", "--outdir", path("src"), path("sample.html")}));
    const QString odt = path(QStringLiteral("src/sample.odt"));
    QVERIFY(QFileInfo::exists(odt));
    QVERIFY(soffice({"--convert-to", "doc:MS Word 97", "--outdir", path("src"), odt}));
    QVERIFY(soffice({"--convert-to", "docx:MS Word 2007 XML", "--outdir", path("src"), odt}));
    QVERIFY(soffice({"--convert-to", "rtf:Rich Text Format", "--outdir", path("src"), odt}));
    QVERIFY(soffice({"--convert-to", "html:HTML (StarWriter)", "--outdir", path("src"), odt}));
    // Word 2003 XML from the docx (the odt's HTML-born properties trip that exporter).
    QVERIFY(soffice({"--convert-to", "xml:MS Word 2003 XML", "--outdir", path("."), path("src/sample.docx")}));
    // LibreOffice names the export after its input, sample.xml, in the --outdir given above, which
    // is m_dir itself, so it is moved next to the other sources.
    QVERIFY(QFile::rename(path("sample.xml"), path("src/sample.wordml")));
    // The .htm source is a byte copy of the .html one.
    QVERIFY(QFile::copy(path("src/sample.html"), path("src/sample.htm")));
    {
        QFile f(path(QStringLiteral("src/sample.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleText());
    }
    {
        QFile f(path(QStringLiteral("src/sample.webarchive")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleWebarchive());
    }
    {
        // An .rtfd is a directory that holds TXT.rtf and the image it refers to.
        QVERIFY(dir.mkpath(QStringLiteral("src/sample.rtfd")));
        QFile rtf(path(QStringLiteral("src/sample.rtfd/TXT.rtf")));
        QVERIFY(rtf.open(QIODevice::WriteOnly));
        rtf.write(sampleRtfForRtfd());
        QFile png(path(QStringLiteral("src/sample.rtfd/dot.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write(samplePng());
    }
    // Each of the ten readable formats must now have a source, because the conversions below and
    // readersCarryStructure take it for granted.
    for (const QString &from : Readable)
        QVERIFY2(QFileInfo::exists(path("src/sample." + from)), qPrintable(from));

    // Every pair through the stand-in (the runner passes -inputencoding for txt).
    QStringList outputs;
    for (const QString &from : Readable) {
        for (const QString &to : Writable) {
            const QString out = path(QStringLiteral("out/%1_to_%2.%2").arg(from, to));
            QStringList args;
            if (from == QLatin1String("txt"))
                args << "-inputencoding" << "UTF-8";
            args << "-convert" << to << "-output" << out << path("src/sample." + from);
            // Every pair is recorded, even a failed one, and matrix reports the failure later.
            m_runs.insert(from + '>' + to, textutil(args));
            // Only outputs that exist go into LibreOffice's read-back batch, because a missing
            // file could make the whole batch fail.
            if (QFileInfo::exists(out))
                outputs << out;
        }
    }
    // Round trips for the formatting checks.
    const RunResult a = textutil({"-convert", "docx", "-output", path("trip/rtf1.docx"), path("src/sample.rtf")});
    const RunResult b = textutil({"-convert", "rtf", "-output", path("trip/rtf2.rtf"), path("trip/rtf1.docx")});
    const RunResult c = textutil({"-convert", "odt", "-output", path("trip/docx1.odt"), path("src/sample.docx")});
    const RunResult d = textutil({"-convert", "docx", "-output", path("trip/docx2.docx"), path("trip/docx1.odt")});
    // The four exit codes are summed and compared with 0.
    QCOMPARE(a.exitCode + b.exitCode + c.exitCode + d.exitCode, 0);

    // LibreOffice reads everything back in two batches.
    QVERIFY(soffice(QStringList{"--convert-to", "txt:Text (encoded):UTF8", "--outdir", path("back")} + outputs));
    // These HTML read-backs serve boldAndItalicSurviveRoundTrips, tableSurvives and
    // wordDocumentIsRecognisedByLibreOffice.
    QVERIFY(soffice({"--convert-to", "html", "--outdir", path("backhtml"), path("trip/rtf2.rtf"), path("trip/docx2.docx"),
                     path("out/docx_to_docx.docx"), path("out/docx_to_odt.odt"), path("out/docx_to_html.html"),
                     path("out/docx_to_doc.doc")}));

    // Content samples saved by LibreOffice as Word 97 documents.
    QStringList samples;
    for (const ContentFixtures::Sample &s : wordSamples()) {
        QFile f(path("content/" + fileNameOf(s)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(s.bytes);
        samples << f.fileName();
    }
    // The read-backs land as content/doc/<base name>.doc, the names that
    // wordDocumentsKeepTheirContent_data rebuilds.
    QVERIFY(soffice(QStringList{"--convert-to", "doc:MS Word 97", "--outdir", path("content/doc")} + samples));
    // Notes and lists written by the stand-in, read back by LibreOffice.
    const ContentFixtures::Sample notes = ContentFixtures::notes().front();
    const ContentFixtures::Sample lists = ContentFixtures::listLabels().front();
    // The first sample of each group is saved under a .docx name and used as the source for the
    // conversions below.
    for (const auto &[sample, name] : {std::pair{notes, "notes"}, std::pair{lists, "lists"}}) {
        QFile f(path(QStringLiteral("written/%1.docx").arg(QLatin1String(name))));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sample.bytes);
    }
    QStringList notesOut, listsOut;
    for (const QString &to : {QStringLiteral("docx"), QStringLiteral("odt")}) {
        notesOut << path("written/notes-" + to + '.' + to);
        // Notes are written as docx and odt.
        QCOMPARE(textutil({"-convert", to, "-output", notesOut.back(), path("written/notes.docx")}).exitCode, 0);
    }
    for (const QString &to : {QStringLiteral("docx"), QStringLiteral("odt"), QStringLiteral("doc")}) {
        listsOut << path("written/lists-" + to + '.' + to);
        // Lists are written as docx, odt and doc.
        QCOMPARE(textutil({"-convert", to, "-output", listsOut.back(), path("written/lists.docx")}).exitCode, 0);
    }
    QVERIFY(soffice(QStringList{"--convert-to", "html", "--outdir", path("written/html")} + notesOut));
    QVERIFY(soffice(QStringList{"--convert-to", "txt:Text (encoded):UTF8", "--outdir", path("written/txt")} + listsOut));
}

void DocumentsEndToEnd::matrix_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const QString &from : Readable)
        for (const QString &to : Writable)
            QTest::addRow("%s to %s", qPrintable(from), qPrintable(to)) << from << to;
}

void DocumentsEndToEnd::matrix()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // A pair missing from m_runs gives a default RunResult with exit code -1, so it fails here
    // rather than passing silently.
    const RunResult run = m_runs.value(from + '>' + to);
    QVERIFY2(run.exitCode == 0, run.stderrText.constData());
    // Even a successful conversion must print nothing on standard error.
    QVERIFY(run.stderrText.isEmpty());
    const QString back = readText(path(QStringLiteral("back/%1_to_%2.txt").arg(from, to)));
    QVERIFY2(!back.isEmpty(), "LibreOffice could not read the output back");
    QString missing;
    // containsInOrder also names the first phrase it could not find in order.
    QVERIFY2(containsInOrder(back, samplePhrases(), &missing), qPrintable("missing or out of order: " + missing));
}

// The program writes a document as the textutil stand-in, a process of its
// own without the program's theme, writes it: the same bytes, down to the
// default font the HTML and RTF writers state.
void DocumentsEndToEnd::writingInTheProgramAgreesWithTheStandIn_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    for (const QString &from : Readable)
        for (const char *to : {"html", "rtf"})
            QTest::addRow("%s to %s", qPrintable(from), to) << from << QString::fromLatin1(to);
}

void DocumentsEndToEnd::writingInTheProgramAgreesWithTheStandIn()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The test main at the end installs the program's theme; this check confirms that the
    // application font has a pixel size before writing, so the comparison runs under that theme.
    QVERIFY(QGuiApplication::font().pixelSize() > 0);
    QString error;
    const auto doc = DocumentReaders::read(path("src/sample." + from), from, &error,
                                           from == QLatin1String("txt") ? QStringLiteral("UTF-8") : QString());
    QVERIFY2(doc, qPrintable(error));
    const QString written = path(QStringLiteral("written/in-program-%1.%2").arg(from, to));
    QVERIFY2(DocumentWriters::write(*doc, written, to, &error), qPrintable(error));
    QFile ours(written);
    QFile standIn(path(QStringLiteral("out/%1_to_%2.%2").arg(from, to)));
    QVERIFY(ours.open(QIODevice::ReadOnly) && standIn.open(QIODevice::ReadOnly));
    // The comparison is byte for byte against the file that initTestCase produced for the same
    // pair.
    QCOMPARE(ours.readAll(), standIn.readAll());
}

void DocumentsEndToEnd::boldAndItalicSurviveRoundTrips_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addRow("rtf to docx to rtf") << "trip/rtf2.rtf" << "rtf";
    QTest::addRow("docx to odt to docx") << "trip/docx2.docx" << "docx";
}

void DocumentsEndToEnd::boldAndItalicSurviveRoundTrips()
{
    QFETCH(QString, file);
    QFETCH(QString, format);
    // As LibreOffice sees it...
    const QString html = readText(path("backhtml/" + QFileInfo(file).completeBaseName() + ".html")).simplified();
    QVERIFY(wrappedIn(html, "b", "boldface words"));
    QVERIFY(wrappedIn(html, "i", "slanted words"));
    // The opening text must not be bold, so formatting that spreads too far also fails.
    QVERIFY(!wrappedIn(html, "b", "Opening paragraph with"));
    // ...and as our own reader sees it.
    QString error;
    const auto doc = DocumentReaders::read(path(file), format, &error);
    QVERIFY2(doc, qPrintable(error));
    bool bold = false, italic = false, plainOpening = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.text().contains(QLatin1String("boldface words")))
                bold = f.charFormat().fontWeight() >= QFont::Bold && !f.charFormat().fontItalic();
            if (f.text().contains(QLatin1String("slanted words")))
                italic = f.charFormat().fontItalic() && f.charFormat().fontWeight() < QFont::Bold;
            if (f.text().contains(QLatin1String("Opening paragraph")))
                plainOpening = f.charFormat().fontWeight() < QFont::Bold && !f.charFormat().fontItalic();
        }
    QVERIFY(bold);
    QVERIFY(italic);
    QVERIFY(plainOpening);
}

void DocumentsEndToEnd::tableSurvives_data()
{
    QTest::addColumn<QString>("output");
    QTest::addRow("docx") << "docx_to_docx.html";
    QTest::addRow("odt") << "docx_to_odt.html";
    QTest::addRow("html") << "docx_to_html.html";
}

void DocumentsEndToEnd::tableSurvives()
{
    QFETCH(QString, output);
    QString html = readText(path("backhtml/" + output));
    QVERIFY(!html.isEmpty());
    // The negative lookahead removes every tag except table, tr and td (opening or closing), so
    // spans and paragraphs inside the cells cannot break the pattern below.
    html.remove(QRegularExpression(QStringLiteral("<(?!/?(table|tr|td)\\b)[^>]*>")));
    html = html.simplified();
    // The pattern needs the 2×2 grid in order: Alpha and Beta in one row, then Gamma and Delta in
    // the next row.
    const QRegularExpression table(QStringLiteral(
        "<table[^>]*>.*<tr[^>]*>\\s*<td[^>]*>\\s*Alpha cell\\s*</td>\\s*<td[^>]*>\\s*Beta cell\\s*</td>\\s*</tr>"
        "\\s*<tr[^>]*>\\s*<td[^>]*>\\s*Gamma cell\\s*</td>\\s*<td[^>]*>\\s*Delta cell\\s*</td>\\s*</tr>"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(table.match(html).hasMatch(), qPrintable(html.left(2000)));
}

void DocumentsEndToEnd::wordDocumentIsRecognisedByLibreOffice()
{
    // A compound file with a Word 97 file information block...
    QFile f(path(QStringLiteral("out/docx_to_doc.doc")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
    // The stream name as 12 UTF-16 little-endian characters, which makes 24 bytes.
    QVERIFY(bytes.contains(QByteArray("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24)));
    // ...that LibreOffice parses as Word: its text, a real table and bold runs
    // (a plain-text import would show neither, nor drop the binary header).
    const QString text = readText(path(QStringLiteral("back/docx_to_doc.txt")));
    QString missing;
    QVERIFY2(containsInOrder(text, samplePhrases(), &missing), qPrintable(missing));
    // A NUL character or the stream name in the text would mean the binary file had been imported
    // as plain text.
    QVERIFY(!text.contains(QChar(0)));
    QVERIFY(!text.contains(QLatin1String("WordDocument")));
    const QString html = readText(path(QStringLiteral("backhtml/docx_to_doc.html"))).simplified();
    QVERIFY(html.contains(QLatin1String("<table")));
    QVERIFY(wrappedIn(html, "b", "boldface words"));
    // The title must come through as a level-one heading.
    QVERIFY(QRegularExpression(QStringLiteral("<h1[^>]*>.*Quarterly Report"), QRegularExpression::DotMatchesEverythingOption).match(html).hasMatch());
}

void DocumentsEndToEnd::largeWordDocument()
{
    // Text for a .doc of over 20 MB: its FAT outgrows the header's 109 slots
    // and continues in DIFAT sectors.
    QString text;
    // Each line has about 182 characters (10 for "Paragraph ", up to 5 digits, 47 of fixed English
    // text, 7 × 17 for the repeated greeting and a newline), so 60000 lines give about 10.9
    // million characters.
    for (int i = 1; i <= 60000; ++i)
        text += QStringLiteral("Paragraph %1: the quick brown fox jumps over the lazy dog; %2\n")
                    .arg(i)
                    .arg(QString::fromUtf8("Grüße aus Köln — ").repeated(7));
    {
        QFile f(path(QStringLiteral("large.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(text.toUtf8()) > 0);
    }
    const QString doc = path(QStringLiteral("large.doc"));
    const RunResult run = textutil({"-inputencoding", "UTF-8", "-convert", "doc", "-output", doc, path("large.txt")});
    QVERIFY2(run.exitCode == 0, run.stderrText.constData());

    QFile f(doc);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 20 MB here is 20 × 1024 × 1024 = 20971520 bytes.
    QVERIFY(bytes.size() >= 20 * 1024 * 1024);
    QVERIFY(qFromLittleEndian<quint32>(bytes.constData() + 0x48) > 0);  // DIFAT sectors in use
    CompoundFile container;
    QString error;
    QVERIFY2(container.open(bytes, &error), qPrintable(error));
    // More than two bytes per character of the text; at about 10.9 million characters that is over
    // 21 MB, enough by itself to pass the 20 MB mark.
    QVERIFY(container.stream(QStringLiteral("WordDocument")).value_or(QByteArray()).size() > 2 * text.size());

    // Our reader and LibreOffice both read every paragraph back.
    const auto ours = DocumentReaders::read(doc, QStringLiteral("doc"), &error);
    QVERIFY2(ours, qPrintable(error));
    // Trimming on both sides allows for the trailing newline of the last line.
    QCOMPARE(ours->toPlainText().trimmed(), text.trimmed());
    QVERIFY(soffice({"--convert-to", "txt:Text (encoded):UTF8", "--outdir", path("back"), doc}));
    QString theirs = readText(path(QStringLiteral("back/large.txt")));
    // LibreOffice's text export may begin with a byte-order mark and end lines with CRLF; both are
    // normalised before the comparison.
    theirs.remove(QChar(0xFEFF)).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QCOMPARE(theirs.trimmed(), text.trimmed());
}

void DocumentsEndToEnd::readersCarryStructure_data()
{
    QTest::addColumn<QString>("format");
    for (const QString &from : Readable)
        if (from != QLatin1String("txt"))
            QTest::newRow(qPrintable(from)) << from;
}

void DocumentsEndToEnd::readersCarryStructure()
{
    QFETCH(QString, format);
    QString error;
    const auto doc = DocumentReaders::read(path("src/sample." + format), format, &error);
    QVERIFY2(doc, qPrintable(error));
    bool bold = false, italic = false, red = false, link = false, table = false, image = false;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(QLatin1String("Beta cell")))
            table = QTextCursor(b).currentTable() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // The other checks use |=, so any one matching fragment anywhere is enough.
            bold |= f.text().contains(QLatin1String("boldface")) && cf.fontWeight() >= QFont::Bold;
            italic |= f.text().contains(QLatin1String("slanted")) && cf.fontItalic();
            // The colour has to be exactly pure red; a near match does not count.
            red |= f.text().contains(QLatin1String("crimson")) && cf.foreground().color() == QColor(255, 0, 0);
            link |= f.text().contains(QLatin1String("documentation link"))
                && cf.anchorHref() == QLatin1String("https://velmora.example/docs");
            if (cf.isImageFormat())
                image |= !doc->resource(QTextDocument::ImageResource, QUrl(cf.toImageFormat().name())).value<QImage>().isNull();
        }
    }
    QVERIFY(bold);
    QVERIFY(italic);
    QVERIFY(red);
    QVERIFY(table);
    QVERIFY(image);
    QVERIFY(link);
}

void DocumentsEndToEnd::corruptInputFailsCleanly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QFile docx(path("src/sample.docx"));
    QVERIFY(docx.open(QIODevice::ReadOnly));
    const QByteArray docxBytes = docx.readAll();
    QFile doc(path("src/sample.doc"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QByteArray docBytes = doc.readAll();
    QFile odt(path("src/sample.odt"));
    QVERIFY(odt.open(QIODevice::ReadOnly));
    const QByteArray odtBytes = odt.readAll();
    // The 17 bytes are repeated 40 times, which gives 680 bytes that match no format.
    const QByteArray noise = QByteArray("\x13\x37\xfe\xed garbage \x00\x01", 17).repeated(40);
    QTest::addRow("doc noise") << "bad.doc" << noise;
    // The truncated files keep the genuine start of real sources: a third of the doc, and half of
    // the docx and the odt.
    QTest::addRow("doc truncated") << "cut.doc" << docBytes.left(docBytes.size() / 3);
    QTest::addRow("docx noise") << "bad.docx" << noise;
    QTest::addRow("docx truncated") << "cut.docx" << docxBytes.left(docxBytes.size() / 2);
    QTest::addRow("odt truncated") << "cut.odt" << odtBytes.left(odtBytes.size() / 2);
    QTest::addRow("rtf not rtf") << "bad.rtf" << noise;
    QTest::addRow("wordml not xml") << "bad.wordml" << noise;
    QTest::addRow("wordml broken xml") << "cut.wordml"
                                       << QByteArray("<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"urn:x\"><w:body><w:p><w:r><w:t>x</w:r>");
    // Each of the entities a1 to a9 holds ten references to the one before, so a9 would expand to
    // 10^9 copies of the 15-character a0, about 15 GB of text.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE w:wordDocument [<!ENTITY a0 \"lol lol lol lol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + QByteArray::number(i) + " \"" + ("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body><w:p><w:r>"
              "<w:t>&a9;</w:t></w:r></w:p></w:body></w:wordDocument>";
    QTest::addRow("wordml entity expansion") << "laughs.wordml" << laughs;
    QTest::addRow("webarchive noise") << "bad.webarchive" << noise;
    QTest::addRow("webarchive truncated") << "cut.webarchive" << sampleWebarchive().left(60);
    // The empty contents here are never written: the absent file is not created, and the rtfd
    // becomes an empty directory.
    QTest::addRow("missing file") << "absent.rtf" << QByteArray();
    QTest::addRow("rtfd without TXT.rtf") << "empty.rtfd" << QByteArray();
    // A file that has content but an unknown extension.
    QTest::addRow("unsupported input") << "sample.pages" << QByteArray("x");
}

void DocumentsEndToEnd::corruptInputFailsCleanly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString input = path("bad/" + name);
    // These names are checked in the same way by the branches below.
    if (name.endsWith(QLatin1String(".rtfd"))) {
        QVERIFY(QDir().mkpath(input));
    } else if (!name.startsWith(QLatin1String("absent"))) {
        QFile f(input);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    for (const QString &to : Writable) {
        // Each target gets its own directory, for example bad/out-cut-doc-docx, so a leftover can
        // be traced to one run.
        const QString outDir = path("bad/out-" + QFileInfo(name).completeBaseName() + '-' + QFileInfo(name).suffix() + '-' + to);
        QVERIFY(QDir().mkpath(outDir));
        const QString out = outDir + "/result." + to;
        const RunResult run = textutil({"-convert", to, "-output", out, input});
        // A positive code rules out both success and a crash, which textutil() reports as -1.
        QVERIFY(run.exitCode > 0);
        // The error must be a single line that starts with the program name.
        QCOMPARE(run.stderrText.count('\n'), 1);
        QVERIFY(run.stderrText.startsWith("textutil: "));
        // A failed conversion must leave no file behind, not even a hidden or partial one.
        QVERIFY2(QDir(outDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), "output left behind");
    }
}

void DocumentsEndToEnd::wordDocumentsKeepTheirContent_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    for (const ContentFixtures::Sample &s : wordSamples())
        QTest::newRow(s.name) << QFileInfo(fileNameOf(s)).completeBaseName() + ".doc" << s.text;
}

void DocumentsEndToEnd::wordDocumentsKeepTheirContent()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    // Notes, text boxes, tracked changes, list numbering and drop caps as
    // Word 97 stores them, written by LibreOffice.
    QString error;
    const auto doc = DocumentReaders::read(path("content/doc/" + file), "doc", &error);
    QVERIFY2(doc, qPrintable(error));
    const QString out = path("content/doc/" + file + ".txt");
    QVERIFY2(DocumentWriters::write(*doc, out, "txt", &error), qPrintable(error));
    // Both sides go through lines(), so trailing blank lines and white space around each line do
    // not count.
    QCOMPARE(lines(readText(out)), lines(text));
}

void DocumentsEndToEnd::writtenNotesAreNotesInLibreOffice_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("docx") << "notes-docx.html";
    QTest::newRow("odt") << "notes-odt.html";
}

void DocumentsEndToEnd::writtenNotesAreNotesInLibreOffice()
{
    QFETCH(QString, file);
    // LibreOffice's HTML shows real notes as anchors in the text and the
    // notes' text in a section of its own.
    const QString html = readText(path("written/html/" + file)).simplified();
    QVERIFY(!html.isEmpty());
    // LibreOffice marks real notes with anchors; a note written as ordinary text would produce
    // neither anchor.
    for (const char *anchor : {"sdfootnote1anc", "sdendnote1anc"})
        QVERIFY2(html.contains(QLatin1String(anchor)), anchor);
    // The plain copy strips all tags, so the counts below see only text.
    const QString plain = QString(html).remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified();
    const qsizetype footnote = html.indexOf(QLatin1String("id=\"sdfootnote1\""));
    const qsizetype endnote = html.indexOf(QLatin1String("id=\"sdendnote1\""));
    // A position greater than zero shows that each note section exists.
    QVERIFY(footnote > 0 && endnote > 0);
    // Searching from each section's start ties the note text to its own note.
    QVERIFY(html.indexOf(QLatin1String("The footnote, first paragraph."), footnote) > footnote);
    QVERIFY(html.indexOf(QLatin1String("The endnote."), endnote) > endnote);
    // Each note's text once: in its note, not repeated after the body.
    QCOMPARE(plain.count(QLatin1String("Its second paragraph.")), 1);
    QCOMPARE(plain.count(QLatin1String("The endnote.")), 1);
}

void DocumentsEndToEnd::writtenListsKeepTheirLabelsInLibreOffice_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"docx", "odt", "doc"})
        QTest::newRow(f) << QStringLiteral("lists-%1.txt").arg(QLatin1String(f));
}

void DocumentsEndToEnd::writtenListsKeepTheirLabelsInLibreOffice()
{
    QFETCH(QString, file);
    QStringList found;
    // The byte-order mark is removed, and simplified() collapses the tab or spaces between a label
    // and its text into one space.
    for (const QString &line : lines(readText(path("written/txt/" + file)).remove(QChar(0xFEFF))))
        found << line.simplified();
    // Labels for each level must survive: decimal numbers, lower-case letters with a parenthesis,
    // Roman numerals and a bullet, with numbering that goes on to 3 after the nested items.
    for (const char *label : {"1. First step", "2. Second step", "a) Sub step", "b) Another sub", "I. Deep", "3. Third step",
                              "\u2022 Bullet item"})
        QVERIFY2(found.contains(QString::fromUtf8(label)), qPrintable(found.join(" | ")));
}

// The macro builds the test executable's main with the program's theme installed, which
// writingInTheProgramAgreesWithTheStandIn relies on.
VELMORA_TEST_MAIN_WITH_PROGRAM_THEME(DocumentsEndToEnd)
#include "tst_documents_e2e.moc"
