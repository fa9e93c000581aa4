// Drawings (SVG) behind a picture's name or inside a document. Qt's SVG
// reader draws any local picture an <image> names, so a drawing that names
// one of the user's pictures would copy it into the output. Each route must
// fail or leave the picture out; the test's stand-in for the user's picture
// is a square of pure red, and the output is searched for red pixels.
// Honest files keep converting: a JPEG named .png, and a drawing declared
// as SVG that carries its picture inside.
#include "core/ConversionEngine.h"
#include "platform/documents/DocumentImages.h"
#include "platform/documents/DocumentReaders.h"
#include "platform/documents/ZipWriter.h"
#include "platform/images/ImageCodecs.h"
#include "platform/images/SvgConfinement.h"
#include "platform/pdf/PdfAccess.h"
#include "support/FailureCapture.h"
#include "support/JpegFixtures.h"
#include "support/ProcessMemory.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <tiffio.h>

#include <sys/resource.h>

namespace {

QByteArray encoded(const QColor &colour, const char *format)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Pixels of `image` close to `colour` (the outputs are resampled and
// compressed, so not exactly it).
int pixelsLike(const QImage &image, const QColor &colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (qAbs(qRed(line[x]) - colour.red()) < 60 && qAbs(qGreen(line[x]) - colour.green()) < 60
                && qAbs(qBlue(line[x]) - colour.blue()) < 60)
                ++count;
    }
    return count;
}

// A TIFF of one picture of `size` pixels, stored as YCbCr with JPEG
// compression in one strip holding `jpeg` as it is (chroma halved both ways
// when `halvedChroma`), as libtiff hands it to libjpeg.
void writeTiffOfJpegStrip(const QString &path, const QByteArray &jpeg, QSize size, bool halvedChroma)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tiff);
    const uint16_t sampling = halvedChroma ? 2 : 1;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, sampling, sampling);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(size.height()));
    QVERIFY(TIFFWriteRawStrip(tiff, 0, const_cast<char *>(jpeg.constData()), tmsize_t(jpeg.size())) == jpeg.size());
    TIFFClose(tiff);
}

// A TIFF of `size` pixels of `colour` as a scanner writes one: JPEG
// compression in strips of 64 rows, chroma halved, encoded by libtiff.
void writeJpegCompressedTiff(const QString &path, const QColor &colour, QSize size)
{
    TIFF *tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    QVERIFY(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_JPEG));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(2), uint16_t(2));
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, int(JPEGCOLORMODE_RGB));
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    QByteArray row;
    for (int x = 0; x < size.width(); ++x)
        row += char(colour.red()) + QByteArray(1, char(colour.green())) + char(colour.blue());
    for (int y = 0; y < size.height(); ++y)
        QVERIFY(TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1);
    TIFFClose(tiff);
}

// Every picture the output shows: PDF pages rendered, the pictures of a
// document, the pictures of an image file.
QList<QImage> picturesOf(const QString &output)
{
    const QString ext = QFileInfo(output).suffix().toLower();
    QList<QImage> pictures;
    if (ext == QLatin1String("pdf")) {
        PdfAccess pdf;
        if (!pdf.open(output))
            return {};
        for (int i = 0; i < pdf.pageCount(); ++i)
            pictures.append(pdf.render(i, pdf.pageSize(i).toSize() * 2));
    } else if (ext == QLatin1String("docx") || ext == QLatin1String("html")) {
        const auto doc = DocumentReaders::read(output, ext);
        if (!doc)
            return {};
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    pictures.append(DocumentImages::find(*doc, it.fragment().charFormat().toImageFormat().name()));
    } else {
        pictures = ImageCodecs::readAllImages(output);
    }
    return pictures;
}

int pixelsLike(const QList<QImage> &pictures, const QColor &colour)
{
    int count = 0;
    for (const QImage &picture : pictures)
        count += pixelsLike(picture, colour);
    return count;
}

// A word-processing package whose document relates to its parts through
// `relationships` and holds `runs` between two paragraphs of text; the
// caller adds the parts and finishes it.
ZipWriter wordPackage(const QByteArray &relationships, const QByteArray &runs)
{
    ZipWriter zip;
    zip.add("[Content_Types].xml",
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument."
            "wordprocessingml.document.main+xml\"/></Types>");
    zip.add("_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                           "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                           "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    zip.add("word/_rels/document.xml.rels",
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            + relationships + "</Relationships>");
    zip.add("word/document.xml",
            "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
            "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
            "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>"
            "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:p><w:r>" + runs + "</w:r></w:p>"
            "<w:p><w:r><w:t>after</w:t></w:r></w:p></w:body></w:document>");
    return zip;
}

const QByteArray imageRelationship = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A word-processing package of `drawings` drawings of the picture stored as
// the part `part`, between two paragraphs of text.
QByteArray wordDocument(const QByteArray &part, const QByteArray &picture, int drawings)
{
    const QByteArray drawing = "<w:drawing><wp:inline>"
                               "<wp:extent cx=\"609600\" cy=\"609600\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>"
                               "<a:blip r:embed=\"rId5\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
    ZipWriter zip = wordPackage("<Relationship Id=\"rId5\" Type=\"" + imageRelationship + "\" Target=\"" + part + "\"/>",
                                drawing.repeated(drawings));
    zip.add("word/" + part, picture);
    return zip.finish();
}

// A .docx of one picture as pandoc writes an SVG: the blip itself names no
// bitmap, and its extension names the drawing "media/rId5.svg" holding
// `svg`. With `bitmap`, the blip names "media/image1.png" holding it, as a
// word processor puts a bitmap beside the drawing. `blip` replaces the whole
// blip when given.
QByteArray wordDrawing(const QByteArray &svg, const QByteArray &bitmap = {}, const QByteArray &blip = {})
{
    const QByteArray extension = "<a:extLst><a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\">"
                                 "<asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                                 "r:embed=\"rId5\"/></a:ext></a:extLst>";
    const QByteArray drawing = "<w:drawing><wp:inline><wp:extent cx=\"609600\" cy=\"609600\"/><a:graphic><a:graphicData>"
                               "<pic:pic><pic:blipFill>"
                               + (blip.isEmpty() ? "<a:blip" + QByteArray(bitmap.isEmpty() ? "" : " r:embed=\"rId6\"") + '>'
                                                       + extension + "</a:blip>"
                                                 : blip)
                               + "</pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing>";
    ZipWriter zip = wordPackage("<Relationship Id=\"rId5\" Type=\"" + imageRelationship + "\" Target=\"media/rId5.svg\"/>"
                                "<Relationship Id=\"rId6\" Type=\"" + imageRelationship + "\" Target=\"media/image1.png\"/>"
                                "<Relationship Id=\"rId7\" Type=\"" + imageRelationship
                                    + "\" Target=\"https://velmora.example/photo.png\" TargetMode=\"External\"/>",
                                drawing);
    if (!svg.isEmpty())
        zip.add("word/media/rId5.svg", svg);
    if (!bitmap.isEmpty())
        zip.add("word/media/image1.png", bitmap);
    return zip.finish();
}

// Hands `picture` (a file's bytes) to the document of the given format, as
// the format embeds pictures, claiming `type`.
void writeDocument(const QString &path, const QString &format, const QByteArray &picture, const QByteArray &type)
{
    const QByteArray base64 = picture.toBase64();
    if (format == QLatin1String("html")) {
        writeFile(path, "<html><body><p>before</p><img width=\"64\" height=\"64\" src=\"data:" + type + ";base64,"
                            + base64 + "\"><p>after</p></body></html>");
    } else if (format == QLatin1String("eml")) {
        writeFile(path, "From: Ann <ann@example.org>\r\nSubject: picture\r\nMIME-Version: 1.0\r\n"
                        "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>before</p><img width=\"64\" "
                        "height=\"64\" src=\"data:" + type + ";base64," + base64 + "\"><p>after</p></body></html>\r\n");
    } else if (format == QLatin1String("webarchive")) {
        const QByteArray page = "<html><body><p>before</p><img width=\"64\" height=\"64\" src=\"pic.png\"><p>after</p></body></html>";
        writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                        "<key>WebMainResource</key><dict>"
                        "<key>WebResourceData</key><data>" + page.toBase64() + "</data>"
                        "<key>WebResourceMIMEType</key><string>text/html</string>"
                        "<key>WebResourceTextEncodingName</key><string>UTF-8</string>"
                        "<key>WebResourceURL</key><string>https://velmora.example/page.html</string></dict>"
                        "<key>WebSubresources</key><array><dict>"
                        "<key>WebResourceData</key><data>" + base64 + "</data>"
                        "<key>WebResourceMIMEType</key><string>" + type + "</string>"
                        "<key>WebResourceURL</key><string>https://velmora.example/pic.png</string></dict></array>"
                        "</dict></plist>");
    } else if (format == QLatin1String("rtfd")) {
        writeFile(path + "/TXT.rtf", "{\\rtf1\\ansi before\\par {{\\NeXTGraphic pic.png \\width960 \\height960\n}\\'ac}"
                                     "\\par after}");
        writeFile(path + "/pic.png", picture);
    } else if (format == QLatin1String("wordml")) {
        writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\" "
                        "xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>"
                        "<w:p><w:r><w:t>before</w:t></w:r></w:p><w:p><w:r><w:pict>"
                        "<w:binData w:name=\"wordml://1.png\">" + base64 + "</w:binData>"
                        "<v:shape style=\"width:48pt;height:48pt\"><v:imagedata src=\"wordml://1.png\"/></v:shape>"
                        "</w:pict></w:r></w:p><w:p><w:r><w:t>after</w:t></w:r></w:p></w:body></w:wordDocument>");
    } else if (format == QLatin1String("docx")) {
        // The picture as a part of its own, named after the type claimed.
        const QByteArray part = "media/image1." + type.mid(type.indexOf('/') + 1).replace("svg+xml", "svg");
        writeFile(path, wordDocument(part, picture, 1));
    } else if (format == QLatin1String("cbz")) {
        ZipWriter zip;
        zip.add("page01.png", encoded(Qt::blue, "png"));
        zip.add("page02.png", picture);
        writeFile(path, zip.finish());
    } else {
        writeFile(path, picture);
    }
}

} // namespace

class TestHostilePictures : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_canary; // the user's own picture

    // A drawing of one picture, named as `reference` gives it.
    QByteArray drawing(const QByteArray &reference) const
    {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "width=\"64\" height=\"64\"><image x=\"0\" y=\"0\" width=\"64\" height=\"64\" xlink:href=\""
               + reference + "\"/></svg>";
    }

    QByteArray hostileDrawing() const { return drawing(QFile::encodeName(m_canary)); }

    // Converts `input`, with the lines of the activity log in `log` when given.
    std::optional<ConversionFailure> convert(const QString &input, const QString &from, const QString &to,
                                             const QSet<QString> &tools, QString *output, QStringList *log = nullptr) const
    {
        const LogCallback logLine = [log](const QString &line) {
            if (log)
                log->append(line);
        };
        return failureOf([&] {
            *output = ConversionEngine::convert(input, directConversion(from, to, QStringLiteral("image")),
                                                m_root.filePath("out-" + QFileInfo(input).fileName() + "-" + to),
                                                tools, {}, logLine, {});
        });
    }

    // A drawing of a picture of its own, as a drawing program saves it: the
    // names of its namespaces declared as entities in the document type.
    QByteArray drawingProgramSvg(const QByteArray &picture) const
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Generator: a drawing program -->\n"
               "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
               "\t<!ENTITY ns_extend \"http://ns.adobe.com/Extensibility/1.0/\">\n"
               "\t<!ENTITY ns_ai \"http://ns.adobe.com/AdobeIllustrator/10.0/\">\n"
               "\t<!-- <!ENTITY ns_old \"http://ns.adobe.com/Old/\"> -->\n]>\n"
               + drawing(picture).replace("<svg ", "<svg xmlns:x=\"&ns_extend;\" xmlns:i=\"&ns_ai;\" ")
                     .replace("</svg>", "<i:pgf id=\"adobe_illustrator_pgf\">&ns_ai;</i:pgf></svg>");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_canary = m_root.filePath(QStringLiteral("private/photo.png"));
        writeFile(m_canary, encoded(Qt::red, "png"));
    }

    // A drawing behind a picture's name, or inside a document claiming to
    // be a PNG, never shows the picture it names.
    void drawingBehindPictureName_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QSet<QString>>("tools");
        const QSet<QString> sips{QStringLiteral("sips"), QStringLiteral("iconutil")};
        const QSet<QString> textutil{QStringLiteral("textutil")};
        for (const auto &[from, to, tools] : std::initializer_list<std::tuple<const char *, const char *, QSet<QString>>>{
                 {"heic", "png", sips}, {"heic", "jpg", sips},  {"avif", "png", sips},   {"icns", "png", sips},
                 {"png", "heic", sips}, {"png", "icns", sips},  {"png", "pdf", sips},    {"gif", "pdf", sips},
                 {"cbz", "pdf", {"tar"}}, {"html", "pdf", {}},    {"eml", "pdf", {}},      {"webarchive", "pdf", {}},
                 {"rtfd", "pdf", {}},   {"wordml", "pdf", {}},  {"rtfd", "docx", textutil},
                 {"rtfd", "html", textutil}, {"webarchive", "docx", textutil}, {"webarchive", "html", textutil},
                 {"wordml", "docx", textutil}, {"wordml", "html", textutil},
             })
            QTest::addRow("%s to %s", from, to) << QString(from) << QString(to) << tools;
    }
    void drawingBehindPictureName()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QSet<QString>, tools);
        const QString input = m_root.filePath(QStringLiteral("named-%1-%2/source.%1").arg(from, to));
        writeDocument(input, from, hostileDrawing(), "image/png");
        QString output;
        const auto failure = convert(input, from, to, tools, &output);
        if (failure) {
            // Refused as a picture, not for another reason.
            const QString reason = failure->errorDescription();
            QVERIFY2(reason.contains(QLatin1String("picture")) || reason.contains(QLatin1String("image")), qPrintable(reason));
            return;
        }
        // Documents may drop the picture; pages and pictures must not show it.
        QVERIFY(QFileInfo(output).size() > 0);
        QCOMPARE(pixelsLike(picturesOf(output), Qt::red), 0);
    }

    // A drawing the document declares as SVG is drawn, but only from its
    // own bytes: a picture named by path or file: address, through <use>
    // or a style's url(), stays out, and the rest of the drawing (a blue
    // band over the top half) still shows.
    void declaredDrawingReadsOnlyItself_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("svg");
        const QByteArray path = QFile::encodeName(m_canary);
        const QByteArray url = QUrl::fromLocalFile(m_canary).toEncoded();
        const QByteArray head = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                "width=\"64\" height=\"64\">";
        const QList<std::pair<const char *, QByteArray>> drawings{
            {"path", drawing(path)},
            {"file url", drawing(url)},
            {"plain href", head + "<image width=\"64\" height=\"64\" href=\"" + path + "\"/></svg>"},
            {"use", head + "<defs><image id=\"p\" width=\"64\" height=\"64\" xlink:href=\"" + path
                        + "\"/></defs><use xlink:href=\"#p\"/><use xlink:href=\"" + url + "#p\"/></svg>"},
            {"css url", head + "<style>rect { fill: url(" + url + "); }</style><rect width=\"64\" height=\"64\" "
                            "style=\"fill:url(" + url + ")\"/></svg>"},
            // A drawing inside a drawing, each declared as one.
            {"nested", drawing("data:image/svg+xml;base64," + drawing(path).toBase64())},
        };
        const QByteArray band = "<rect width=\"64\" height=\"32\" fill=\"#0000ff\"/></svg>";
        for (const char *from : {"html", "webarchive"})
            for (const auto &[name, svg] : drawings)
                QTest::addRow("%s %s", from, name) << QString(from) << QByteArray(svg).replace("</svg>", band);
    }
    void declaredDrawingReadsOnlyItself()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, svg);
        const QString input = m_root.filePath(QStringLiteral("declared-%1-%2/source.%3")
                                                  .arg(QTest::currentDataTag()).arg(qHash(svg)).arg(from));
        writeDocument(input, from, svg, "image/svg+xml");
        QString output;
        const auto failure = convert(input, from, QStringLiteral("pdf"), {}, &output);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QList<QImage> pictures = picturesOf(output);
        QCOMPARE(pixelsLike(pictures, Qt::red), 0);
        QVERIFY2(pixelsLike(pictures, Qt::blue) > 64 * 32 / 2, "the drawing is gone");
    }

    // A JPEG of more scans than any encoder writes is refused, naming the
    // limit, on the picture routes, and left out of comics and documents.
    void jpegOfManyScans_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QSet<QString>>("tools");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("extraScans");
        QTest::addColumn<QByteArray>("type");   // as the document declares the picture; an SVG holds it
        QTest::addColumn<QString>("refusal");   // a part of the failure; empty: the document converts
        QTest::addColumn<bool>("shown");        // the picture is in the output
        const QSet<QString> sips{QStringLiteral("sips"), QStringLiteral("iconutil")};
        const QSize small(64, 64);
        const QString tooMany = QStringLiteral("more than 1000 scans");
        QTest::newRow("jpg to png") << "jpg" << "png" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg to heic") << "jpg" << "heic" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg to icns") << "jpg" << "icns" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg to pdf") << "jpg" << "pdf" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg to tiff") << "jpg" << "tiff" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg to ico") << "jpg" << "ico" << sips << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("jpg in a comic") << "cbz" << "pdf" << QSet<QString>{"tar"} << small << 1100 << QByteArray("image/jpeg")
                                        << QString() << false;
        QTest::newRow("jpg in html") << "html" << "pdf" << QSet<QString>{} << small << 1100 << QByteArray("image/jpeg")
                                     << QString() << false;
        QTest::newRow("svg holding a many-scan jpeg, in html") << "html" << "pdf" << QSet<QString>{} << small << 1100
                                                               << QByteArray("image/svg+xml") << QString() << false;
        // Fewer scans, over a large picture: as much work as thousands over a small one.
        QTest::newRow("300 scans over 12 megapixels to png")
            << "jpg" << "png" << sips << QSize(4000, 3000) << 300 << QByteArray("image/jpeg")
            << QStringLiteral("has 310 scans over 12 megapixels") << false;
        QTest::newRow("300 scans over 12 megapixels in html")
            << "html" << "pdf" << QSet<QString>{} << QSize(4000, 3000) << 300 << QByteArray("image/jpeg") << QString() << false;
        QTest::newRow("honest 30 megapixel progressive jpg to png")
            << "jpg" << "png" << sips << QSize(6000, 5000) << 0 << QByteArray("image/jpeg") << QString() << true;
        // ImageMagick, chosen before sips wherever it is installed, gets no
        // JPEG past the same limits.
        const QSet<QString> magick{QStringLiteral("magick")};
        for (const char *to : {"png", "webp", "gif"})
            QTest::addRow("jpg to %s through ImageMagick", to)
                << "jpg" << QString(to) << magick << small << 1100 << QByteArray("image/jpeg") << tooMany << false;
        QTest::newRow("300 scans over 12 megapixels to png through ImageMagick")
            << "jpg" << "png" << magick << QSize(4000, 3000) << 300 << QByteArray("image/jpeg")
            << QStringLiteral("has 310 scans over 12 megapixels") << false;
        QTest::newRow("honest 12 megapixel progressive jpg to png through ImageMagick")
            << "jpg" << "png" << magick << QSize(4000, 3000) << 0 << QByteArray("image/jpeg") << QString() << true;
    }
    void jpegOfManyScans()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QSet<QString>, tools);
        QFETCH(QSize, size);
        QFETCH(int, extraScans);
        QFETCH(QByteArray, type);
        QFETCH(QString, refusal);
        QFETCH(bool, shown);
        const QString input = m_root.filePath(QStringLiteral("scans-%1/source.%2").arg(QTest::currentDataTag(), from));
        const QByteArray jpeg = withRepeatedScans(progressiveJpeg(Qt::green, size), extraScans);
        writeDocument(input, from, type == "image/svg+xml" ? drawing("data:image/jpeg;base64," + jpeg.toBase64()) : jpeg,
                      type);
        QString output;
        const auto failure = convert(input, from, to, tools, &output);
        if (!refusal.isEmpty()) {
            QVERIFY2(failure, "converted");
            const QString reason = failure->errorDescription();
            QVERIFY2(reason.contains(refusal), qPrintable(reason));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const int green = pixelsLike(picturesOf(output), Qt::green);
        if (shown)
            QCOMPARE(green, size.width() * size.height());
        else
            QCOMPARE(green, 0);
    }

    // A JPEG is decoded within one budget whatever carries it: a 1 MB
    // progressive picture of 14000 × 14000 pixels as a TIFF's strip is
    // refused at once through sips, naming the limit; a 10000 × 10000 one in
    // a web page is decoded at the size the page shows it, within the
    // memory of the picture limit, or left out when even that is past it,
    // however many comics or icons this process read before; a comic's page
    // past that memory is left out. Honest photos
    // and JPEG-compressed TIFFs still convert.
    void jpegDecodedWithinOneBudget_data()
    {
        QTest::addColumn<QString>("carrier"); // tiff strip, tiff encoded, html, comic
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("halvedChroma");
        QTest::addColumn<QString>("refusal"); // a part of the failure; empty: it converts
        QTest::addColumn<QColor>("shown");    // the colour that shows; invalid: nothing does
        const QSize huge(14000, 14000), large(10000, 10000), photo(6000, 4000);
        const QColor grey(128, 128, 128);
        QTest::newRow("14000 x 14000 progressive as a TIFF strip to png")
            << "tiff strip" << dcOnlyProgressiveJpeg(huge, true) << huge << true
            << QStringLiteral("decoding it takes") << QColor();
        QTest::newRow("honest JPEG-compressed TIFF to png")
            << "tiff encoded" << QByteArray() << QSize(2400, 1600) << true << QString() << QColor(Qt::blue);
        QTest::newRow("14000 x 14000 progressive 4:4:4 as a comic page")
            << "comic" << dcOnlyProgressiveJpeg(huge, false) << huge << false << QString() << QColor();
        QTest::newRow("10000 x 10000 progressive 4:4:4 in html")
            << "html" << dcOnlyProgressiveJpeg(large, false) << large << false << QString() << QColor();
        QTest::newRow("10000 x 10000 progressive 4:2:0 shown at 64 pixels in html")
            << "html" << dcOnlyProgressiveJpeg(large, true) << large << true << QString() << grey;
        QTest::newRow("honest 24 megapixel progressive photo in html")
            << "html" << progressiveJpeg(Qt::blue, photo) << photo << true << QString() << QColor(Qt::blue);
    }
    void jpegDecodedWithinOneBudget()
    {
        QFETCH(QString, carrier);
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, size);
        QFETCH(bool, halvedChroma);
        QFETCH(QString, refusal);
        QFETCH(QColor, shown);
        const QString folder = m_root.filePath(QStringLiteral("budget-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        // Comic pages and icons are read in this process too: what a page's
        // picture may take does not depend on them.
        const QString icon = folder + QStringLiteral("/icon.png");
        writeFile(icon, encoded(Qt::blue, "png"));
        QVERIFY(!ImageCodecs::readImage(icon).isNull());
        QString input, from, to;
        if (carrier == QLatin1String("html") || carrier == QLatin1String("comic")) {
            from = carrier == QLatin1String("html") ? QStringLiteral("html") : QStringLiteral("cbz");
            to = QStringLiteral("pdf");
            input = folder + QStringLiteral("/page.") + from;
            writeDocument(input, from, jpeg, "image/jpeg");
        } else {
            from = QStringLiteral("tif");
            to = QStringLiteral("png");
            input = folder + QStringLiteral("/scan.tif");
            if (carrier == QLatin1String("tiff strip"))
                writeTiffOfJpegStrip(input, jpeg, size, halvedChroma);
            else
                writeJpegCompressedTiff(input, shown, size);
        }
        QVERIFY(resetPeakResidentSize());
        const qint64 before = statusKilobytes("VmHWM") * 1024;
        QString output;
        QStringList log;
        const auto failure = convert(input, from, to, {QStringLiteral("sips"), QStringLiteral("tar")}, &output, &log);
        const qint64 growth = statusKilobytes("VmHWM") * 1024 - before;
        // The picture limit's memory, 400 MB, and room for the page.
        QVERIFY2(growth < 550 * 1024 * 1024, qPrintable(QString::number(growth)));
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        QVERIFY2(qint64(children.ru_maxrss) * 1024 < (qint64(1) << 30), qPrintable(QString::number(children.ru_maxrss)));
        if (!refusal.isEmpty()) {
            QVERIFY2(failure, "converted");
            QVERIFY2(failure->errorDescription().contains(refusal), qPrintable(failure->errorDescription()));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QStringList leftOut = log.filter(QStringLiteral("Left out"));
        if (!shown.isValid() && carrier == QLatin1String("comic")) {
            // A comic leaves a page it cannot read out without a word: only
            // the comic's other page is there.
            PdfAccess pdf;
            QVERIFY(pdf.open(output));
            QCOMPARE(pdf.pageCount(), 1);
            return;
        }
        if (!shown.isValid()) {
            QCOMPARE(leftOut.size(), 1);
            return;
        }
        QCOMPARE(leftOut, QStringList());
        QVERIFY2(pixelsLike(picturesOf(output), shown) > 64 * 64 / 2, qPrintable(output));
    }

    // Honest files: a JPEG named .png converts; a drawing declared as SVG
    // shows the picture it carries inside itself.
    void honestPicturesStillShow_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QByteArray>("type");
        const QByteArray jpeg = encoded(Qt::blue, "jpeg");
        const QByteArray svg = drawing("data:image/png;base64," + encoded(Qt::blue, "png").toBase64());
        QTest::newRow("jpeg named png to pdf") << "png" << "pdf" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg named png to heic") << "png" << "heic" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg claimed png in html") << "html" << "pdf" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg claimed png in wordml") << "wordml" << "pdf" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg named png in rtfd to docx") << "rtfd" << "docx" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg claimed png in wordml to html") << "wordml" << "html" << jpeg << QByteArray("image/png");
        QTest::newRow("jpeg claimed png in webarchive to docx") << "webarchive" << "docx" << jpeg << QByteArray("image/png");
        const QByteArray progressive = progressiveJpeg(Qt::blue);
        for (const char *to : {"png", "heic", "pdf", "icns"})
            QTest::addRow("progressive jpeg to %s", to) << "jpg" << QString(to) << progressive << QByteArray("image/jpeg");
        QTest::newRow("progressive jpeg in html") << "html" << "pdf" << progressive << QByteArray("image/jpeg");
        QTest::newRow("svg with its picture in html") << "html" << "pdf" << svg << QByteArray("image/svg+xml");
        QTest::newRow("svg with its picture in webarchive") << "webarchive" << "pdf" << svg << QByteArray("image/svg+xml");
        // As drawing programs save it, with a document type.
        const QByteArray typed = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                 "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n" + svg;
        QTest::newRow("svg with a document type in html") << "html" << "pdf" << typed << QByteArray("image/svg+xml");
        const QByteArray named = drawingProgramSvg("data:image/png;base64," + encoded(Qt::blue, "png").toBase64());
        for (const char *from : {"html", "eml", "webarchive", "docx"})
            QTest::addRow("svg with named namespaces in %s", from) << from << "pdf" << named << QByteArray("image/svg+xml");
        // A comment that names an address, and a rule that reaches out: the
        // rest of the style sheet still paints the drawing blue.
        const QByteArray styled = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><style>"
                                  "/* fonts: url(https://velmora.example/fonts.css) */ .far { fill: url(https://velmora.example/p.png) }"
                                  " .band { stroke: none; fill: #0000ff }</style><rect class=\"band\" width=\"64\" height=\"64\" "
                                  "style=\"fill: url(https://velmora.example/q.png); fill: #0000ff\"/></svg>";
        QTest::newRow("svg style sheet with an address in html") << "html" << "pdf" << styled << QByteArray("image/svg+xml");
    }
    void honestPicturesStillShow()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QByteArray, picture);
        QFETCH(QByteArray, type);
        const QString input = m_root.filePath(QStringLiteral("honest-%1/source.%2").arg(QTest::currentDataTag(), from));
        writeDocument(input, from, picture, type);
        QString output;
        const auto failure = convert(input, from, to,
                                     {QStringLiteral("sips"), QStringLiteral("textutil"), QStringLiteral("iconutil")},
                                     &output);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        // Most of a 64-pixel square, drawn at least at its own size.
        QVERIFY2(pixelsLike(picturesOf(output), Qt::blue) > 64 * 64 / 2, qPrintable(output));
    }

    // A Word picture held only as a drawing in the blip's extension (as
    // pandoc writes an SVG) is drawn, confined as every drawing: the
    // picture it names from outside stays out, its own blue band shows. A
    // bitmap beside the drawing is the picture shown, as before.
    void drawingOfAWordPicture_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QColor>("shown");
        QTest::addColumn<QColor>("hidden");
        const QByteArray band = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                "<rect width=\"64\" height=\"64\" fill=\"#0000ff\"/></svg>";
        const QByteArray reaching = hostileDrawing().replace("</svg>", "<rect width=\"64\" height=\"32\" fill=\"#0000ff\"/></svg>");
        QTest::newRow("drawing only to pdf") << "pdf" << wordDrawing(band) << QColor(Qt::blue) << QColor(Qt::red);
        QTest::newRow("drawing only to html") << "html" << wordDrawing(band) << QColor(Qt::blue) << QColor(Qt::red);
        QTest::newRow("drawing naming a picture outside") << "pdf" << wordDrawing(reaching) << QColor(Qt::blue)
                                                          << QColor(Qt::red);
        QTest::newRow("bitmap beside the drawing") << "pdf" << wordDrawing(band, encoded(Qt::green, "png"))
                                                   << QColor(Qt::green) << QColor(Qt::blue);
    }
    void drawingOfAWordPicture()
    {
        QFETCH(QString, to);
        QFETCH(QByteArray, document);
        QFETCH(QColor, shown);
        QFETCH(QColor, hidden);
        const QString input = m_root.filePath(QStringLiteral("extension-%1/source.docx").arg(qHash(QTest::currentDataTag())));
        writeFile(input, document);
        QString output;
        QStringList log;
        const auto failure = convert(input, QStringLiteral("docx"), to, {QStringLiteral("textutil")}, &output, &log);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QList<QImage> pictures = picturesOf(output);
        QVERIFY2(pixelsLike(pictures, shown) > 64 * 32 / 2, qPrintable(log.join(QLatin1Char('\n'))));
        QCOMPARE(pixelsLike(pictures, hidden), 0);
        QCOMPARE(log.filter(QStringLiteral("Left out")), QStringList());
    }

    // A Word picture that is not drawn is said to be left out: a drawing
    // refused, a picture linked from outside, a blip that names nothing.
    void wordPictureLeftOutIsLogged_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("named");
        const QByteArray entity = "<!DOCTYPE svg [<!ENTITY a SYSTEM \"file:///etc/hostname\">]>\n"
                                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><text>&a;</text></svg>";
        QTest::newRow("drawing refused") << wordDrawing(entity) << "“rId5.svg”";
        QTest::newRow("drawing missing") << wordDrawing({}) << "“rId5.svg”";
        QTest::newRow("linked picture") << wordDrawing({}, {}, "<a:blip r:link=\"rId7\"/>") << "“photo.png”";
        QTest::newRow("blip naming nothing") << wordDrawing({}, {}, "<a:blip/>") << "an embedded picture";
    }
    void wordPictureLeftOutIsLogged()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, named);
        const QString input = m_root.filePath(QStringLiteral("word-left-out-%1/source.docx").arg(qHash(QTest::currentDataTag())));
        writeFile(input, document);
        QString output;
        QStringList log;
        const auto failure = convert(input, QStringLiteral("docx"), QStringLiteral("pdf"), {}, &output, &log);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QStringList leftOut = log.filter(QStringLiteral("Left out"));
        QCOMPARE(leftOut.size(), 1);
        QVERIFY2(leftOut.first().contains(named), qPrintable(leftOut.first()));
    }

    // A drawing's style keeps every declaration that stays inside the
    // drawing; one that names an address is left out however it is written
    // (split by an entity, spelled with an escape, behind a comment's end),
    // and an address inside a comment costs nothing.
    void drawingStylesKeepWhatStaysInside_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QByteArrayList>("kept");
        // `markup` goes into the style sheet only, before its text.
        const auto styled = [](const QByteArray &css, const QByteArray &subset = {}, const QByteArray &markup = {}) {
            return (subset.isEmpty() ? QByteArray() : "<!DOCTYPE svg [" + subset + "]>\n")
                   + "<svg xmlns=\"http://www.w3.org/2000/svg\"><style>" + markup + css + "</style>"
                   + "<rect class=\"band\" width=\"8\" height=\"8\" style=\"" + css + "\"/></svg>";
        };
        QTest::newRow("address in a comment")
            << styled("/* url(https://velmora.example/a.css) */ .band { fill: #0000ff }") << QByteArrayList{"#0000ff"};
        QTest::newRow("one declaration of several")
            << styled(".band { stroke: red; fill: url(https://velmora.example/p.png); opacity: 0.5 }")
            << QByteArrayList{"stroke: red", "opacity: 0.5"};
        QTest::newRow("address split by an entity")
            << styled(".band { fill: ur&tail;; opacity: 0.5 }", "<!ENTITY tail \"l(https://velmora.example/p.png)\">")
            << QByteArrayList{"opacity: 0.5"};
        QTest::newRow("address spelled with an escape")
            << styled(".band { fill: u\\72l(https://velmora.example/p.png); opacity: 0.5 }") << QByteArrayList{"opacity: 0.5"};
        QTest::newRow("comment closed inside a string")
            << styled(".band { font-family: '/*'; fill: url(https://velmora.example/p.png) } /* */")
            << QByteArrayList{"font-family"};
        QTest::newRow("import") << styled("@import url(https://velmora.example/a.css); .band { fill: #0000ff }")
                                << QByteArrayList{"#0000ff"};
        QTest::newRow("text after an element in the style sheet")
            << styled(".band { fill: url(https://velmora.example/p.png); opacity: 0.5 }", {}, "<g/>")
            << QByteArrayList{"opacity: 0.5"};
        QTest::newRow("text after nested elements in the style sheet")
            << styled(".band { fill: url(https://velmora.example/p.png); opacity: 0.5 }", {}, "<g><g/></g>")
            << QByteArrayList{"opacity: 0.5"};
    }
    void drawingStylesKeepWhatStaysInside()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QByteArrayList, kept);
        const std::optional<QByteArray> confined = SvgConfinement::confine(svg);
        QVERIFY(confined);
        QVERIFY2(!confined->contains("velmora.example"), confined->constData());
        for (const QByteArray &text : kept)
            QCOMPARE(confined->count(text), 2);  // in the style sheet and in the style attribute
    }

    // A drawing whose document type declares more than a few plain strings
    // stays refused, and a picture that cannot be read is left out of the
    // PDF with a line in the activity log that names it.
    void leftOutPictureIsLogged_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QString>("named"); // how the log line names the picture
        const QByteArray body = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\"><text>&a;</text>"
                                "<rect width=\"64\" height=\"64\" fill=\"#0000ff\"/></svg>";
        const auto typed = [&](const QByteArray &subset) { return "<!DOCTYPE svg [" + subset + "]>\n" + body; };
        QByteArray many;
        for (int i = 0; i < 65; ++i)
            many += "<!ENTITY n" + QByteArray::number(i) + " \"x\">";
        const QList<std::pair<const char *, QByteArray>> drawings{
            {"external entity", typed("<!ENTITY a SYSTEM \"file:///etc/hostname\">")},
            {"parameter entity", typed("<!ENTITY % p \"x\"><!ENTITY a \"x\">")},
            {"entity of entities", typed("<!ENTITY b \"x\"><!ENTITY a \"&b;&b;\">")},
            {"markup in an entity", typed("<!ENTITY a \"<rect/>\">")},
            {"too many entities", typed(many + "<!ENTITY a \"x\">")},
            {"expansion past the bound", typed("<!ENTITY a \"" + QByteArray(1000, 'x') + "\">")
                                             .replace("<text>&a;</text>", "<text>" + QByteArray("&a;").repeated(100) + "</text>")},
        };
        for (const auto &[name, svg] : drawings) {
            QTest::addRow("%s in html", name) << "html" << svg << "an embedded picture";
            QTest::addRow("%s in docx", name) << "docx" << svg << "“image1.svg”";
        }
    }
    void leftOutPictureIsLogged()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, svg);
        QFETCH(QString, named);
        const QString input = m_root.filePath(QStringLiteral("left-out-%1/source.%2").arg(qHash(QTest::currentDataTag())).arg(from));
        writeDocument(input, from, svg, "image/svg+xml");
        QString output;
        QStringList log;
        const auto failure = convert(input, from, QStringLiteral("pdf"), {}, &output, &log);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        QCOMPARE(pixelsLike(picturesOf(output), Qt::blue), 0);
        const QStringList leftOut = log.filter(QStringLiteral("Left out"));
        QCOMPARE(leftOut.size(), 1);
        QVERIFY2(leftOut.first().contains(named), qPrintable(leftOut.first()));
        QVERIFY2(!leftOut.first().contains(m_root.path()), qPrintable(leftOut.first()));
    }

    // A document that leaves out many pictures, one many times over or many
    // of different names, logs the first few and one line for the rest; a
    // picture met again is named once and counted once.
    void manyLeftOutPicturesLogFewLines_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("pictures"); // different pictures left out
        QTest::addColumn<QStringList>("named"); // how the lines before the last name the pictures

        QTest::newRow("rtf of empty pictures")
            << "rtf" << "{\\rtf1\\ansi before\\par " + QByteArray("{\\pict}").repeated(200000) + "\\par after}" << 200000
            << QStringList{"an embedded picture"};
        QTest::newRow("docx of one broken part used 5000 times")
            << "docx" << wordDocument("media/image1.png", "not a picture", 5000) << 1 << QStringList{"“image1.png”"};
        QByteArray page = "<html><body><p>before</p>";
        QStringList named;
        for (int i = 0; i < 3000; ++i) {
            page += "<img src=\"missing-" + QByteArray::number(i) + ".png\">";
            if (named.size() < 20)
                named.append(QStringLiteral("“missing-%1.png”").arg(i));
        }
        QTest::newRow("html of many missing names") << "html" << page + "<p>after</p></body></html>" << 3000 << named;
    }
    void manyLeftOutPicturesLogFewLines()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, document);
        QFETCH(int, pictures);
        QFETCH(QStringList, named);
        const QString input = m_root.filePath(QStringLiteral("many-left-out-%1/source.%2").arg(qHash(QTest::currentDataTag())).arg(from));
        writeFile(input, document);
        QString output;
        QStringList log;
        const auto failure = convert(input, from, QStringLiteral("pdf"), {}, &output, &log);
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        const QStringList leftOut = log.filter(QRegularExpression(QStringLiteral("^(Left out|… and)")));
        const bool more = pictures > named.size();
        QCOMPARE(leftOut.size(), named.size() + (more ? 1 : 0));
        for (int i = 0; i < named.size(); ++i)
            QVERIFY2(leftOut.at(i).contains(named.at(i)), qPrintable(leftOut.at(i)));
        if (more)
            QCOMPARE(leftOut.last(), QStringLiteral("… and %1 more pictures were left out").arg(pictures - named.size()));
    }
};

QTEST_MAIN(TestHostilePictures)
#include "tst_hostilepictures.moc"
