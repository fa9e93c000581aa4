// What the readers make of real documents' content: merged table cells,
// code pages, notes and text boxes, tracked changes, list labels and the
// smaller details of paragraphs; and what the writers keep of it.

#include "ContentFixtures.h"
#include "DocumentFixtures.h"
#include "TableFixtures.h"
#include "platform/documents/CompoundFileWriter.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/DocumentWriters.h"
#include "platform/documents/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

using ContentFixtures::Sample;

// Registers Sample as a metatype so it can be passed in a QTest data column.
Q_DECLARE_METATYPE(Sample)

namespace {

// One data row per sample, named after the sample, in the single column that checkPlainText
// fetches.
void addRows(const std::vector<Sample> &samples)
{
    QTest::addColumn<Sample>("sample");
    for (const Sample &s : samples)
        QTest::newRow(s.name) << s;
}

// Lines without the white space around them, so that the checks are about
// words, labels and paragraphs rather than spacing.
QStringList lines(const QString &text)
{
    // Trailing empty lines are dropped, so a final newline, or its absence, does not matter. Empty
    // lines in between stay, so paragraph breaks still count. An empty text gives an empty list.
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n')))
        out << line.trimmed();
    while (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class DocumentContentTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. m_dir lives as long as the test object, so files written
    // under the same name replace each other from test to test.
    void init() { QVERIFY(m_dir.isValid()); }
    void mergedCellsKeepTheirPlaceAndWords_data();
    void mergedCellsKeepTheirPlaceAndWords();
    void rtfCodePagesAreDecoded_data() { addRows(ContentFixtures::codePages()); }
    void rtfCodePagesAreDecoded() { checkPlainText(); }
    void notesFollowTheBody_data() { addRows(ContentFixtures::notes()); }
    void notesFollowTheBody() { checkPlainText(); }
    void textBoxesAreReadWhereAnchored_data() { addRows(ContentFixtures::textBoxes()); }
    void textBoxesAreReadWhereAnchored() { checkPlainText(); }
    void trackedChangesReadAsAccepted_data() { addRows(ContentFixtures::trackedChanges()); }
    void trackedChangesReadAsAccepted() { checkPlainText(); }
    void listItemsShowTheirLabels_data() { addRows(ContentFixtures::listLabels()); }
    void listItemsShowTheirLabels() { checkPlainText(); }
    void paragraphsStayWhole_data() { addRows(ContentFixtures::paragraphDetails()); }
    void paragraphsStayWhole() { checkPlainText(); }
    void writtenNotesAreRealNotes_data();
    void writtenNotesAreRealNotes();
    void listNumberingSurvivesWriters_data();
    void listNumberingSurvivesWriters();
    void word6DocumentsAreNamed();

private:
    // Reads the row's sample and writes it as plain text, as textutil does.
    void checkPlainText();
    QString plainTextOf(const QString &path);
    // Writes data under name in the temporary directory and returns the path even when the file
    // cannot be opened, leaving the reader to report that.
    QString write(const QString &name, const QByteArray &data)
    {
        const QString p = m_dir.filePath(name);
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        return p;
    }
    // The format comes from the name's suffix; "table.odt", for example, is read as odt.
    std::unique_ptr<QTextDocument> read(const QString &name, const QByteArray &data, QString *error)
    {
        return DocumentReaders::read(write(name, data), QFileInfo(name).suffix(), error);
    }
    QTemporaryDir m_dir;
};

QString DocumentContentTest::plainTextOf(const QString &path)
{
    QString error;
    // A failure comes back as text starting "unreadable: " or "unwritable: ", so the caller's
    // comparison fails and shows the error.
    const auto doc = DocumentReaders::read(path, QFileInfo(path).suffix(), &error);
    if (!doc)
        return QStringLiteral("unreadable: ") + error;
    // The plain text goes next to the input, with .txt appended, and is read back as UTF-8; an
    // unopenable result gives an empty string.
    const QString out = path + QStringLiteral(".txt");
    if (!DocumentWriters::write(*doc, out, QStringLiteral("txt"), &error))
        return QStringLiteral("unwritable: ") + error;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void DocumentContentTest::checkPlainText()
{
    QFETCH(Sample, sample);
    // Every sample is written as sample.<format>, so each row replaces the previous row's file.
    const QString text = plainTextOf(write(QStringLiteral("sample.") + sample.format, sample.bytes));
    // Lines are compared after trimming, so spacing around them does not count; the loop below
    // checks the leading indentation separately.
    QCOMPARE(lines(text), lines(sample.text));
    // Nested lists are indented by four spaces a level.
    for (const QString &line : sample.text.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char(' ')))
            QVERIFY2(text.contains(QLatin1Char('\n') + line + QLatin1Char('\n')), qPrintable(line));
}

void DocumentContentTest::mergedCellsKeepTheirPlaceAndWords_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QVariantList>("cells");
    // Each expected cell is packed as a QVariantList of word, row, column, row span and column
    // span, because MergedCell has no metatype.
    for (const TableFixtures::Case &c : TableFixtures::mergedTables()) {
        QVariantList cells;
        for (const TableFixtures::MergedCell &m : c.cells)
            cells << QVariant(QVariantList{m.word, m.row, m.column, m.rowSpan, m.columnSpan});
        QTest::newRow(c.name.constData()) << c.format << c.bytes << c.words << cells;
    }
}

void DocumentContentTest::mergedCellsKeepTheirPlaceAndWords()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, words);
    QFETCH(QVariantList, cells);
    QString error;
    const auto doc = read("table." + format, bytes, &error);
    QVERIFY2(doc, qPrintable(error));
    // The words come from the plain-text export, split on any run of white space, so only their
    // presence and order count, not the line breaks.
    const QStringList found = plainTextOf(write("table." + format, bytes)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QCOMPARE(found, words);
    // The cells stay in the table, at their place, with their spans.
    for (const QVariant &v : cells) {
        const QVariantList c = v.toList();
        const QString word = c.at(0).toString();
        // The search is whole-word and case-sensitive and takes the first match, so "12" cannot
        // match inside another number. Each checked word must therefore not appear anywhere before
        // its own cell.
        const QTextCursor at = doc->find(word, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
        QVERIFY2(!at.isNull(), qPrintable(word));
        // currentTable gives the innermost table, so Inner is checked against the nested table
        // rather than the outer one.
        QTextTable *table = at.currentTable();
        QVERIFY2(table, qPrintable(word));
        const QTextTableCell cell = table->cellAt(at);
        QCOMPARE(QList<int>({cell.row(), cell.column(), cell.rowSpan(), cell.columnSpan()}),
                 QList<int>({c.at(1).toInt(), c.at(2).toInt(), c.at(3).toInt(), c.at(4).toInt()}));
    }
    // The text around the table stays outside it.
    for (const char *outside : {"Before", "After"}) {
        // Both Before and After must be found, and neither inside any table.
        const QTextCursor at = doc->find(QString::fromLatin1(outside));
        QVERIFY(!at.isNull());
        QVERIFY(!at.currentTable());
    }
}

void DocumentContentTest::writtenNotesAreRealNotes_data()
{
    // sample is an index into ContentFixtures::notes(); part names the zip entry whose XML must
    // hold every markup string.
    QTest::addColumn<int>("sample");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("part");
    QTest::addColumn<QStringList>("markup");
    QTest::newRow("docx") << 0 << "docx" << "word/footnotes.xml"
                          << QStringList{"<w:footnote w:id=\"1\">", "<w:footnoteRef/>", "The footnote, first paragraph.",
                                         "Its second paragraph."};
    QTest::newRow("docx endnotes") << 0 << "docx" << "word/endnotes.xml"
                                   << QStringList{"<w:endnote w:id=\"1\">", "<w:endnoteRef/>", "The endnote."};
    QTest::newRow("docx notes side by side") << 1 << "docx" << "word/document.xml"
                                             << QStringList{"<w:footnoteReference w:id=\"1\"/>",
                                                            "<w:footnoteReference w:id=\"2\"/>"};
    QTest::newRow("odt") << 0 << "odt" << "content.xml"
                         << QStringList{"<text:note text:id=\"ftn1\" text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
                                        "<text:note-body>",
                                        "The footnote, first paragraph.", "text:note-class=\"endnote\""};
}

void DocumentContentTest::writtenNotesAreRealNotes()
{
    QFETCH(int, sample);
    QFETCH(QString, format);
    QFETCH(QString, part);
    QFETCH(QStringList, markup);
    const Sample source = ContentFixtures::notes().at(size_t(sample));
    QString error;
    // The source is always read as docx; format picks only the writer.
    const auto doc = DocumentReaders::read(write("notes.docx", source.bytes), "docx", &error);
    QVERIFY2(doc, qPrintable(error));
    const QString out = m_dir.filePath("notes-out." + format);
    QVERIFY2(DocumentWriters::write(*doc, out, format, &error), qPrintable(error));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ZipArchive zip;
    // Both output formats are zip packages, so the written file is opened as an archive.
    QVERIFY(zip.open(file.readAll(), &error));
    // A missing part reads as empty, so each markup check then fails and names its string.
    const QString xml = QString::fromUtf8(zip.read(part).value_or(QByteArray()));
    for (const QString &m : markup)
        QVERIFY2(xml.contains(m), qPrintable(m));
    // The notes' text is in the notes only, not once more after the body...
    const QString content = QString::fromUtf8(zip.read(format == QLatin1String("odt") ? "content.xml" : "word/document.xml")
                                                  .value_or(QByteArray()));
    // For docx, the note text must not appear in the main document part. For odt, notes sit inline
    // in content.xml, so their second paragraph must appear there exactly once.
    if (format == QLatin1String("docx"))
        QVERIFY(!content.contains(QLatin1String("First.")) && !content.contains(QLatin1String("The footnote")));
    else
        QCOMPARE(content.count(QLatin1String("Its second paragraph.")), 1);
    // ...and reading the output gives the same text again.
    QCOMPARE(lines(plainTextOf(out)), lines(source.text));
}

void DocumentContentTest::listNumberingSurvivesWriters_data()
{
    QTest::addColumn<QString>("format");
    for (const char *f : {"docx", "odt", "doc", "rtf", "html"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void DocumentContentTest::listNumberingSurvivesWriters()
{
    QFETCH(QString, format);
    // Only the first list sample is used: it is read as docx and then written in each format of
    // the data rows.
    const Sample sample = ContentFixtures::listLabels().front();
    QString error;
    const auto doc = DocumentReaders::read(write("lists.docx", sample.bytes), "docx", &error);
    QVERIFY2(doc, qPrintable(error));
    const QString out = m_dir.filePath("lists-out." + format);
    QVERIFY2(DocumentWriters::write(*doc, out, format, &error), qPrintable(error));
    // Every item keeps its label; the .doc writer spells the labels out, so
    // compare words only.
    QStringList expected, found;
    // simplified also collapses spacing inside a line, so a label followed by one space or by
    // several compares equal, and indentation is not checked here.
    for (const QString &line : lines(sample.text))
        expected << line.simplified();
    for (const QString &line : lines(plainTextOf(out)))
        found << line.simplified();
    QCOMPARE(found, expected);
}

void DocumentContentTest::word6DocumentsAreNamed()
{
    // A compound file whose WordDocument stream starts like Word 6's (nFib 101).
    QByteArray fib(0x200, '\0');
    // Only these three leading bytes are set; the rest of the 0x200 bytes stay zero.
    fib[0] = char(0xEC);
    fib[1] = char(0xA5);
    fib[2] = char(0x65);
    CompoundFileWriter cfb;
    // The compound file holds no stream but WordDocument, so the test expects the file to be
    // refused on that stream alone.
    cfb.addStream(QStringLiteral("WordDocument"), fib);
    const QByteArray bytes = cfb.finish();
    QVERIFY(!bytes.isEmpty());
    QString error;
    // The read must fail and leave exactly this message in error.
    QVERIFY(!DocumentReaders::read(write("old.doc", bytes), "doc", &error));
    QCOMPARE(error, QStringLiteral("the file is a Word 6/95 document, which Velmora does not read"));
}

// Creates the application object the test needs and runs every private slot in turn.
QTEST_MAIN(DocumentContentTest)
#include "tst_document_content.moc"
