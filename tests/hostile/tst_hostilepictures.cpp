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
#include "platform/pdf/PdfAccess.h"
#include "support/FailureCapture.h"
#include "support/TestConversions.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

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

// A progressive JPEG of one colour, as encoders write one (about ten scans).
QByteArray progressiveJpeg(const QColor &colour)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// The same picture with its last scan repeated `extra` times: a decoder
// works through every one of them, each over the whole picture.
QByteArray withRepeatedScans(const QByteArray &jpeg, int extra)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(extra) + jpeg.mid(end);
}

int pixelsLike(const QList<QImage> &pictures, const QColor &colour)
{
    int count = 0;
    for (const QImage &picture : pictures)
        count += pixelsLike(picture, colour);
    return count;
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

    std::optional<ConversionFailure> convert(const QString &input, const QString &from, const QString &to,
                                             const QSet<QString> &tools, QString *output) const
    {
        return failureOf([&] {
            *output = ConversionEngine::convert(input, directConversion(from, to, QStringLiteral("image")),
                                                m_root.filePath("out-" + QFileInfo(input).fileName() + "-" + to),
                                                tools, {}, {}, {});
        });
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
        QTest::addColumn<bool>("refused");
        const QSet<QString> sips{QStringLiteral("sips"), QStringLiteral("iconutil")};
        QTest::newRow("jpg to png") << "jpg" << "png" << sips << true;
        QTest::newRow("jpg to heic") << "jpg" << "heic" << sips << true;
        QTest::newRow("jpg to icns") << "jpg" << "icns" << sips << true;
        QTest::newRow("jpg to pdf") << "jpg" << "pdf" << sips << true;
        QTest::newRow("jpg to tiff") << "jpg" << "tiff" << sips << true;
        QTest::newRow("jpg in a comic") << "cbz" << "pdf" << QSet<QString>{"tar"} << false;
        QTest::newRow("jpg in html") << "html" << "pdf" << QSet<QString>{} << false;
    }
    void jpegOfManyScans()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QSet<QString>, tools);
        QFETCH(bool, refused);
        const QString input = m_root.filePath(QStringLiteral("scans-%1-%2/source.%1").arg(from, to));
        writeDocument(input, from, withRepeatedScans(progressiveJpeg(Qt::green), 1100), "image/jpeg");
        QString output;
        const auto failure = convert(input, from, to, tools, &output);
        if (refused) {
            QVERIFY2(failure, "converted");
            const QString reason = failure->errorDescription();
            QVERIFY2(reason.contains(QLatin1String("more than 1000 scans")), qPrintable(reason));
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->errorDescription()) : "");
        QCOMPARE(pixelsLike(picturesOf(output), Qt::green), 0);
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
};

QTEST_MAIN(TestHostilePictures)
#include "tst_hostilepictures.moc"
