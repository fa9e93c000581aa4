// The document readers and writers on their own: encodings, resources that
// must not be fetched, hostile input, and clean failure; and hostile
// documents taken through the driver as the application converts them.

#include "DocumentFixtures.h"
#include "DocumentPackages.h"
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "platform/documents/ContainedFile.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/DocumentWriters.h"
#include "platform/documents/HtmlTables.h"
#include "platform/documents/TableCells.h"
#include "platform/documents/ZipWriter.h"
#include "support/DeniedOpenat2.h"
#include "support/ProcessMemory.h"
#include "support/TestConversions.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <cstdio>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace DocumentFixtures;

// Qt Test object whose private slots run as test functions in the order they are declared; a slot
// with a _data partner runs once for each row the partner adds. Every test shares m_dir, so a file
// written by one test or row stays for the later ones unless it is overwritten or removed.
class DocumentReadersTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before every other slot, so the denial is in place before any reader opens a
    // folder. The run fails if the name is not recognised, if the denial cannot be installed, or
    // if openat2 still works afterwards. folderFilesResolveInside later checks openat2Works() to
    // choose its column of expected outcomes.
    void initTestCase()
    {
        // VELMORA_TEST_DENY_OPENAT2=ENOSYS or EPERM: read as on a system
        // without openat2, from before the first read on.
        const QByteArray denied = qgetenv("VELMORA_TEST_DENY_OPENAT2");
        if (!denied.isEmpty()) {
            // A name that openat2ErrorNamed maps to 0 fails the run, with the name itself as the
            // message.
            QVERIFY2(openat2ErrorNamed(denied) != 0, denied.constData());
            QVERIFY(denyOpenat2(openat2ErrorNamed(denied)));
            QVERIFY(!openat2Works());
        }
    }
    // Runs before each test function and each data row, failing it at once if the shared temporary
    // folder could not be made.
    void init() { QVERIFY(m_dir.isValid()); }
    void plainTextEncoding_data();
    void plainTextEncoding();
    void htmlCharsetFromDocument();
    void nothingIsFetchedFromOutside_data();
    void nothingIsFetchedFromOutside();
    void webArchiveImagesComeFromTheArchive();
    void rtfdAttachmentStaysInsideItsFolder();
    void deepNestingIsRefusedOrRead_data();
    void deepNestingIsRefusedOrRead();
    void deepWebArchiveIsRefused_data();
    void deepWebArchiveIsRefused();
    void declaredZipSizeIsCheckedBeforeReading();
    void entityDeclarationsAreRefused_data();
    void entityDeclarationsAreRefused();
    void systemFilesAreNotRead_data();
    void systemFilesAreNotRead();
    void folderFilesResolveInside_data();
    void folderFilesResolveInside();
    void packageFilesStayInside_data();
    void packageFilesStayInside();
    void wideFoldersShareNoFiles_data();
    void wideFoldersShareNoFiles();
    void packageReadsStayInsideWhileItChanges_data();
    void packageReadsStayInsideWhileItChanges();
    void entityExpansionIsRefused_data();
    void entityExpansionIsRefused();
    void writersRoundTripThroughReaders_data();
    void writersRoundTripThroughReaders();
    void failedWriteLeavesNothing();
    void tablesOfMadeUpCellsAreRefused_data();
    void tablesOfMadeUpCellsAreRefused();
    void htmlTablesAreCountedAsQtBuildsThem_data();
    void htmlTablesAreCountedAsQtBuildsThem();
    void dataAddressesAreReadInAnyCase_data();
    void dataAddressesAreReadInAnyCase();

private:
    // Writes `data` to `name` under the shared folder, making any missing parent folders first,
    // and gives the full path. An existing file is truncated and replaced. If the file cannot be
    // opened nothing is written but the path is still returned, so the problem shows up in
    // whatever reads it next.
    QString write(const QString &name, const QByteArray &data)
    {
        const QString p = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(data);
        return p;
    }
    // Walks every block and each of its fragments in document order, and gives the resource behind
    // the first image fragment's name as a QImage. A document without image fragments, or whose
    // named resource holds no image, gives a null image, whose size is 0 × 0, so size comparisons
    // against 8 × 8 fail for it.
    static QImage firstImage(const QTextDocument &doc)
    {
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    return doc.resource(QTextDocument::ImageResource,
                                        QUrl(it.fragment().charFormat().toImageFormat().name())).value<QImage>();
        return {};
    }
    // One temporary folder for the whole test object, valid for every test and row, and removed
    // with the object at the end of the run.
    QTemporaryDir m_dir;
};

// Each row gives raw bytes, the encoding the caller names (empty: the reader decides), the text
// expected when the read succeeds and the exact error when it fails.
void DocumentReadersTest::plainTextEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("failure");  // the read error; empty when the read succeeds
    // Holds é, an en dash and ï, so every encoding row differs from plain ASCII in both
    // single-byte and multi-byte ways.
    const QString text = QStringLiteral("Caf\u00e9 \u2013 na\u00efve");
    QTest::addRow("utf-8 when told") << text.toUtf8() << "UTF-8" << text << "";
    QTest::addRow("utf-8 detected") << text.toUtf8() << "" << text << "";
    // \xe9 alone is not valid UTF-8, so with no encoding named the reader must fall back to
    // Latin-1, where that byte is é.
    QTest::addRow("latin-1 fallback") << QByteArray("Caf\xe9 ok") << "" << QStringLiteral("Caf\u00e9 ok") << "";
    // UTF-16 little-endian written by hand: the FF FE mark, then each code unit low byte first.
    // Every character here lies in the Basic Multilingual Plane, so each takes one unit; the en
    // dash U+2013, for example, becomes the bytes 13 20.
    QByteArray utf16("\xff\xfe", 2);
    for (QChar c : text)
        utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    QTest::addRow("utf-16 byte-order mark") << utf16 << "" << text << "";
    // UTF-8 is named and the bytes begin with its byte-order mark; the expected text has no mark,
    // so the reader must drop it.
    QTest::addRow("utf-8 byte-order mark") << QByteArray("\xef\xbb\xbf") + text.toUtf8() << "UTF-8" << text << "";
    // In windows-1252 the byte 0x80 is the euro sign, which Latin-1 does not put there, so this
    // row passes only if the named encoding is really used.
    QTest::addRow("windows-1252 when told") << QByteArray("\x80 5") << "windows-1252" << QStringLiteral("\u20ac 5") << "";
    // Told UTF-8, Latin-1 bytes are an error, never replacement characters.
    QTest::addRow("latin-1 told utf-8") << QByteArray("Caf\xe9 ok") << "UTF-8" << ""
                                        << "the text is not valid UTF-8";
    // An encoding name the reader does not know fails the read, and the message quotes the name.
    QTest::addRow("unknown encoding") << QByteArray("ok") << "x-no-such-encoding" << ""
                                      << "unknown text encoding \"x-no-such-encoding\"";
}

// Reads each row as a .txt file in the row's encoding. A failing row must give no document and
// exactly the row's error; a passing row must give exactly the expected text.
void DocumentReadersTest::plainTextEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(QString, expected);
    QFETCH(QString, failure);
    QString error;
    const auto doc = DocumentReaders::read(write("t.txt", bytes), "txt", &error, encoding);
    if (!failure.isEmpty()) {
        QVERIFY(!doc);
        QCOMPARE(error, failure);
        return;
    }
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->toPlainText(), expected);
}

// The first page's bytes are Latin-1 and only its meta element says so; the second page declares
// no charset and is UTF-8. Both must read as the same word, so the reader has to honour a declared
// charset and otherwise take UTF-8.
void DocumentReadersTest::htmlCharsetFromDocument()
{
    // The literal is split after \xdf because a hex escape keeps taking hex digits: written
    // together, \xdfe would be one escape and the e would be lost.
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">"
                            "</head><body><p>Gr\xfc\xdf" "e</p></body></html>";
    const auto doc = DocumentReaders::read(write("latin.html", page), "html");
    QVERIFY(doc);
    QCOMPARE(doc->toPlainText().trimmed(), QStringLiteral("Gr\u00fc\u00dfe"));
    // Split again for the same reason, so that \x9f does not swallow the e after it.
    const auto utf8 = DocumentReaders::read(write("plain.html", "<p>Gr\xc3\xbc\xc3\x9f" "e</p>"), "html");
    QVERIFY(utf8);
    QCOMPARE(utf8->toPlainText().trimmed(), QStringLiteral("Gr\u00fc\u00dfe"));
}

// The three formats whose readers can meet addresses of pictures or style sheets.
void DocumentReadersTest::nothingIsFetchedFromOutside_data()
{
    QTest::addColumn<QString>("format");
    QTest::addRow("html") << "html";
    QTest::addRow("webarchive") << "webarchive";
    QTest::addRow("docx") << "docx";
}

// A loopback server listens where the remote address points. The test passes only if no reader
// connects to it and no picture from outside the document's folder is loaded, whether it is named
// by an http address, by a file address or by a relative climb.
void DocumentReadersTest::nothingIsFetchedFromOutside()
{
    QFETCH(QString, format);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The port is the one the server was given, so the address leads to this listener and to
    // nothing else.
    const QString remote = QStringLiteral("http://127.0.0.1:%1/pixel.png").arg(server.serverPort());
    // A picture outside the document's folder must not load either.
    QTemporaryDir elsewhere;
    QImage(4, 4, QImage::Format_RGB32).save(elsewhere.filePath("secret.png"));
    // An absolute file address into a different temporary folder, outside the document's folder.
    const QString outside = QUrl::fromLocalFile(elsewhere.filePath("secret.png")).toString();

    QString input;
    if (format == QLatin1String("html")) {
        // Three pictures and a style sheet: the remote address, the absolute file address, and
        // ../secret.png, which from remote/page.html climbs up to the shared folder itself.
        input = write("remote/page.html", "<p><img src=\"" + remote.toUtf8() + "\"><img src=\"" + outside.toUtf8()
                                               + "\"><img src=\"../secret.png\">Text</p>"
                                                 "<link rel=\"stylesheet\" href=\"" + remote.toUtf8() + "\">");
        // A real picture is saved where ../secret.png resolves, so a reader that followed the
        // climb would find it and the null check below would fail.
        QImage(4, 4, QImage::Format_RGB32).save(m_dir.filePath("secret.png"));
    } else if (format == QLatin1String("webarchive")) {
        // The archive is built to name the remote address.
        input = write("remote/page.webarchive", sampleWebarchive(remote));
    } else {
        // A docx whose picture relationship points at a remote target.
        ZipWriter zip;
        zip.add("[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
        zip.add("word/document.xml",
                "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>"
                "<w:p><w:r><w:t>Text</w:t></w:r><w:r><w:drawing><a:blip r:embed=\"rId9\"/></w:drawing></w:r></w:p></w:body></w:document>");
        // rId9 is the id the drawing's blip names, and TargetMode External marks the
        // relationship's target as an outside address, here the remote one.
        zip.add("word/_rels/document.xml.rels",
                "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\""
                + remote.toUtf8() + "\" TargetMode=\"External\"/></Relationships>");
        input = write("remote/page.docx", zip.finish());
    }
    QString error;
    // The read itself must succeed: outside pictures are left out, but the document is not
    // refused.
    auto doc = DocumentReaders::read(input, format, &error);
    QVERIFY2(doc, qPrintable(error));
    // Lay the document out, which loads its images.
    doc->setPageSize(QSizeF(400, 400));
    // pageCount() forces a layout at the page size just set.
    QVERIFY(doc->pageCount() >= 1);
    // None of the three addresses, as the document names them, may have a resource behind it after
    // layout.
    QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(remote)).isNull());
    QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl(outside)).isNull());
    QVERIFY(doc->resource(QTextDocument::ImageResource, QUrl("../secret.png")).isNull());
    // The server never accepts, so a connection made during the read or the layout would still be
    // waiting here; none may be waiting or arrive within 300 ms.
    QVERIFY(!server.waitForNewConnection(300));
}

// The archive's own resources must supply its picture: the sample phrases read in order, and the
// first image must have the expected 8 × 8 size.
void DocumentReadersTest::webArchiveImagesComeFromTheArchive()
{
    const auto doc = DocumentReaders::read(write("archive.webarchive", sampleWebarchive()), "webarchive");
    QVERIFY(doc);
    QString missing;
    QVERIFY2(containsInOrder(doc->toPlainText(), samplePhrases(), &missing), qPrintable(missing));
    const QImage image = firstImage(*doc);
    QCOMPARE(image.size(), QSize(8, 8));
}

// An .rtfd folder's text names its attachments. A picture beside the text is loaded and one named
// with ../ is not, and in neither case may the placeholder character be left in the text.
void DocumentReadersTest::rtfdAttachmentStaysInsideItsFolder()
{
    write("pack.rtfd/TXT.rtf", sampleRtfForRtfd());
    write("pack.rtfd/dot.png", samplePng());
    auto doc = DocumentReaders::read(m_dir.filePath("pack.rtfd"), "rtfd");
    QVERIFY(doc);
    QCOMPARE(firstImage(*doc).size(), QSize(8, 8));
    // \'ac marks where the attachment goes in the RTF; QChar(0xAC) is the same character code, and
    // it must not appear as text once the picture replaces it.
    QVERIFY(!doc->toPlainText().contains(QChar(0xAC)));
    // An attachment name that climbs out of the folder is ignored.
    QImage(4, 4, QImage::Format_RGB32).save(m_dir.filePath("outside.png"));
    // The attachment name climbs to the shared folder, where outside.png was saved just before.
    write("escape.rtfd/TXT.rtf", "{\\rtf1\\ansi {{\\NeXTGraphic ../outside.png \\width80 \\height80}\\'ac} text}");
    doc = DocumentReaders::read(m_dir.filePath("escape.rtfd"), "rtfd");
    QVERIFY(doc);
    QVERIFY(firstImage(*doc).isNull());
    // Only the word after the attachment group remains; trimmed() drops the whitespace around it.
    QCOMPARE(doc->toPlainText().trimmed(), QStringLiteral("text"));
}

// 200,000 levels of nesting for each format, far more than a recursive reader's stack could take;
// none of the inputs needs to be well formed.
void DocumentReadersTest::deepNestingIsRefusedOrRead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("content");
    const int depth = 200000;
    // The RTF groups are balanced: 200,000 braces in, the word, then 200,000 out.
    QTest::addRow("rtf groups") << "rtf" << "{\\rtf1 " + QByteArray(depth, '{') + "deep" + QByteArray(depth, '}') + "}";
    // The divs are never closed, and the page has no html or body element.
    QTest::addRow("html elements") << "html" << QByteArray("<div>").repeated(depth) + "deep";
    ZipWriter zip;
    // The package holds a single part with 20,000 (depth / 10) nested table, row and cell openings
    // that are never closed.
    zip.add("word/document.xml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                                     + QByteArray("<w:tbl><w:tr><w:tc>").repeated(depth / 10) + "</w:body></w:document>");
    QTest::addRow("docx nested tables") << "docx" << zip.finish();
    ZipWriter odt;
    // 200,000 spans are opened and none is closed before the text element ends.
    odt.add("content.xml", "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                               + QByteArray("<text:span>").repeated(depth) + "</office:text></office:body></office:document-content>");
    QTest::addRow("odt nested spans") << "odt" << odt.finish();
    // Word XML with 200,000 paragraphs opened and nothing closed, not even the document element.
    QTest::addRow("wordml nested") << "wordml" << "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
                                                      + QByteArray("<w:p>").repeated(depth);
}

// A refusal and a successful read are both accepted; only a crash, such as a stack overflow, or a
// refusal without a message fails a row.
void DocumentReadersTest::deepNestingIsRefusedOrRead()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, content);
    QString error;
    const auto doc = DocumentReaders::read(write("deep." + format, content), format, &error);
    // Either outcome is fine as long as it is reached without exhausting the stack.
    if (!doc)
        QVERIFY(!error.isEmpty());
}

namespace {

// A binary property list of `depth` containers, each holding the next (and
// in a dictionary a key before it); the innermost one is empty. With `cycle`
// the innermost one holds the outermost instead.
QByteArray nestedBinaryPlist(int depth, bool dictionaries, bool cycle = false)
{
    // Object bytes come after the eight-byte header; offsets[i] is where object i starts, counted
    // from the start of the file.
    QByteArray objects;
    QList<quint32> offsets;
    // Writes the low `size` bytes of value with the most significant byte first, the order in
    // which the binary property list stores numbers; for example 0x0102 with size 4 gives 00 00 01
    // 02.
    auto bigEndian = [](quint64 value, int size) {
        QByteArray bytes(size, '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            bytes[i] = char(value & 0xFF);
        return bytes;
    };
    // The containers are objects 0 to depth − 1, so index depth is the key string appended after
    // them, and every dictionary refers to that same key.
    const quint32 key = quint32(depth); // one shared key string after the containers
    for (int i = 0; i < depth; ++i) {
        // The 8 skips the bplist00 header.
        offsets.append(quint32(8 + objects.size()));
        const bool last = i == depth - 1;
        // Without a cycle the innermost container ends the chain with no entries.
        if (last && !cycle) {
            objects += char(dictionaries ? 0xD0 : 0xA0);
            continue;
        }
        // With a cycle the innermost container refers back to object 0, so following references
        // never reaches an empty container. The three-object cycle therefore nests without end,
        // and only a depth check can stop it.
        const quint32 next = last ? 0 : quint32(i + 1);
        // A marker whose low four bits give the entry count, here 1.
        objects += char((dictionaries ? 0xD0 : 0xA0) | 1);
        // A dictionary of one entry stores its key reference before its value reference.
        if (dictionaries)
            objects += bigEndian(key, 4);
        // References are 4 bytes wide because object indices reach 200,000, more than 2 bytes can
        // hold.
        objects += bigEndian(next, 4);
    }
    // The key string is object `depth`, so the offset table has depth + 1 entries.
    offsets.append(quint32(8 + objects.size()));
    objects += QByteArray("\x51k", 2);
    // Offsets are also 4 bytes wide: 200,000 dictionaries of 9 bytes each (a marker and two
    // references) make about 1.8 MB of objects.
    QByteArray data = "bplist00" + objects;
    // The offset table starts where the objects end.
    const quint64 table = quint64(data.size());
    for (quint32 offset : offsets)
        data += bigEndian(offset, 4);
    // The 32-byte trailer: 6 unused bytes, an offset width of 4, a reference width of 4, the
    // object count, the top object 0 (the outermost container), and the position of the offset
    // table.
    data += QByteArray(6, '\0') + char(4) + char(4) + bigEndian(quint64(offsets.size()), 8) + bigEndian(0, 8)
        + bigEndian(table, 8);
    return data;
}

} // namespace

// Property lists nested far deeper than any web archive are refused before
// libplist reads them (its recursion would overflow the stack), in both forms,
// by the reader and by the textutil stand-in; ordinary archives still read.
void DocumentReadersTest::deepWebArchiveIsRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected"); // the error, empty when the archive reads
    const int depth = 200000;
    const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    // Both the reader and the textutil program are checked against this exact text, so their limit
    // and their wording must match it.
    const QString tooDeep = QStringLiteral("the web archive nests more than 256 levels deep");
    // 200,000 arrays, nested and then closed.
    QTest::addRow("xml arrays") << xmlHead + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth)
            + "</plist>" << tooDeep;
    // Each dictionary level opens with a comment holding a lone >, then a key, so a depth count
    // that took that > as the end of a tag would miscount. The innermost value is an empty
    // dictionary.
    QTest::addRow("xml dictionaries, comments between") << xmlHead + QByteArray("<dict><!-- > --><key>k</key>").repeated(depth)
            + "<dict/>" + QByteArray("</dict>").repeated(depth) + "</plist>" << tooDeep;
    QTest::addRow("binary arrays") << nestedBinaryPlist(depth, false) << tooDeep;
    QTest::addRow("binary dictionaries") << nestedBinaryPlist(depth, true) << tooDeep;
    // Only three objects, but the last one holds the first, so the nesting never ends.
    QTest::addRow("binary cycle") << nestedBinaryPlist(3, false, true) << tooDeep;
    // 256 levels pass the depth check and then fail because the only key the dictionaries hold is
    // the shared short key, not a main resource; this row shows that exactly 256 levels are
    // allowed.
    QTest::addRow("binary, at the limit") << nestedBinaryPlist(256, true) << "the web archive has no main resource";
    // One level more is refused, so the limit of 256 is inclusive.
    QTest::addRow("binary, one too deep") << nestedBinaryPlist(257, true) << tooDeep;
    // An ordinary archive must read both in the reader and in the textutil program.
    QTest::addRow("ordinary archive") << sampleWebarchive() << QString();
}

// Each row goes through the reader and then through the textutil program, run as a process of its
// own. Both must agree: either a refusal with the row's message or a successful read.
void DocumentReadersTest::deepWebArchiveIsRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path = write("deep.webarchive", content);
    QString error;
    const auto doc = DocumentReaders::read(path, "webarchive", &error);
    // When expected is empty, error.contains(QString()) is always true, so an ordinary archive
    // only has to produce a document.
    QCOMPARE(doc == nullptr, !expected.isEmpty());
    QVERIFY2(error.contains(expected), qPrintable(error));

    QProcess textutil;
    // The text is converted into the shared folder; the output file may appear only when the
    // archive reads.
    textutil.start(textutilPath(), {"-convert", "txt", "-output", m_dir.filePath("deep.txt"), path});
    // The run is bounded at 60 s; a program that crashed in deep recursion would end abnormally
    // and fail the exit-status check below.
    QVERIFY(textutil.waitForFinished(60000));
    QCOMPARE(textutil.exitStatus(), QProcess::NormalExit);
    QCOMPARE(textutil.exitCode() != 0, !expected.isEmpty());
    if (!expected.isEmpty()) {
        const QString complaint = QString::fromUtf8(textutil.readAllStandardError()).trimmed();
        // The complaint must be a single line holding the reader's message, not a trace or several
        // messages.
        QVERIFY2(complaint.contains(expected) && !complaint.contains('\n'), qPrintable(complaint));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("deep.txt")));
    }
    // The text converted by the ordinary-archive row is removed, so the next row's absence check
    // starts clean.
    QFile::remove(m_dir.filePath("deep.txt"));
}

// A small docx whose only part is 2,000 spaces is patched to declare a huge uncompressed size. The
// reader must refuse it from the declared size alone, without trying to inflate that much.
void DocumentReadersTest::declaredZipSizeIsCheckedBeforeReading()
{
    ZipWriter zip;
    zip.add("word/document.xml", QByteArray(2000, ' '));
    QByteArray bytes = zip.finish();
    // Claim 3.5 GB uncompressed in the local header and the central directory.
    for (const QByteArray &sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        // indexOf finds the first occurrence: the single entry's local header, then its central
        // directory record.
        const qsizetype at = bytes.indexOf(sig);
        QVERIFY(at >= 0);
        // The uncompressed size sits 22 bytes into a local header (signature PK 3 4) and 24 bytes
        // into a central directory record (PK 1 2); the signature's third byte tells the two
        // apart.
        const qsizetype sizeField = at + (sig.at(2) == 3 ? 22 : 24);
        // Zip stores sizes little-endian, so the bytes 00 00 00 D0 are 0xD0000000, that is
        // 3,489,660,928 bytes or about 3.5 GB. Only the size fields change; the compressed data
        // stays as it was.
        bytes[sizeField] = char(0x00);
        bytes[sizeField + 1] = char(0x00);
        bytes[sizeField + 2] = char(0x00);
        bytes[sizeField + 3] = char(0xD0);
    }
    QString error;
    const auto doc = DocumentReaders::read(write("bomb.docx", bytes), "docx", &error);
    QVERIFY(!doc);
    QVERIFY(!error.isEmpty());
}

// No office document, Word XML or property list declares entities of its
// own; one that does is refused before it is read, whichever of its XML
// parts declares them. A document type declaration without entities reads.
void DocumentReadersTest::entityDeclarationsAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Gives a doctype naming `root`: with `entity` set, an internal subset declaring the one
    // entity x, otherwise a bare declaration that declares nothing.
    const auto doctype = [](const char *root, bool entity) {
        return "<!DOCTYPE " + QByteArray(root) + (entity ? " [<!ENTITY x \"Entity\">]>\n" : ">\n");
    };
    const QByteArray odtBody = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                               "<text:p>Text</text:p></office:text></office:body></office:document-content>";
    const QByteArray odtStyles = "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";
    // contentDoctype and contentEntity set content.xml's doctype (none, bare, or one declaring x);
    // stylesEntity gives styles.xml either a declaring doctype or none. odt(false, true, false),
    // for example, puts the only declaration in styles.xml.
    const auto odt = [&](bool contentEntity, bool stylesEntity, bool contentDoctype) {
        ZipWriter zip;
        zip.add("mimetype", "application/vnd.oasis.opendocument.text", true);
        zip.add("content.xml", head + (contentDoctype ? doctype("office:document-content", contentEntity) : QByteArray()) + odtBody);
        zip.add("styles.xml", head + (stylesEntity ? doctype("office:document-styles", true) : QByteArray()) + odtStyles);
        return zip.finish();
    };
    const QByteArray w = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // `part` names the one XML part (document, styles or rels) that declares an entity, while the
    // other parts carry no doctype; nullptr instead gives every part a bare doctype. docx("rels"),
    // for example, declares an entity only in the relationships part.
    const auto docx = [&](const char *part) {
        const bool plain = part == nullptr;
        const auto typed = [&](const char *name, const char *root) {
            // qstrcmp compares characters, so the literal passed in need not be the same pointer
            // as the one compared here.
            return head + (plain ? doctype(root, false) : qstrcmp(part, name) == 0 ? doctype(root, true) : QByteArray());
        };
        ZipWriter zip;
        zip.add("word/document.xml", typed("document", "w:document") + "<w:document " + w
                                         + "><w:body><w:p><w:r><w:t>Text</w:t></w:r></w:p></w:body></w:document>");
        zip.add("word/styles.xml", typed("styles", "w:styles") + "<w:styles " + w + "/>");
        zip.add("word/_rels/document.xml.rels",
                typed("rels", "Relationships")
                    + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>");
        return zip.finish();
    };
    const QByteArray wordml = "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
                              "<w:p><w:r><w:t>Text</w:t></w:r></w:p></w:body></w:wordDocument>";
    // A minimal web archive: a main resource with its data and a text/html type.
    const QByteArray plist = "<plist version=\"1.0\"><dict><key>WebMainResource</key><dict><key>WebResourceData</key>"
                             "<data>PHA+VGV4dDwvcD4=</data><key>WebResourceMIMEType</key><string>text/html</string>"
                             "</dict></dict></plist>";
    QTest::addRow("odt content") << "odt" << odt(true, false, true) << true;
    QTest::addRow("odt styles") << "odt" << odt(false, true, false) << true;
    QTest::addRow("odt, document type without entities") << "odt" << odt(false, false, true) << false;
    QTest::addRow("docx body") << "docx" << docx("document") << true;
    QTest::addRow("docx styles") << "docx" << docx("styles") << true;
    QTest::addRow("docx relationships") << "docx" << docx("rels") << true;
    QTest::addRow("docx, document type without entities") << "docx" << docx(nullptr) << false;
    QTest::addRow("wordml") << "wordml" << head + doctype("w:wordDocument", true) + wordml << true;
    QTest::addRow("wordml, document type without entities") << "wordml" << head + doctype("w:wordDocument", false) + wordml
                                                            << false;
    // The entity declaration appears only inside a comment within the internal subset, so nothing
    // is declared and the document must read.
    QTest::addRow("wordml, an entity named in a comment only")
        << "wordml" << head + "<!DOCTYPE w:wordDocument [<!-- <!ENTITY x \"Entity\"> -->]>\n" + wordml << false;
    // Declaring an entity is enough to be refused, even when the body never refers to it.
    QTest::addRow("webarchive, entity never used") << "webarchive" << head + doctype("plist", true) + plist << true;
    // A public identifier and a system address but no internal subset: the reader must not mistake
    // this external document type for a declaration of entities.
    QTest::addRow("webarchive, document type without entities")
        << "webarchive"
        << head + "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                  "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n" + plist
        << false;
}

// Refused rows must fail with exactly this message, whichever part declared the entity; the other
// rows must read and hold only the word Text.
void DocumentReadersTest::entityDeclarationsAreRefused()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QString error;
    const auto doc = DocumentReaders::read(write("entities." + format, content), format, &error);
    if (refused) {
        QVERIFY(!doc);
        QCOMPARE(error, QStringLiteral("the document declares XML entities, which documents of its kind never use"));
    } else {
        QVERIFY2(doc, qPrintable(error));
        QCOMPARE(doc->toPlainText().trimmed(), QStringLiteral("Text"));
    }
}

// A file of /proc is a regular file of size 0 that holds the reader's own
// state: linked under a document's name, it is not read.
void DocumentReadersTest::systemFilesAreNotRead_data()
{
    QTest::addColumn<QString>("format");
    QTest::addRow("txt") << "txt";
    QTest::addRow("html") << "html";
}

void DocumentReadersTest::systemFilesAreNotRead()
{
    QFETCH(QString, format);
    const QString link = m_dir.filePath("environment." + format);
    // The link is made fresh for each row: QFile::link fails when the name already exists, and the
    // shared folder outlives each row.
    QFile::remove(link);
    // A symbolic link, so the document's name resolves to /proc/self/environ, a file that reports
    // size 0 but holds the process's environment when it is read.
    QVERIFY(QFile::link("/proc/self/environ", link));
    QString error;
    // The document must be refused, not read as an empty one.
    QVERIFY(!DocumentReaders::read(link, format, &error));
    QCOMPARE(error, QStringLiteral("the file lies on the system’s proc file system, which holds no documents"));
}

namespace {

// Converts `input` along `route` through the driver, as a queued item is,
// on a thread of its own; gives the output, or "failed: " and the message.
// The wait is a bound on a hang, not a timing: `release` lets a conversion
// that did not end by itself go, so that the test can end.
QString convertBounded(const QString &input, const QStringList &route, const QSet<QString> &tools,
                       const std::function<void()> &release = {})
{
    QString result;
    // The lambda captures by reference; result is read only after the thread has finished or has
    // been waited for.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            // Only the route's first and last formats are used, for a direct conversion; the
            // output goes to an out folder beside the input.
            result = ConversionEngine::convert(input, directConversion(route.first(), route.last(), "document"),
                                               QFileInfo(input).absolutePath() + "/out", tools, {}, {}, {});
        } catch (const PlatformError &error) {
            result = "failed: " + error.message();
        } catch (const ConversionFailure &failure) {
            result = "failed: " + failure.errorDescription();
        } catch (const std::exception &error) {
            result = QStringLiteral("failed: ") + error.what(); // out of memory under a cap
        }
    }));
    thread->start();
    // Polls for up to two minutes while processing events; the thread finishing is the only way to
    // get a result.
    if (!QTest::qWaitFor([&] { return thread->isFinished(); }, 120000)) {
        // release unblocks a conversion that is stuck, for example one waiting on a pipe, so that
        // wait() returns and the QThread is not destroyed while it is still running.
        if (release)
            release();
        thread->wait();
        // The caller's checks then fail on the word hung.
        return QStringLiteral("hung");
    }
    return result;
}

} // namespace

// A file of a document's folder is read only when it resolves inside the
// folder. Where openat2 is missing the path is walked one name at a time and
// every link is refused, even one that stays inside, as is every "..".
void DocumentReadersTest::folderFilesResolveInside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("beneath"); // "inside": the file is read; else how its read fails
    // walked: the outcome when openat2 is missing and the path is opened one name at a time.
    QTest::addColumn<QString>("walked");
    const QString outside = QStringLiteral("lies outside the document’s folder");
    const QString irregular = QStringLiteral("is not a regular file");
    const QString missing = QStringLiteral("does not exist");
    QTest::newRow("file") << "pic.txt" << "inside" << "inside";
    QTest::newRow("file in a folder") << "img/pic.txt" << "inside" << "inside";
    QTest::newRow("climbing out") << "../secret.txt" << outside << outside;
    // img/../pic.txt ends inside, so openat2 accepts it, but the walk refuses any .. along the
    // way.
    QTest::newRow("climbing out and back in") << "img/../pic.txt" << "inside" << outside;
    QTest::newRow("absolute name") << "/etc/passwd" << outside << outside;
    QTest::newRow("link to a file outside") << "outside-link.txt" << outside << outside;
    // Refused in both modes even though the target is inside the folder, because the link names it
    // by an absolute path.
    QTest::newRow("absolute link to a file inside") << "absolute-link.txt" << outside << outside;
    // A relative link that stays inside is read under openat2 but refused by the walk, which
    // refuses every link.
    QTest::newRow("relative link to a file inside") << "relative-link.txt" << "inside" << outside;
    QTest::newRow("through a folder linked outside") << "linked-folder/pic.txt" << outside << outside;
    QTest::newRow("through a relative link to a folder inside") << "inner-link/pic.txt" << "inside" << outside;
    QTest::newRow("link to /proc/self/environ") << "proc-link.txt" << outside << outside;
    QTest::newRow("pipe") << "pipe" << irregular << irregular;
    // A folder is not a regular file, so it fails in the same way as the pipe.
    QTest::newRow("folder") << "img" << irregular << irregular;
    QTest::newRow("missing") << "none.txt" << missing << missing;
    // A path that passes through a regular file fails as missing, not as irregular.
    QTest::newRow("through a file") << "pic.txt/x" << missing << missing;
}

void DocumentReadersTest::folderFilesResolveInside()
{
    QFETCH(QString, name);
    QFETCH(QString, beneath);
    QFETCH(QString, walked);
    // A fresh folder for each row: page holds pic.txt and img/pic.txt containing the text inside,
    // beside secret.txt and elsewhere/pic.txt containing the text outside, so the bytes read show
    // which file was reached.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.filePath("page");
    QVERIFY(QDir().mkpath(folder + "/img"));
    QVERIFY(QDir().mkpath(tmp.filePath("elsewhere")));
    for (const QString &inside : {folder + "/pic.txt", folder + "/img/pic.txt"}) {
        QFile file(inside);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("inside") == 6);
    }
    for (const QString &secret : {tmp.filePath("secret.txt"), tmp.filePath("elsewhere/pic.txt")}) {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("outside") == 7);
    }
    // Every kind of link the rows name is made inside page: to a file outside, absolutely to a
    // file inside, relatively to a file inside, to a folder outside, relatively to a folder
    // inside, and to /proc/self/environ.
    QVERIFY(QFile::link(tmp.filePath("secret.txt"), folder + "/outside-link.txt"));
    QVERIFY(QFile::link(folder + "/img/pic.txt", folder + "/absolute-link.txt"));
    // ::symlink is called directly so that the link's target is exactly the relative text given.
    QCOMPARE(::symlink("img/pic.txt", QFile::encodeName(folder + "/relative-link.txt").constData()), 0);
    QVERIFY(QFile::link(tmp.filePath("elsewhere"), folder + "/linked-folder"));
    QCOMPARE(::symlink("img", QFile::encodeName(folder + "/inner-link").constData()), 0);
    QVERIFY(QFile::link("/proc/self/environ", folder + "/proc-link.txt"));
    // A named pipe: opening it for reading without care would wait for a writer and block the
    // test.
    QCOMPARE(::mkfifo(QFile::encodeName(folder + "/pipe").constData(), 0600), 0);

    // initTestCase may have denied openat2, so the expected column follows what the running
    // process can actually do.
    const QString expected = openat2Works() ? beneath : walked;
    ContainedFile::Failure failure;
    // At most 1 MiB (1 << 20) is read.
    const std::optional<QByteArray> bytes = ContainedFile::readInside(folder, name, 1 << 20, &failure);
    if (expected == "inside") {
        QVERIFY2(bytes, qPrintable(failure.message));
        QCOMPARE(*bytes, QByteArray("inside"));
    } else {
        QVERIFY2(!bytes, bytes ? bytes->constData() : "");
        // The message is the quoted name followed by the row's reason, for example “../secret.txt”
        // lies outside the document’s folder.
        QCOMPARE(failure.message, QStringLiteral("“%1” %2").arg(name, expected));
    }
}

// An .rtfd package is read from inside itself only, and only from stored
// files: a text that leads out of the package is refused, and a pipe put
// where a picture belongs fails the conversion at once instead of waiting
// for a writer for ever (no Stop is needed to end it).
void DocumentReadersTest::packageFilesStayInside_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("message"); // empty: the package converts
    const QString outside = QStringLiteral("“TXT.rtf” lies outside the document’s folder");
    QTest::newRow("text linked outside") << "outside" << outside;
    QTest::newRow("text linked to /proc/self/environ") << "proc" << outside;
    QTest::newRow("pipe as picture") << "pipe" << "the attachment “dot.png” is not a regular file";
    QTest::newRow("honest picture") << "honest" << QString();
    // Any file may be attached: a folder is left out, the text converts.
    QTest::newRow("folder attached") << "folder" << QString();
}

void DocumentReadersTest::packageFilesStayInside()
{
    QFETCH(QString, layout);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    const QString package = tmp.filePath("notes.rtfd");
    QVERIFY(QDir().mkpath(package));
    const QString text = package + "/TXT.rtf";
    const QString picture = package + "/dot.png";
    // outside: TXT.rtf is a link to an RTF file beside the package; proc: a link to
    // /proc/self/environ; any other layout writes real text that names dot.png.
    if (layout == "outside") {
        QFile secret(tmp.filePath("secret.rtf"));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("{\\rtf1\\ansi secret}") > 0);
        secret.close();
        QVERIFY(QFile::link(secret.fileName(), text));
    } else if (layout == "proc") {
        QVERIFY(QFile::link("/proc/self/environ", text));
    } else {
        QFile rtf(text);
        QVERIFY(rtf.open(QIODevice::WriteOnly)
                && rtf.write("{\\rtf1\\ansi {{\\NeXTGraphic dot.png \\width80 \\height80}\\'ac} inside}") > 0);
    }
    // dot.png is a pipe, a folder, or an 8 × 8 red PNG.
    if (layout == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    } else if (layout == "folder") {
        QVERIFY(QDir().mkpath(picture));
    } else {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(picture, "PNG"));
    }
    // The release runs only if two minutes pass without the conversion ending.
    const QString result = convertBounded(package, {"rtfd", "pdf"}, {}, [&] {
        // A reader waiting for the pipe's writer gets one that closes at once.
        const int writer = ::open(QFile::encodeName(picture).constData(), O_WRONLY | O_NONBLOCK);
        // O_NONBLOCK keeps this open from waiting itself; when no reader has the pipe open, the
        // open fails, so only a real descriptor is closed.
        if (writer >= 0)
            ::close(writer);
    });
    // A failing row compares the whole message, with the failed: prefix that convertBounded adds.
    if (!message.isEmpty()) {
        QCOMPARE(result, "failed: " + message);
        return;
    }
    QVERIFY2(!result.startsWith("failed: ") && result != "hung", qPrintable(result));
    QFile pdf(result);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // Only the honest picture is drawn as an image; the folder row converts with no image object
    // in the PDF.
    QCOMPARE(bytes.contains("/Subtype /Image"), layout == "honest");
}

// A document stored in the home folder, a folder holding it or the temporary
// folder is read alone: its pictures beside it (the user's photos, the
// thumbnail cache) stay out, and the text converts. One stored in a folder of
// its own (a report in ~/Documents, an .rtfd package in the home folder)
// keeps its pictures. Paths are relative to a root that stands in for "/".
void DocumentReadersTest::wideFoldersShareNoFiles_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("picture"); // as the document names it, from its folder
    QTest::addColumn<bool>("embedded");
    QTest::newRow("page in the home folder") << "home/ann" << "home/ann/page.html" << "Pictures/holiday.png" << false;
    QTest::newRow("page in the home folder, thumbnail cache")
        << "home/ann" << "home/ann/page.html" << ".cache/thumbnails/large/0f3a.png" << false;
    QTest::newRow("page in a folder holding the home folder")
        << "home/ann" << "home/page.html" << "ann/Pictures/holiday.png" << false;
    QTest::newRow("page in the temporary folder") << "home/ann" << "tmp/page.html" << "holiday.png" << false;
    // link-to-home is a link to home/ann, so the document's folder is the home folder reached
    // under another name, and the check must resolve the link to see that.
    QTest::newRow("page in the home folder, named through a link")
        << "home/ann" << "link-to-home/page.html" << "Pictures/holiday.png" << false;
    QTest::newRow("page in a report folder") << "home/ann" << "home/ann/Documents/report/page.html" << "img/chart.png"
                                             << true;
    QTest::newRow("rtfd package in the home folder") << "home/ann" << "home/ann/notes.rtfd" << "dot.png" << true;
    // Here the package itself holds the home folder, so it counts as a wide folder and its picture
    // is left out.
    QTest::newRow("rtfd package holding the home folder") << "notes.rtfd/home/ann" << "notes.rtfd" << "dot.png" << false;
}

void DocumentReadersTest::wideFoldersShareNoFiles()
{
    QFETCH(QString, home);
    QFETCH(QString, document);
    QFETCH(QString, picture);
    QFETCH(bool, embedded);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // HOME and TMPDIR are pointed into the root for this row and put back by the guard however the
    // test ends.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("TMPDIR", oldTemp);
    });
    QVERIFY(QDir().mkpath(root.filePath(home)));
    QVERIFY(QDir().mkpath(root.filePath("tmp")));
    QVERIFY(QFile::link(root.filePath("home/ann"), root.filePath("link-to-home")));
    qputenv("HOME", QFile::encodeName(root.filePath(home)));
    qputenv("TMPDIR", QFile::encodeName(root.filePath("tmp")));

    // A package's pictures are named from inside the package, a page's from the folder that holds
    // it.
    const bool package = document.endsWith(".rtfd");
    const QString input = root.filePath(document);
    const QString folder = package ? input : QFileInfo(input).absolutePath();
    QVERIFY(QDir().mkpath(QFileInfo(QDir(folder).filePath(picture)).absolutePath()));
    // An unusual size that the PDF check can tell apart from the blank one-pixel picture drawn
    // when a picture is left out.
    QImage image(37, 23, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QVERIFY(image.save(QDir(folder).filePath(picture), "PNG"));
    QFile text(package ? input + "/TXT.rtf" : input);
    QVERIFY(text.open(QIODevice::WriteOnly));
    if (package)
        text.write("{\\rtf1\\ansi Holiday {{\\NeXTGraphic " + picture.toUtf8() + " \\width80 \\height80}\\'ac}}");
    else
        text.write("<html><body><p>Holiday</p><p><img src=\"" + picture.toUtf8() + "\"></p></body></html>");
    text.close();

    // Converted by the same bounded driver run that a queued item goes through.
    const QString result = convertBounded(input, {package ? "rtfd" : "html", "pdf"}, {});
    QVERIFY2(!result.startsWith("failed: ") && result != "hung", qPrintable(result));
    QFile pdf(result);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // The picture by its own size: a picture left out is drawn as a blank
    // one-pixel stand-in.
    QCOMPARE(bytes.contains("/Subtype /Image\n/Width 37\n/Height 23\n"), embedded);
}

// A folder of a package swapped for a link to a folder outside it, again and
// again while the package is read (a shared or synced folder changing under
// the reader), never leads a read out of the package: each read gives the
// package's own picture or nothing, never the outside one.
void DocumentReadersTest::packageReadsStayInsideWhileItChanges_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("tries");
    // Many tries, because each read can land on either side of a swap.
    QTest::newRow("file of the package") << "file" << 4000;
    QTest::newRow("rtfd attachment") << "rtfd" << 2000;
}

void DocumentReadersTest::packageReadsStayInsideWhileItChanges()
{
    QFETCH(QString, reader);
    QFETCH(int, tries);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString package = tmp.filePath("notes.rtfd");
    // img holds a green picture, outside holds a magenta one of the same name, and swap is a link
    // to outside.
    QVERIFY(QDir().mkpath(package + "/img"));
    QVERIFY(QDir().mkpath(tmp.filePath("outside")));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(package + "/img/pic.png", "PNG"));
    picture.fill(Qt::magenta);
    QVERIFY(picture.save(tmp.filePath("outside/pic.png"), "PNG"));
    QVERIFY(QFile::link(tmp.filePath("outside"), package + "/swap"));
    QFile text(package + "/TXT.rtf");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("{\\rtf1\\ansi Holiday {{\\NeXTGraphic img/pic.png \\width80 \\height80}\\'ac}}");
    text.close();

    const QByteArray folder = QFile::encodeName(package + "/img");
    const QByteArray link = QFile::encodeName(package + "/swap");
    std::atomic<bool> swapping = true;
    // renameat2 with RENAME_EXCHANGE swaps img and swap atomically, so at every moment img is
    // either the real folder or a link to outside; its result is not checked, since only the
    // continued swapping matters.
    std::thread swapper([&] {
        while (swapping)
            ::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
    });
    int inside = 0;
    int outside = 0;
    // A failed read gives a null image and counts as neither; a magenta pixel means the read
    // followed the link out of the package.
    for (int i = 0; i < tries; ++i) {
        QImage image;
        if (reader == "file") {
            ContainedFile::Failure failure;
            if (const auto bytes = ContainedFile::readInside(package, "img/pic.png", 1 << 20, &failure))
                image = QImage::fromData(*bytes);
        } else if (const auto doc = DocumentReaders::read(package, "rtfd")) {
            image = firstImage(*doc);
        }
        if (!image.isNull())
            ++(image.pixelColor(0, 0) == QColor(Qt::magenta) ? outside : inside);
    }
    // Stopped and joined before any check, because a failing check returns from the function, and
    // destroying a std::thread that can still be joined ends the program.
    swapping = false;
    swapper.join();
    QCOMPARE(outside, 0);
    // At least one read must succeed inside, so the test cannot pass by refusing everything.
    QVERIFY(inside > 0);
}

// One entity declared and referred to millions of times would expand to
// gigabytes inside Velmora's own process: such a document is refused before
// it is read. The address space is capped while it runs, so that a reader
// that expands it fails here instead of filling the machine.
void DocumentReadersTest::entityExpansionIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("route");
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QString>("expected"); // part of the failure; empty: the document converts
    const QString refused = QStringLiteral("declares XML entities");
    // One entity of 4,000 characters.
    const QByteArray declaration = "<!ENTITY x \"" + QByteArray(4000, 'x') + "\">";
    // 2,000,000 references of 3 bytes each, 6 MB of text; expanded they would be 2,000,000 × 4,000
    // = 8,000,000,000 characters.
    const QByteArray references = QByteArray("&x;").repeated(2000000);
    ZipWriter odt;
    odt.add("mimetype", "application/vnd.oasis.opendocument.text", true);
    odt.add("content.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE office:document-content [" + declaration
                + "]>\n<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text>"
                  "<text:section text:name=\"s\"><text:p>"
                + references + "</text:p></text:section></office:text></office:body></office:document-content>");
    // The odt goes to Markdown with pandoc named as the tool.
    QTest::newRow("odt to md") << "laughs.odt" << odt.finish() << QStringList{"odt", "md"} << QStringList{"pandoc"}
                               << refused;
    QTest::newRow("wordml to pdf")
        << "laughs.wordml"
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE w:wordDocument [" + declaration
               + "]>\n<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
                 "<w:p><w:r><w:t>" + references + "</w:t></w:r></w:p></w:body></w:wordDocument>"
        << QStringList{"wordml", "pdf"} << QStringList{} << refused;
    // An SVG picture inside a page is left out; the page converts.
    const QByteArray svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [" + declaration
        + "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>" + references
        + "</text></svg>";
    // The SVG, with the same declaration and references, is carried inside the page as a base64
    // data address; the row expects the page to convert, so expected is empty.
    QTest::newRow("html with an SVG picture to pdf")
        << "laughs.html" << "<p>Text<img src=\"data:image/png;base64," + svg.toBase64() + "\"></p>"
        << QStringList{"html", "pdf"} << QStringList{} << QString();
}

void DocumentReadersTest::entityExpansionIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, route);
    QFETCH(QStringList, tools);
    QFETCH(QString, expected);
    const QString input = write(name, bytes);
    // Under 12 MiB on disk, so a large use of memory can only come from expansion; the base64 SVG
    // page is about 8 MB (6 MB × 4 / 3).
    QVERIFY(QFileInfo(input).size() < 12 * 1024 * 1024);
    // Resets the process's peak resident size so that VmHWM below covers only this conversion.
    QVERIFY(resetPeakResidentSize());
    QString result;
    {
        // A 1 GiB address-space cap whose lifetime ends at the closing brace, before the peak is
        // read; a reader that expanded the entities would run out of memory here, and
        // convertBounded would report it as a failure.
        const AddressSpaceCap cap(1024LL * 1024 * 1024);
        result = convertBounded(input, route, QSet<QString>(tools.begin(), tools.end()));
    }
    // VmHWM is the peak resident set size from /proc/self/status, given in kilobytes.
    const qint64 peak = statusKilobytes("VmHWM") * 1024;
    if (expected.isEmpty())
        QVERIFY2(result.endsWith(".pdf") && QFileInfo(result).size() > 0, qPrintable(result));
    else
        QVERIFY2(result.startsWith("failed: ") && result.contains(expected) && !result.contains('\n'), qPrintable(result));
    // The peak must stay under 512 MiB, half the cap.
    QVERIFY2(peak < 512LL * 1024 * 1024, qPrintable(QString::number(peak >> 20) + " MB"));
}

void DocumentReadersTest::writersRoundTripThroughReaders_data()
{
    QTest::addColumn<QString>("format");
    // The five formats whose writers are checked against their own readers.
    for (const char *f : {"doc", "docx", "html", "odt", "rtf"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// An HTML sample is read, written in the row's format and read back. Its phrases must keep their
// order, and a heading, a table cell and bold text must survive.
void DocumentReadersTest::writersRoundTripThroughReaders()
{
    QFETCH(QString, format);
    const auto source = DocumentReaders::read(write("rich.html", sampleHtml()), "html");
    QVERIFY(source);
    const QString out = m_dir.filePath("rich-out." + format);
    QString error;
    QVERIFY2(DocumentWriters::write(*source, out, format, &error), qPrintable(error));
    const auto back = DocumentReaders::read(out, format, &error);
    QVERIFY2(back, qPrintable(error));
    QString missing;
    QVERIFY2(containsInOrder(back->toPlainText(), samplePhrases(), &missing), qPrintable(missing));
    // Headings and the table keep their structure.
    bool heading = false, table = false, bold = false;
    // Each block holding a phrase overwrites its flag, so the last such block decides the outcome.
    for (QTextBlock b = back->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(QLatin1String("Quarterly Report")))
            heading = b.blockFormat().headingLevel() == 1;
        if (b.text().contains(QLatin1String("Beta cell")))
            table = QTextCursor(b).currentTable() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().contains(QLatin1String("boldface")))
                bold = it.fragment().charFormat().fontWeight() >= QFont::Bold;
    }
    QVERIFY(heading);
    QVERIFY(table);
    QVERIFY(bold);
    // The doc round trip is not expected to keep pictures; every other format must bring back the
    // 8 × 8 one.
    if (format != QLatin1String("doc"))
        QCOMPARE(firstImage(*back).size(), QSize(8, 8));
}

void DocumentReadersTest::failedWriteLeavesNothing()
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("text"));
    // The output name is taken by a folder: the final rename fails, and the
    // temporary file written beside it must be gone too.
    const QString parent = m_dir.filePath("blocked");
    QVERIFY(QDir().mkpath(parent + "/out.docx"));
    QString error;
    QVERIFY(!DocumentWriters::write(doc, parent + "/out.docx", "docx", &error));
    QVERIFY(!error.isEmpty());
    // Only the blocking folder may be left in parent, hidden temporary files included, and nothing
    // may have been written into it.
    QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.docx"});
    QVERIFY(QDir(parent + "/out.docx").isEmpty());
}

namespace {

// A page of `rows` rows of one cell each, every cell spanning `span` rows:
// each row's cell goes right of those still spanning down from above.
QByteArray spanningRows(int rows, int span, bool inTable = true)
{
    QByteArray page;
    for (int row = 0; row < rows; ++row)
        page += "<tr><td rowspan=\"" + QByteArray::number(span) + "\">r" + QByteArray::number(row) + "</td></tr>";
    // Without the table wrapper the rows stand alone in the page, still carrying their spans.
    return inTable ? "<html><body><table border=\"1\">" + page + "</table></body></html>" : page;
}

// A table of `rows` rows, all but the first holding one cell, in a grid of
// `columns` columns: the grid's columns, or a first row as wide.
QByteArray wordTable(int rows, int columns, bool grid)
{
    QByteArray table = "<w:tbl>";
    // With a grid the table's width comes from its grid columns; without one, a first row of
    // `columns` cells sets it.
    if (grid)
        table += "<w:tblGrid>" + QByteArray("<w:gridCol w:w=\"10\"/>").repeated(columns) + "</w:tblGrid>";
    else
        table += "<w:tr>" + QByteArray("<w:tc><w:p><w:r><w:t>w</w:t></w:r></w:p></w:tc>").repeated(columns) + "</w:tr>";
    // The rest are one-cell rows, making `rows` rows in all: with grid false the wide first row
    // counts among them, so wordTable(1000, 512, false) has 1 wide row and 999 short ones.
    table += QByteArray("<w:tr><w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc></w:tr>").repeated(rows - (grid ? 0 : 1));
    return table + "</w:tbl>";
}

QByteArray xmlWebarchive(const QByteArray &page)
{
    // Wraps `page` as the main resource of an XML web archive: base64 data, an HTML type, UTF-8
    // encoding and a file address.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>WebMainResource</key><dict>"
           "<key>WebResourceData</key><data>" + page.toBase64() + "</data><key>WebResourceMIMEType</key>"
           "<string>text/html</string><key>WebResourceTextEncodingName</key><string>UTF-8</string>"
           "<key>WebResourceURL</key><string>file:///page.html</string></dict></dict></plist>\n";
}

// The places of the grids of the tables Qt built in `document`.
qint64 gridPlaces(const QTextFrame *frame)
{
    qint64 places = 0;
    // Adds rows × columns if the frame is a table, then recurses into the child frames, so tables
    // nested in cells are counted too; qint64 keeps large grids from overflowing int.
    if (const auto *table = qobject_cast<const QTextTable *>(frame))
        places += qint64(table->rows()) * table->columns();
    for (const QTextFrame *child : frame->childFrames())
        places += gridPlaces(child);
    return places;
}

} // namespace

// A table's grid is its rows times its columns, and Qt makes a cell for
// every place of it: a row spanning rows ahead pushes the cells below it a
// column right, and one wide row widens every row. A document whose grids
// would need more cells than the limit beyond the ones it writes is refused
// before its tables are built, naming the limit, by every reader; one at
// the limit, and long tables whose cells are all written, are read.
void DocumentReadersTest::tablesOfMadeUpCellsAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("refused");
    // 316 rows: 316 × 316 places for 316 cells, 99,540 made up.
    QTest::addRow("html, spans past the last row, at the limit") << "html" << spanningRows(316, 100000) << false;
    // 317 rows: 317 × 317 = 100,489 places for 317 cells, so 100,172 are made up, just past the
    // limit.
    QTest::addRow("html, spans past the last row, past it") << "html" << spanningRows(317, 100000) << true;
    // 400 rows with spans of 400: 160,000 places and 159,600 made up, even without a table element
    // around the rows.
    QTest::addRow("html, rows without a table") << "html" << spanningRows(400, 400, false) << true;
    // One cell spanning 1,000 columns makes each of the 101 rows that wide, though the others hold
    // a single cell.
    QTest::addRow("html, a wide row above short ones")
        << "html"
        << "<table><tr><td colspan=\"1000\">wide</td></tr>" + QByteArray("<tr><td>x</td></tr>").repeated(100) + "</table>"
        << true;
    QByteArray longTable = "<table>";
    for (int row = 0; row < 2000; ++row)
        longTable += "<tr>" + QByteArray("<td>cell</td>").repeated(10) + "</tr>";
    // 2,000 rows of 10 cells: 20,000 places, every one of them written, so none is made up.
    QTest::addRow("html, a long table written out") << "html" << longTable + "</table>" << false;
    // The same kind of spanning page inside a web archive must be refused by that reader as well.
    QTest::addRow("web archive, spans past the last row") << "webarchive" << xmlWebarchive(spanningRows(400, 400)) << true;
    // 1,000 one-cell rows under a 512-column grid: 512,000 places for 1,000 cells.
    QTest::addRow("docx, short rows under a wide grid") << "docx" << DocumentPackages::docx(wordTable(1000, 512, true)) << true;
    // A first row of 512 cells and 999 rows of one: 512,000 places for 1,511 cells.
    QTest::addRow("docx, short rows under a wide row") << "docx" << DocumentPackages::docx(wordTable(1000, 512, false))
                                                       << true;
    // 300 rows, each a single cell spanning 512 grid columns: 153,600 places.
    QTest::addRow("docx, cells spanning the grid")
        << "docx"
        << DocumentPackages::docx("<w:tbl>"
                                  + QByteArray("<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"512\"/></w:tcPr><w:p/></w:tc></w:tr>")
                                        .repeated(300)
                                  + "</w:tbl>")
        << true;
    // 2,000 rows of 10 written cells, 20,000 places, none made up.
    QTest::addRow("docx, a long table written out")
        << "docx"
        << DocumentPackages::docx("<w:tbl>" + ("<w:tr>" + QByteArray("<w:tc><w:p/></w:tc>").repeated(10) + "</w:tr>").repeated(2000)
                                  + "</w:tbl>")
        << false;
    // The docx grid shape in Word XML: 512,000 places for 1,000 cells.
    QTest::addRow("wordml, short rows under a wide grid") << "wordml" << DocumentPackages::wordml(wordTable(1000, 512, true))
                                                          << true;
    // 512 declared columns over 1,000 one-cell rows: 512,000 places.
    QTest::addRow("odt, short rows under wide columns")
        << "odt"
        << DocumentPackages::odt("<table:table><table:table-column table:number-columns-repeated=\"512\"/>"
                                 + QByteArray("<table:table-row><table:table-cell><text:p>x</text:p></table:table-cell>"
                                              "</table:table-row>")
                                       .repeated(1000)
                                 + "</table:table>")
        << true;
    // 300 rows, each one cell repeated across 512 columns; the row is refused, so the repeats are
    // not counted as cells written out.
    QTest::addRow("odt, repeated cells")
        << "odt"
        << DocumentPackages::odt("<table:table>"
                                 + QByteArray("<table:table-row><table:table-cell table:number-columns-repeated=\"512\">"
                                              "<text:p>x</text:p></table:table-cell></table:table-row>")
                                       .repeated(300)
                                 + "</table:table>")
        << true;
    // A first row defining 500 cell edges, then 1,000 rows of one cell: 1,001 × 500 = 500,500
    // places for 1,500 cells.
    QTest::addRow("rtf, short rows under a wide row")
        << "rtf"
        << "{\\rtf1 \\trowd" + QByteArray("\\cellx100").repeated(500) + "\\intbl a\\cell\\row "
               + QByteArray("\\trowd\\cellx100\\intbl x\\cell\\row ").repeated(1000) + "\\pard}"
        << true;
    // 2,000 rows that each define and fill 10 cells: 20,000 places, all written.
    QTest::addRow("rtf, a long table written out")
        << "rtf"
        << "{\\rtf1 " + ("\\trowd" + QByteArray("\\cellx100").repeated(10) + QByteArray("\\intbl x\\cell").repeated(10)
                        + "\\row ").repeated(2000)
               + "\\pard}"
        << false;
}

// A refusal must be exactly TableCells::refusal() and name the 100,000 limit; a read must build at
// least one table grid.
void DocumentReadersTest::tablesOfMadeUpCellsAreRefused()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, content);
    QFETCH(bool, refused);
    QString error;
    const auto doc = DocumentReaders::read(write("cells." + format, content), format, &error);
    if (refused) {
        QVERIFY(!doc);
        QCOMPARE(error, TableCells::refusal());
        QVERIFY2(error.contains("100,000"), qPrintable(error));
    } else {
        QVERIFY2(doc, qPrintable(error));
        QVERIFY(gridPlaces(doc->rootFrame()) > 0);
    }
}

// Which rows and cells make which table is Qt's reader's own business, for
// markup that leaves elements open, closes them out of order or hides tags
// in comments, quotes and entities: the grids counted before Qt reads a
// page are the grids Qt builds from it.
void DocumentReadersTest::htmlTablesAreCountedAsQtBuildsThem_data()
{
    QTest::addColumn<QString>("html");
    QTest::addRow("cells left open") << "<table><tr><td>a<td>b<tr><td>c</table>";
    QTest::addRow("spans past the last row") << "<table><tr><td rowspan=5>a<td>b<tr><td>c</table>";
    QTest::addRow("spans pushing cells right") << QString::fromLatin1(spanningRows(30, 40));
    QTest::addRow("a wide row") << "<table><tr><td colspan=7>a<tr><td>b</table>";
    // Whatever width Qt gives so wide a span, the count must match it.
    QTest::addRow("a span wider than Qt's widest") << "<table><tr><td colspan=99999>a<tr><td>b</table>";
    QTest::addRow("row groups left open") << "<table><thead><tr><td>h<td>h<tbody><tr><td>a<tfoot><tr><td>f</table>";
    QTest::addRow("rows without a table") << "<p>x<tr><td rowspan=3>a<tr><td>b<tr><td>c";
    QTest::addRow("cells without a row") << "<td>a<td rowspan=2>b<p>c<td>d";
    QTest::addRow("header cells without a row") << "<th>a<th colspan=4>b";
    QTest::addRow("an inner table's cells in the outer row") << "<table><tr><td><table><td>x<td>y</table><td>z</table>";
    QTest::addRow("a definition outside its list") << "<table><tr><td>a<dd>b<td rowspan=3>c<tr><td>d</table>";
    QTest::addRow("a paragraph leaving a table") << "<p><table><p>x<tr><td>a<td>b</table>";
    QTest::addRow("an element closed from outside") << "<div><table><tr><td>a</div><tr><td>b<td>c";
    QTest::addRow("a table closing itself") << "<table/><tr><td>a<tr><td>b";
    QTest::addRow("cells closing themselves") << "<table><tr><td/><td rowspan=2/><tr><td/></table>";
    QTest::addRow("a comment") << "<table><tr><td>a<!-- <td>b<td>c --><td>d</table>";
    QTest::addRow("a declaration") << "<table><tr><td>a<!-x <td>b><td>c<![CDATA[<td>]]></table>";
    QTest::addRow("quoted brackets") << "<table><tr><td title=\"<td>\">a<td title='<td>'>b</table>";
    QTest::addRow("spans as entities") << "<table><tr><td rowspan=&#51;>a<td colspan=&#x32;>b<tr><td>c</table>";
    QTest::addRow("spans that are no numbers") << "<table><tr><td rowspan=\"3x\">a<td rowspan=\" 3 \">b<tr><td>c</table>";
    QTest::addRow("spans of nothing") << "<table><tr><td rowspan=0 colspan=-2>a<td colspan>b<tr><td>c</table>";
    // Where an attribute is repeated, the count must take whichever value Qt takes.
    QTest::addRow("the later span") << "<table><tr><td rowspan=2 rowspan=4>a<td>b<tr><td>c<tr><td>d</table>";
    // The tag name is written with an entity; whether it makes a cell is up to Qt, and the count
    // must agree.
    QTest::addRow("a tag name as an entity") << "<table><tr><t&#100; rowspan=3>a<td>b<tr><td>c</table>";
    QTest::addRow("capitals") << "<TABLE><TR><TD ROWSPAN=2>a<TD>b<TR><TD>c</TABLE>";
    QTest::addRow("tags without names") << "<table><tr><><td>a<>< ><td>b<=x><tr><td>c</table>";
    QTest::addRow("closing tags of empty elements") << "<table><tr><td>a<br><tr></br><td>b<td>c<img><b></img><td>d</table>";
}

// HtmlTables counts the page's grids and gives back the HTML that Qt is then handed. The count
// must be within the limit and equal to the places of the tables Qt builds from that same HTML.
void DocumentReadersTest::htmlTablesAreCountedAsQtBuildsThem()
{
    QFETCH(QString, html);
    const HtmlTables tables(html);
    QVERIFY(tables.cells().withinLimit());
    QTextDocument document;
    // Qt gets tables.html(), not the row's text, so the count and Qt's build start from the same
    // text.
    document.setHtml(tables.html());
    QCOMPARE(tables.cells().places(), gridPlaces(document.rootFrame()));
}

// A picture in a data: address is read whatever case its type and base64
// mark are written in, as the address's grammar has them.
void DocumentReadersTest::dataAddressesAreReadInAnyCase_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addRow("lower case") << QByteArray("data:image/png;base64,");
    QTest::addRow("capitals") << QByteArray("DATA:IMAGE/PNG;BASE64,");
    QTest::addRow("mixed") << QByteArray("data:Image/Png;Base64,");
}

// The header is followed by the sample PNG in base64; every spelling of the header must give the 8
// × 8 picture.
void DocumentReadersTest::dataAddressesAreReadInAnyCase()
{
    QFETCH(QByteArray, header);
    const QString page = write("data.html", "<html><body><p>Dot</p><img src=\"" + header + samplePng().toBase64() + "\"></body></html>");
    QString error;
    const auto doc = DocumentReaders::read(page, "html", &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(firstImage(*doc).size(), QSize(8, 8));
}

// Makes the main function, which creates the application object Qt Test picks for the linked
// modules and runs every slot; the .moc include supplies the meta-object code for the class
// defined in this file.
QTEST_MAIN(DocumentReadersTest)
#include "tst_document_readers.moc"
