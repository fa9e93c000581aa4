// PDFs whose page tree makes a few kilobytes pass for millions of pages: the
// /Kids of each level list the one node of the next level ten times, a tree
// lists itself, or /Count claims pages the file does not hold. Every PDF step
// refuses them before reading a page, saying why, and leaves nothing behind.
#include "core/ConversionEngine.h"
#include "core/ConversionFailure.h"
#include "platform/pdf/PdfAccess.h"
#include "platform/pdf/PdfPageTree.h"
#include "support/FailureCapture.h"
#include "support/JpegFixtures.h"
#include "support/ProcessMemory.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <qpdf/QPDF.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include <atomic>
#include <stop_token>
#include <thread>
#include <sys/resource.h>

using namespace ConversionEngine;

namespace {

// The objects of a PDF, numbered from 1, written with a classic
// cross-reference table or packed into an object stream found through a
// cross-reference stream (the page content, a stream itself, stays outside).
class PdfFixture {
public:
    // Returns the new object's number.
    int add(const QByteArray &body)
    {
        m_objects.append(body);
        return int(m_objects.size());
    }
    void set(int number, const QByteArray &body) { m_objects[number - 1] = body; }

    QByteArray withTable() const
    {
        QByteArray out("%PDF-1.4\n");
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const qsizetype table = out.size();
        out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
            + QByteArray::number(table) + "\n%%EOF\n";
        return out;
    }

    // `compressed`: the object stream is deflated, as writers usually do.
    QByteArray withObjectStream(bool compressed = false) const
    {
        QByteArray out("%PDF-1.5\n");
        QByteArray index, packed;
        QList<int> packedNumbers;
        QList<qsizetype> offsets(m_objects.size() + 3, 0);
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            if (m_objects[i].contains("stream\n")) {
                offsets[i + 1] = out.size();
                out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
                continue;
            }
            index += QByteArray::number(i + 1) + ' ' + QByteArray::number(packed.size()) + ' ';
            packed += m_objects[i] + '\n';
            packedNumbers.append(int(i + 1));
        }
        const int streamNumber = int(m_objects.size() + 1);
        const int xrefNumber = streamNumber + 1;
        // qCompress puts the length before the zlib stream.
        const QByteArray content = compressed ? qCompress(index + packed, 9).mid(4) : index + packed;
        offsets[streamNumber] = out.size();
        out += QByteArray::number(streamNumber) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(packedNumbers.size())
            + " /First " + QByteArray::number(index.size()) + (compressed ? " /Filter /FlateDecode" : "")
            + " /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n";

        offsets[xrefNumber] = out.size();
        QByteArray rows;
        auto row = [&rows](int type, quint32 field2, quint16 field3) {
            rows.append(char(type));
            for (int shift = 24; shift >= 0; shift -= 8)
                rows.append(char((field2 >> shift) & 0xFF));
            rows.append(char(field3 >> 8)).append(char(field3 & 0xFF));
        };
        row(0, 0, 0xFFFF);
        for (int number = 1; number <= xrefNumber; ++number) {
            const qsizetype at = packedNumbers.indexOf(number);
            if (at >= 0)
                row(2, quint32(streamNumber), quint16(at));
            else
                row(1, quint32(offsets[number]), 0);
        }
        out += QByteArray::number(xrefNumber) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xrefNumber + 1)
            + " /W [1 4 2] /Root 1 0 R /Length " + QByteArray::number(rows.size()) + " >>\nstream\n" + rows
            + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(offsets[xrefNumber]) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> m_objects;
};

QByteArray references(int number, int times)
{
    QByteArray list;
    for (int i = 0; i < times; ++i)
        list += QByteArray::number(number) + " 0 R ";
    return list;
}

// One page with a line of text below `levels` levels of /Pages nodes, each
// of whose /Kids lists the next node (or the page) `fanout` times, with the
// /Count a believing reader would add up; `declared` overrides the root's.
PdfFixture pageTree(int levels, int fanout, qint64 declared = 0)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    QList<int> nodes;
    for (int level = 0; level < levels; ++level)
        nodes.append(pdf.add({}));
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const QByteArray text = "BT /F1 18 Tf 20 40 Td (Hello from one page) Tj ET";
    const int content = pdf.add("<< /Length " + QByteArray::number(text.size()) + " >>\nstream\n" + text + "\nendstream");
    const int page = pdf.add("<< /Type /Page /Parent " + QByteArray::number(nodes.last())
                             + " 0 R /MediaBox [0 0 300 100] /Resources << /Font << /F1 " + QByteArray::number(font)
                             + " 0 R >> >> /Contents " + QByteArray::number(content) + " 0 R >>");
    qint64 count = 1;
    for (int level = levels - 1; level >= 0; --level) {
        count *= fanout;
        const int child = level == levels - 1 ? page : nodes[level + 1];
        const QByteArray parent = level == 0 ? QByteArray() : " /Parent " + QByteArray::number(nodes[level - 1]) + " 0 R";
        const qint64 shown = level == 0 && declared > 0 ? declared : count;
        pdf.set(nodes[level], "<< /Type /Pages" + parent + " /Kids [" + references(child, fanout) + "] /Count "
                                  + QByteArray::number(shown) + " >>");
    }
    return pdf;
}

// A root whose /Kids lists the page and then the root itself.
PdfFixture selfListingTree()
{
    PdfFixture pdf = pageTree(1, 1);
    pdf.set(2, "<< /Type /Pages /Kids [5 0 R 2 0 R] /Count 2 >>");
    return pdf;
}

// Nodes that are not objects of their own, so that no object is listed twice:
// the root's /Kids is an array object holding `fanout` direct /Pages nodes,
// whose /Kids all name the one array object of the next level, down to
// `levels` levels, the last holding `fanout` direct pages.
PdfFixture sharedKidsTree(int levels, int fanout)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    qint64 count = 1;
    for (int level = 0; level < levels; ++level)
        count *= fanout;
    pdf.add("<< /Type /Pages /Kids 3 0 R /Count " + QByteArray::number(count) + " >>");
    for (int level = 0; level < levels; ++level) {
        count /= fanout;
        const QByteArray node = level == levels - 1
            ? QByteArray("<< /Type /Page /MediaBox [0 0 300 100] >> ")
            : "<< /Type /Pages /Kids " + QByteArray::number(4 + level) + " 0 R /Count " + QByteArray::number(count) + " >> ";
        pdf.add('[' + node.repeated(fanout) + ']');
    }
    return pdf;
}

// A tree of direct nodes written out in full, `branches` of `fanout` pages,
// every node in the root object: nothing repeats, but the compressed object
// stream holds far more nodes than the file has bytes.
PdfFixture directTree(int branches, int fanout)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    const QByteArray branch = "<< /Type /Pages /Kids [" + QByteArray("<< >> ").repeated(fanout) + "] /Count "
        + QByteArray::number(fanout) + " >> ";
    pdf.add("<< /Type /Pages /Kids [" + branch.repeated(branches) + "] /Count " + QByteArray::number(branches * fanout)
            + " >>");
    return pdf;
}

// An honest document of `pages` blank pages, each an object of its own, as
// small as a PDF writer makes it: object streams and a cross-reference
// stream, all compressed.
QByteArray packedHonestPdf(int pages)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add({});
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")) + " 0 R ";
    pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    const QByteArray plain = pdf.withTable();
    QPDF document;
    document.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setCompressStreams(true);
    writer.write();
    std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QByteArray stream(const QByteArray &dictionary, const QByteArray &data)
{
    return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

QByteArray reference(int number)
{
    return QByteArray::number(number) + " 0 R";
}

// A document of one 200-point page (or of a page of text before it, with
// `second`) that draws the JPEG `jpeg` over the whole page, reaching it as
// `carrier` says: as a picture of the page's own resources or of those of
// its page tree node, through forms, a tiling pattern, a Type 3 glyph, a
// graphics state's soft mask or a picture's, or inline in the content.
QByteArray pageWithJpeg(const QString &carrier, const QByteArray &jpeg, QSize size, bool second = false)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add({});
    const QByteArray picture = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(size.width()) + " /Height "
        + QByteArray::number(size.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const auto jpegPicture = [&] { return pdf.add(stream(picture + " /Filter /DCTDecode", jpeg)); };
    const auto form = [&](const QByteArray &resources, const QByteArray &content, const QByteArray &extra = {}) {
        return pdf.add(stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + extra + "/Resources << " + resources + " >>",
                              content));
    };
    QByteArray resources, content = "q 200 0 0 200 0 0 cm /Im0 Do Q", inherited;
    if (carrier == "picture") {
        resources = "/XObject << /Im0 " + reference(jpegPicture()) + " >>";
    } else if (carrier == "picture behind deflate") {
        resources = "/XObject << /Im0 " + reference(pdf.add(stream(picture + " /Filter [/FlateDecode /DCTDecode]",
                                                                   qCompress(jpeg).mid(4)))) + " >>";
    } else if (carrier == "resources of the page tree") {
        inherited = " /Resources << /XObject << /Im0 " + reference(jpegPicture()) + " >> >>";
    } else if (carrier == "form in a form") {
        const int inner = form("/XObject << /Im0 " + reference(jpegPicture()) + " >>", "/Im0 Do");
        resources = "/XObject << /Fm0 " + reference(form("/XObject << /Fm1 " + reference(inner) + " >>", "/Fm1 Do")) + " >>";
        content = "q 200 0 0 200 0 0 cm /Fm0 Do Q";
    } else if (carrier == "inline") {
        content = "q 200 0 0 200 0 0 cm BI /W " + QByteArray::number(size.width()) + " /H "
            + QByteArray::number(size.height()) + " /CS /RGB /BPC 8 /F /DCT ID " + jpeg + "\nEI Q";
    } else if (carrier == "inline in hex") {
        content = "q 200 0 0 200 0 0 cm BI /W " + QByteArray::number(size.width()) + " /H "
            + QByteArray::number(size.height()) + " /CS /RGB /BPC 8 /F [/AHx /DCT] ID " + jpeg.toHex() + ">\nEI Q";
    } else if (carrier == "soft mask of a picture") {
        const int mask = pdf.add(stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(size.width())
                                            + " /Height " + QByteArray::number(size.height())
                                            + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                                        jpeg));
        resources = "/XObject << /Im0 " + reference(pdf.add(stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                                   "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask "
                                                                       + reference(mask),
                                                                   QByteArray("\x00\xFF\x00", 3))))
            + " >>";
    } else if (carrier == "tiling pattern") {
        const int pattern = pdf.add(stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] "
                                           "/XStep 200 /YStep 200 /Resources << /XObject << /Im0 "
                                               + reference(jpegPicture()) + " >> >>",
                                           "q 200 0 0 200 0 0 cm /Im0 Do Q"));
        resources = "/Pattern << /P0 " + reference(pattern) + " >>";
        content = "/Pattern cs /P0 scn 0 0 200 200 re f";
    } else if (carrier == "type 3 glyph") {
        const int glyph = pdf.add(stream({}, "1000 0 d0 q 1000 0 0 1000 0 0 cm /Im0 Do Q"));
        const int font = pdf.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                                 "/CharProcs << /a " + reference(glyph) + " >> /Encoding << /Type /Encoding /Differences "
                                 "[97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources << /XObject << /Im0 "
                                 + reference(jpegPicture()) + " >> >> >>");
        resources = "/Font << /T3 " + reference(font) + " >>";
        content = "BT /T3 200 Tf 0 0 Td (a) Tj ET";
    } else if (carrier == "soft mask of a graphics state") {
        const int group = form("/XObject << /Im0 " + reference(jpegPicture()) + " >>", "/Im0 Do",
                               "/Group << /S /Transparency /CS /DeviceRGB >> ");
        resources = "/ExtGState << /GS0 << /SMask << /S /Luminosity /G " + reference(group) + " >> >> >>";
        content = "q /GS0 gs 200 0 0 200 0 0 cm 0 1 0 rg 0 0 1 1 re f Q";
    }
    QByteArray kids;
    if (second) {
        const QByteArray text = "BT /F1 18 Tf 20 40 Td (Hello from the first page) Tj ET";
        const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        kids += reference(pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 "
                                  + reference(font) + " >> >> /Contents " + reference(pdf.add(stream({}, text))) + " >>"))
            + ' ';
    }
    kids += reference(pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
                              + (resources.isEmpty() ? QByteArray() : " /Resources << " + resources + " >>")
                              + " /Contents " + reference(pdf.add(stream({}, content))) + " >>"));
    pdf.set(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(second ? 2 : 1) + inherited + " >>");
    return pdf.withTable();
}

// A document of one 200-point page drawing each of `jpegs` (pictures of
// `size` pixels), side by side, each a picture object of its own.
QByteArray pageWithJpegs(const QList<QByteArray> &jpegs, QSize size)
{
    PdfFixture pdf;
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add({});
    QByteArray names, content;
    const double side = 200.0 / jpegs.size();
    for (qsizetype i = 0; i < jpegs.size(); ++i) {
        const int picture = pdf.add(stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(size.width())
                                               + " /Height " + QByteArray::number(size.height())
                                               + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                           jpegs[i]));
        names += "/Im" + QByteArray::number(i) + ' ' + reference(picture) + ' ';
        content += "q " + QByteArray::number(side) + " 0 0 200 " + QByteArray::number(side * double(i)) + " 0 cm /Im"
            + QByteArray::number(i) + " Do Q\n";
    }
    const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + names
                             + ">> >> /Contents " + reference(pdf.add(stream({}, content))) + " >>");
    pdf.set(2, "<< /Type /Pages /Kids [" + reference(page) + "] /Count 1 >>");
    return pdf.withTable();
}

// A hundred pictures of 1400 × 1400 pixels, each of 1000 scans: each one
// just within the scan limits, all of them together minutes of decoding.
QByteArray pageOfManyScanPictures()
{
    const QByteArray one = withRepeatedScans(progressiveJpeg(Qt::green, QSize(1400, 1400)), 990);
    return pageWithJpegs(QList<QByteArray>(100, one), QSize(1400, 1400));
}

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QStringList ourTemporaryItems()
{
    return QDir::temp().entryList({"Velmora-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestHostilePdfs : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    void addTrees()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("reason");
        const QString repeats = "its page tree lists the same part more than once";
        QTest::newRow("5 levels of 10: 100,000 pages") << pageTree(5, 10).withTable() << repeats;
        QTest::newRow("7 levels of 10: ten million pages") << pageTree(7, 10).withTable() << repeats;
        QTest::newRow("in an object stream") << pageTree(5, 10).withObjectStream() << repeats;
        QTest::newRow("a tree that lists itself") << selfListingTree().withTable() << repeats;
        QTest::newRow("direct nodes in shared arrays: 100,000 pages") << sharedKidsTree(5, 10).withTable() << repeats;
        QTest::newRow("direct nodes in shared arrays: 100 million pages") << sharedKidsTree(8, 10).withTable() << repeats;
        const QByteArray packed = directTree(200, 200).withObjectStream(true);
        QTest::newRow("40,000 direct pages in a compressed stream")
            << packed << "its page tree lists more parts than a file of " + sizeText(packed.size()) + " can hold";
        QTest::newRow("a count the file cannot hold")
            << pageTree(1, 1, 100000).withTable() << QLocale::system().toString(100000).prepend("it claims ").append(" pages but holds 1");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // The fixtures themselves are sound apart from their trees: a plain
        // one-level tree of the same page reads as one page.
        const QString plain = m_root.filePath("plain.pdf");
        writeFile(plain, pageTree(1, 1).withObjectStream());
        PdfAccess document;
        QVERIFY(document.open(plain));
        QCOMPARE(document.pageCount(), 1);
        QVERIFY(document.pageText(0).contains("Hello from one page"));
    }

    // Files the reader cannot open say why, in this process and in the
    // page-text helper alike.
    void readerNamesWhatIsWrong_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString plain = m_root.filePath("plain.pdf");
        const QString locked = m_root.filePath("locked.pdf");
        QPDF pdf;
        pdf.processFile(QFile::encodeName(plain).constData());
        QPDFWriter writer(pdf, QFile::encodeName(locked).constData());
        writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true, qpdf_r3p_full, true);
        writer.write();
        const QByteArray whole = readFile(plain);
        writeFile(m_root.filePath("cut.pdf"), whole.left(whole.size() / 3));
        writeFile(m_root.filePath("text.pdf"), "not a PDF at all\n");
        QTest::newRow("a password") << "locked.pdf" << "The PDF document is protected by a password.";
        QTest::newRow("cut short") << "cut.pdf" << "The file is not a readable PDF document.";
        QTest::newRow("not a PDF") << "text.pdf" << "The file is not a readable PDF document.";
        QTest::newRow("empty") << "empty.pdf" << "The file is not a readable PDF document.";
        QTest::newRow("missing") << "missing.pdf" << "The PDF file was not found.";
        writeFile(m_root.filePath("empty.pdf"), {});
    }
    void readerNamesWhatIsWrong()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const QString path = m_root.filePath(name);
        PdfAccess document;
        QString said;
        QVERIFY(!document.open(path, &said));
        QCOMPARE(said, error);
        QVERIFY(!document.isOpen());

        QProcess helper;
        helper.start(QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/pdfpagetext"), {path, "0", "1"});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 1);
        QCOMPARE(helper.readAllStandardError().trimmed(), ("pdfpagetext: " + error).toUtf8());
    }

    void readerRefuses_data() { addTrees(); }
    void readerRefuses()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, reason);
        const QString path = m_root.filePath("tree.pdf");
        writeFile(path, pdf);
        PdfAccess document;
        QString error;
        QVERIFY(!document.open(path, &error));
        QCOMPARE(document.refusal(), reason);
        QCOMPARE(error, "The PDF document was refused: " + reason + ".");
        QCOMPARE(document.pageCount(), 0);

        // The page-text helper that reads long documents in parallel too.
        QProcess helper;
        helper.start(QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/pdfpagetext"), {path, "0", "1"});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitCode(), 1);
        QCOMPARE(helper.readAllStandardError().trimmed(), ("pdfpagetext: " + error).toUtf8());
    }

    // The 100-million-page tree is refused before the walk has grown: the
    // check itself stays far below the memory a walk of all pages takes.
    void hugeTreeCheckStaysSmall()
    {
        const QString path = m_root.filePath("huge.pdf");
        writeFile(path, sharedKidsTree(8, 10).withTable());
        // The peak starts afresh here: earlier tests' peaks do not hide this one.
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmHWM") * 1024;
        QVERIFY(before > 0);
        PdfAccess document;
        QVERIFY(!document.open(path));
        const qint64 growth = statusKilobytes("VmHWM") * 1024 - before;
        QVERIFY2(growth < (200 << 20), qPrintable(sizeText(growth)));
    }

    // Pages that are objects of their own pass however tightly a writer
    // packs them, and a stop request ends the check of a long tree.
    void honestLongDocuments()
    {
        const QByteArray pdf = packedHonestPdf(100000);
        QVERIFY2(pdf.size() < 100000 * 10, qPrintable(sizeText(pdf.size())));
        const PdfPageTree::Verdict verdict = PdfPageTree::inspect(pdf);
        QCOMPARE(verdict.refusal, QString());
        QCOMPARE(verdict.outcome, PdfPageTree::Verdict::Outcome::sound);
        QCOMPARE(verdict.pageCount, 100000);

        std::stop_source stop;
        stop.request_stop();
        QCOMPARE(PdfPageTree::inspect(pdf, stop.get_token()).outcome, PdfPageTree::Verdict::Outcome::stopped);
        const QString path = m_root.filePath("long.pdf");
        writeFile(path, pdf);
        PdfAccess document;
        QString error;
        QVERIFY(!document.open(path, &error, stop.get_token()));
        QCOMPARE(document.refusal(), QString());
        QVERIFY(document.open(path, &error));
        QCOMPARE(document.pageCount(), 100000);
    }

    // Every step that reads a PDF, whoever reads it, fails at once with the
    // reason; nothing is left beside the output or in the temporary folder.
    void conversionsRefuse_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QSet<QString>>("tools");
        QTest::addColumn<bool>("named"); // the failure is ours, not a tool's summary
        for (const auto &[target, tools, named] : std::initializer_list<std::tuple<const char *, QSet<QString>, bool>>{
                 {"txt", {}, true},
                 {"md", {}, true},
                 {"cbz", {"zip"}, true},
                 {"cbt", {"tar"}, true},
                 {"png", {"sips"}, false},
                 {"epub", {"pandoc"}, true},
                 {"docx", {"soffice"}, true},
             }) {
            QTest::newRow(target) << QString(target) << tools << named;
        }
    }
    void conversionsRefuse()
    {
        QFETCH(QString, target);
        QFETCH(QSet<QString>, tools);
        QFETCH(bool, named);
        const QString path = m_root.filePath("tree.pdf");
        writeFile(path, pageTree(7, 10).withTable());
        const QString outputFolder = m_root.filePath("out-" + target);
        const QStringList before = ourTemporaryItems();
        const auto failure = failureOf([&] {
            convert(path, directConversion("pdf", target, "document"), outputFolder, tools, {}, {}, {});
        });
        QVERIFY2(failure, "the PDF was converted");
        const QString reason = "its page tree lists the same part more than once";
        if (named)
            QCOMPARE(failure->errorDescription(), "tree.pdf could not be opened as a PDF: " + reason + ".");
        else
            QVERIFY2(failure->errorDescription().contains(reason), qPrintable(failure->errorDescription()));
        QCOMPARE(ourTemporaryItems(), before);
        QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // LibreOffice, with a PDF reader of its own, gets no file whose tree the
    // check could not read, as the readers here do not.
    void libreOfficeGetsNoUncheckedPdf()
    {
        const QString path = m_root.filePath("unread.pdf");
        writeFile(path, "%PDF-1.4\nnothing a reader can follow\n");
        const QString outputFolder = m_root.filePath("out-unread");
        const auto failure = failureOf([&] {
            convert(path, directConversion("pdf", "docx", "document"), outputFolder, QSet<QString>{"soffice"}, {}, {}, {});
        });
        QVERIFY2(failure, "the PDF was converted");
        QCOMPARE(failure->errorDescription(), "unread.pdf could not be opened as a PDF: its structure could not be read.");
        QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }

    // A JPEG drawn on a page passes the scan limits before the page is
    // drawn, however the page reaches it, on every route that draws pages:
    // the first page as a picture (through sips), comic pages and text
    // recognition (in this process). The refusal names the page and the
    // limit; a page that is not drawn is not refused, and an honest
    // progressive picture is drawn.
    void pagePicturesWithinScanLimits_data()
    {
        QTest::addColumn<QString>("carrier");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("extraScans");
        QTest::addColumn<bool>("second");    // the picture is on the second page
        QTest::addColumn<QString>("refusal"); // a part of the failure; empty: the document converts
        const QString tooMany = "more than 1000 scans; this program decodes at most 1000";
        const QSize small(64, 64);
        for (const char *carrier : {"picture", "picture behind deflate", "resources of the page tree", "form in a form",
                                    "inline", "inline in hex", "soft mask of a picture", "tiling pattern",
                                    "type 3 glyph", "soft mask of a graphics state"}) {
            for (const char *target : {"png", "cbz", "txt"}) {
                // The glyph is text: the page is read, not recognised.
                if (QByteArray(carrier) == "type 3 glyph" && QByteArray(target) == "txt")
                    continue;
                QTest::addRow("%s to %s", carrier, target)
                    << carrier << target << small << 1100 << false << "JPEG picture on page 1 has " + tooMany;
            }
        }
        QTest::newRow("second page to png") << "picture" << "png" << small << 1100 << true << QString();
        QTest::newRow("second page to cbz") << "picture" << "cbz" << small << 1100 << true
                                            << "JPEG picture on page 2 has " + tooMany;
        QTest::newRow("second page to txt") << "picture" << "txt" << small << 1100 << true
                                            << "JPEG picture on page 2 has " + tooMany;
        QTest::newRow("300 scans over 12 megapixels to png")
            << "picture" << "png" << QSize(4000, 3000) << 300 << false
            << "JPEG picture on page 1 has 310 scans over 12 megapixels";
        for (const char *carrier : {"picture", "inline", "form in a form"})
            for (const char *target : {"png", "cbz"})
                QTest::addRow("honest %s to %s", carrier, target)
                    << carrier << target << QSize(1200, 900) << 0 << false << QString();
    }
    void pagePicturesWithinScanLimits()
    {
        QFETCH(QString, carrier);
        QFETCH(QString, target);
        QFETCH(QSize, size);
        QFETCH(int, extraScans);
        QFETCH(bool, second);
        QFETCH(QString, refusal);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString path = m_root.filePath(name + ".pdf");
        writeFile(path, pageWithJpeg(carrier, withRepeatedScans(progressiveJpeg(Qt::green, size), extraScans), size, second));
        const QSet<QString> tools = target == "png" ? QSet<QString>{"sips"}
                                    : target == "cbz" ? QSet<QString>{"zip"}
                                                      : QSet<QString>{};
        const QString outputFolder = m_root.filePath("out-" + name);
        QString output;
        const auto failure = failureOf([&] {
            output = convert(path, directConversion("pdf", target, "document"), outputFolder, tools, {}, {}, {});
        });
        if (!refusal.isEmpty()) {
            QVERIFY2(failure, "converted");
            QVERIFY2(failure->errorDescription().contains(refusal), qPrintable(failure->errorDescription()));
            QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        QVERIFY(QFileInfo(output).size() > 0);
        if (target != "png" || second)
            return;
        // The page's picture, drawn over all of it.
        const QImage page = QImage(output).convertToFormat(QImage::Format_RGB32);
        const QRgb middle = page.pixel(page.width() / 2, page.height() / 2);
        QVERIFY2(qGreen(middle) > 200 && qRed(middle) < 60 && qBlue(middle) < 60, qPrintable(QString::number(middle, 16)));
    }

    // A page's JPEG pictures are decoded within one budget: a picture of
    // several scans, whose every coefficient the PDF engine keeps beside the
    // picture, within the picture limit's memory, and the page's pictures
    // together within one picture's decoding work. Past either the page is
    // refused at once, naming the limit, and this process stays small;
    // honest photo pages are drawn.
    void pagePicturesDecodedWithinOneBudget_data()
    {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("refusal"); // a part of the failure; empty: the document converts
        const QSize huge(14000, 14000);
        QTest::newRow("a 14000 x 14000 progressive picture in 1 MB")
            << pageWithJpeg("picture", dcOnlyProgressiveJpeg(huge, true), huge)
            << QStringLiteral("a JPEG picture on page 1 of 14000 × 14000 pixels is stored in several scans");
        QTest::newRow("the same inline")
            << pageWithJpeg("inline", dcOnlyProgressiveJpeg(huge, true), huge)
            << QStringLiteral("a JPEG picture on page 1 of 14000 × 14000 pixels is stored in several scans");
        QTest::newRow("a hundred pictures each within the scan limits")
            << pageOfManyScanPictures() << QStringLiteral("the JPEG pictures on page 1 take 2000 scans over 3.92 megapixels together");
        const QSize photo(6000, 4000);
        QTest::newRow("honest 24 megapixel progressive photo")
            << pageWithJpeg("picture", progressiveJpeg(Qt::green, photo), photo) << QString();
        QTest::newRow("honest page of eight progressive photos")
            << pageWithJpegs(QList<QByteArray>(8, progressiveJpeg(Qt::green, QSize(3000, 2000))), QSize(3000, 2000))
            << QString();
    }
    void pagePicturesDecodedWithinOneBudget()
    {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, refusal);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString path = m_root.filePath("budget-" + name + ".pdf");
        writeFile(path, pdf);
        const QString outputFolder = m_root.filePath("budget-out-" + name);
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmHWM") * 1024;
        QString output;
        const auto failure = failureOf([&] {
            output = convert(path, directConversion("pdf", "cbz", "document"), outputFolder, QSet<QString>{"zip"}, {},
                             {}, {});
        });
        const qint64 growth = statusKilobytes("VmHWM") * 1024 - before;
        if (!refusal.isEmpty()) {
            QVERIFY2(failure, "converted");
            QVERIFY2(failure->errorDescription().contains(refusal), qPrintable(failure->errorDescription()));
            QVERIFY2(growth < 256 * 1024 * 1024, qPrintable(sizeText(growth)));
            QVERIFY(QDir(outputFolder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        QVERIFY(QFileInfo(output).size() > 0);
    }

    // Stop is answered before each of a page's pictures: a page of a
    // hundred pictures, each within the limits, stops within seconds of the
    // request, whatever the pictures together would cost.
    void stopAnsweredBetweenPagePictures()
    {
        const QString path = m_root.filePath("stopped-pictures.pdf");
        writeFile(path, pageOfManyScanPictures());
        std::stop_source stop;
        std::atomic<bool> finished = false;
        bool rendering = false;
        const LogCallback log = [&rendering](const QString &line) {
            rendering = rendering || line.startsWith(QStringLiteral("Rendering"));
        };
        std::jthread worker([&] {
            try {
                convert(path, directConversion("pdf", "cbz", "document"), m_root.filePath("stopped-out"),
                        QSet<QString>{"zip"}, {}, log, {}, stop.get_token());
            } catch (...) {
            }
            finished = true;
        });
        // The document is open and its pages are about to be drawn.
        QTRY_VERIFY_WITH_TIMEOUT(rendering || finished, 60'000);
        stop.request_stop();
        QElapsedTimer sinceStop;
        sinceStop.start();
        // Generous for a busy machine; drawing the page takes minutes.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60'000);
        QVERIFY2(sinceStop.elapsed() < 20'000, qPrintable(QString::number(sinceStop.elapsed())));
    }

    // A page drawn as a picture stays within the pixel budget: a 599-byte
    // PDF of one page 200 × 200 inches is drawn at a lower resolution, the
    // log says so, and the drawing takes well under a gigabyte. An ordinary
    // page keeps its 150 dots per inch and the log says nothing.
    void pagesDrawnWithinTheBudget_data()
    {
        QTest::addColumn<QByteArray>("mediaBox");
        QTest::addColumn<QByteArray>("cropBox");  // none when empty
        QTest::addColumn<QSize>("expected");  // invalid: the page is refused
        QTest::addColumn<QString>("said");    // a part of the note or of the refusal; empty: nothing said
        // Reduced pages may lose a pixel a side to rounding down.
        QTest::newRow("200 x 200 inches") << QByteArray("0 0 14400 14400") << QByteArray() << QSize(10000, 10000)
                                          << QStringLiteral("200 × 200 inches: it is drawn at");
        QTest::newRow("A4") << QByteArray("0 0 595 842") << QByteArray() << QSize(1240, 1754) << QString();
        // Thinner than a pixel within the budget: the long side is what is bounded.
        QTest::newRow("thin page") << QByteArray("0 0 0.2 300000000") << QByteArray() << QSize(1, 65535)
                                   << QStringLiteral("and 65535 pixels a side");
        // A media box without area is read as a Letter page by the PDF engine.
        QTest::newRow("empty media box") << QByteArray("0 0 0 0") << QByteArray() << QSize(1275, 1650) << QString();
        // A crop box outside the media box leaves the page no area at all:
        // there is nothing to draw, and no picture of any size is made.
        QTest::newRow("zero-size page") << QByteArray("0 0 612 792") << QByteArray("1000 1000 2000 2000") << QSize()
                                        << QStringLiteral("The first page of the PDF document has no size that can be drawn.");
    }
    void pagesDrawnWithinTheBudget()
    {
        QFETCH(QByteArray, mediaBox);
        QFETCH(QByteArray, cropBox);
        QFETCH(QSize, expected);
        QFETCH(QString, said);
        PdfFixture pdf;
        const QByteArray drawing = "0 0 1 rg 0 0 72 72 re f";
        pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
        pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "]"
                + (cropBox.isEmpty() ? QByteArray() : " /CropBox [" + cropBox + "]") + " /Contents 4 0 R >>");
        pdf.add("<< /Length " + QByteArray::number(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
        const QString path = m_root.filePath(QStringLiteral("page-%1.pdf").arg(QTest::currentDataTag()));
        writeFile(path, pdf.withTable());
        QStringList log;
        QString output;
        const auto failure = failureOf([&] {
            output = convert(path, directConversion("pdf", "png", "image"), m_root.filePath("drawn"), QSet<QString>{"sips"},
                             {}, [&log](const QString &line) { log.append(line); }, {});
        });
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        QVERIFY2(qint64(usage.ru_maxrss) * 1024 < (qint64(1) << 30), qPrintable(QString::number(usage.ru_maxrss)));
        if (!expected.isValid()) {
            QVERIFY(failure);
            QVERIFY2(failure->errorDescription().contains(said), qPrintable(failure->errorDescription()));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QSize size = QImageReader(output).size();
        QVERIFY2(qint64(size.width()) * size.height() <= 100'000'000, qPrintable(QString::number(size.height())));
        QVERIFY2(size.width() <= expected.width() && size.height() <= expected.height()
                     && expected.width() - size.width() <= 1 && expected.height() - size.height() <= 1,
                 qPrintable(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())));
        const QStringList notes = log.filter(QStringLiteral("megapixels"));
        if (said.isEmpty()) {
            QCOMPARE(size, expected);
            QCOMPARE(notes, QStringList());
        } else {
            QCOMPARE(notes.size(), 1);
            QVERIFY2(notes.first().contains(said) && notes.first().contains(QStringLiteral("within 100 megapixels")),
                     qPrintable(notes.first()));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostilePdfs)
#include "tst_hostilepdfs.moc"
