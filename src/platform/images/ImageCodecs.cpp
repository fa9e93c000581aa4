/*
 * Reads and writes pictures. Reading first classifies a file by its leading bytes, then its
 * extension. It then hands the file to a dedicated decoder or to Qt's reader pinned to the one
 * format found. Declared sizes are checked against maxPixels before decoding. readLargestImage
 * adds paths over icon directories and TIFF page sizes so that only the chosen picture is decoded.
 * Writing goes through canWrite and encode, which pick a writer per format, into a QSaveFile that
 * replaces the target only once encoding succeeded.
 */
#include "platform/images/ImageCodecs.h"

#include "platform/images/GifWriter.h"
#include "platform/images/HeifCodec.h"
#include "platform/images/IcnsWriter.h"
#include "platform/images/IcoWriter.h"
#include "platform/images/IconContainer.h"
#include "platform/images/IconPicture.h"
#include "platform/images/JpegScanlineReader.h"
#include "platform/images/JpegScans.h"
#include "platform/images/PdfImageWriter.h"
#include "platform/images/PdfRawReaders.h"
#include "platform/images/PictureChecks.h"
#include "platform/images/PngRowWriter.h"
#include "platform/images/PsdReader.h"
#include "platform/images/PsdWriter.h"
#include "platform/images/QtReaderLimit.h"
#include "platform/images/RasterFormats.h"
#include "platform/images/TgaReader.h"
#include "platform/images/TgaWriter.h"
#include "platform/images/TiffJpegStrips.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QSet>

#include <cmath>
#include <numeric>
#include <optional>
#include <mutex>

namespace ImageCodecs {

namespace {

// Stores the message when an error slot is given and always returns false, so callers can end with
// return fail(...).
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QString tooLarge(qint64 width, qint64 height)
{
    return QStringLiteral("The picture declares %1 × %2 pixels, more than this program decodes.")
        .arg(width)
        .arg(height);
}

bool isCameraRaw(const QString &suffix)
{
    // Matched against the lowercased extension, and reached only when no PDF, PSD or HEIF
    // signature matched first.
    static const QSet<QString> raw{"arw", "cr2", "cr3", "dng", "nef", "orf", "raf", "raw", "rw2", "sr2"};
    return raw.contains(suffix);
}

enum class Kind { Qt, Pdf, Psd, Heif, Raw, Tga };

// Decides the decoder from the file's first bytes, then its extension; for
// Qt's decoders also the format, always a raster one (see RasterFormats).
bool classify(const QString &path, Kind *kind, QString *error, QByteArray *qtFormat)
{
    QFile file(path);
    if (!PictureChecks::open(file, error))
        return false;
    const QByteArray head = file.read(64);
    if (head.isEmpty())
        return fail(error, QStringLiteral("The file is empty."));
    // Signatures are tested before extensions, so a file named .tga or .dng that starts with %PDF
    // still goes to the PDF reader.
    if (head.startsWith("%PDF"))
        *kind = Kind::Pdf;
    else if (head.startsWith("8BPS"))
        *kind = Kind::Psd;
    else if (HeifCodec::looksLikeHeif(head))
        *kind = Kind::Heif;
    else if (isCameraRaw(QFileInfo(path).suffix().toLower()))
        *kind = Kind::Raw;
    else if (QFileInfo(path).suffix().toLower() == "tga") // TGA has no signature
        *kind = Kind::Tga;
    else
        *kind = Kind::Qt;
    if (*kind == Kind::Qt) {
        // Reading the head moved the file position, so it is rewound before the file is handed to
        // decoderFor.
        file.seek(0);
        *qtFormat = RasterFormats::decoderFor(&file, path);
        if (qtFormat->isEmpty())
            return fail(error, QStringLiteral("The file is not a readable picture: its content is in no picture "
                                              "format this program reads."));
    }
    return true;
}

// Reads the picture the reader stands at, after checking its declared size.
QImage readCurrent(QImageReader &reader, QString *error)
{
    // A size the reader cannot give without decoding is invalid and skips this check, and the
    // decode goes ahead.
    const QSize declared = reader.size();
    if (declared.isValid() && qint64(declared.width()) * declared.height() > maxPixels) {
        fail(error, tooLarge(declared.width(), declared.height()));
        return {};
    }
    // The TIFF check needs a file path, so a reader over a buffer skips it. A negative image
    // number is treated as the first page.
    if (const QByteArray format = reader.format(); (format == "tiff" || format == "tif") && !reader.fileName().isEmpty()) {
        if (const QString refused =
                TiffJpegStrips::refusal(reader.fileName(), std::max(reader.currentImageNumber(), 0), maxPixels);
            !refused.isEmpty()) {
            fail(error, refused);
            return {};
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        fail(error, QStringLiteral("The picture could not be decoded: %1").arg(reader.errorString()));
    return image;
}

QList<QImage> readWithQt(const QString &path, const QByteArray &knownFormat, bool all, QString *error)
{
    // Auto-detection is off so only the format classify chose decodes the file. Auto-transform
    // applies the orientation stored in the file.
    QtReaderLimit::apply();
    QImageReader reader(path, knownFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        // The decoder was chosen by the format the file claims: its content is another.
        fail(error, QStringLiteral("The file is not a readable picture: its content is not in the %1 format.")
                        .arg(QString::fromLatin1(knownFormat.toUpper())));
        return {};
    }
    const QByteArray format = reader.format();
    if (format == "jpeg") {
        // Its markers are walked first: a file of too many scans would cost
        // minutes, and the decoder would fill a cut-off one with grey (an end
        // marker inside it, as a thumbnail's, does not end the picture).
        const JpegScans::Outline outline = JpegScans::outlineOfFile(path);
        if (const QString refused = JpegScans::refusal(outline); !refused.isEmpty()) {
            fail(error, refused);
            return {};
        }
        if (!outline.complete) {
            fail(error, QStringLiteral("The JPEG file is truncated."));
            return {};
        }
        // Qt's reader holds the whole picture besides what the decoder keeps.
        if (const QString refused = JpegScanlineReader::memoryRefusal(path, maxPixels,
                                                                      JpegScanlineReader::Holding::picture);
            !refused.isEmpty()) {
            fail(error, refused);
            return {};
        }
    }
    // Only container formats are read picture by picture. An imageCount of 0 or less also takes
    // the single-picture path.
    const bool multi = all && (format == "ico" || format == "icns" || format == "tiff" || format == "tif");
    const int count = multi ? reader.imageCount() : 1;
    if (count <= 1) {
        QImage image = readCurrent(reader, error);
        if (image.isNull())
            return {};
        return {image};
    }
    QList<QImage> pictures;
    bool any = false;
    QString firstError;
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        QImage image;
        // Picture 0 is read without a jump. A failed jump leaves a null picture in the list, so
        // positions stay aligned with the file.
        if (i == 0 || reader.jumpToImage(i)) {
            // All pictures of one file together get no more pixels than one.
            const QSize declared = reader.size();
            // Declared sizes are counted before decoding and undeclared ones from the decoded
            // picture afterwards, so each picture counts once. Two declared pictures each holding
            // 60% of maxPixels stop before the second is decoded.
            total += declared.isValid() ? qint64(declared.width()) * declared.height() : 0;
            if (total > maxPixels) {
                fail(error, QStringLiteral("The file’s pictures together hold more pixels than this program decodes."));
                return {};
            }
            // Only the first failure's message is kept; later reads get no error slot.
            image = readCurrent(reader, firstError.isEmpty() ? &firstError : nullptr);
            total += declared.isValid() ? 0 : qint64(image.width()) * image.height();
            if (total > maxPixels) {
                fail(error, QStringLiteral("The file’s pictures together hold more pixels than this program decodes."));
                return {};
            }
        }
        any = any || !image.isNull();
        pictures.append(image);
    }
    // Pictures that failed stay as null entries. The read fails only when none decoded, and then
    // it reports the first failure.
    if (!any) {
        fail(error, firstError);
        return {};
    }
    return pictures;
}

// The order in which the pictures of `sizes` are tried: largest first (the
// earlier of equal ones), or file order for a file of many pictures.
QList<int> preferenceOrder(const QList<QSize> &sizes, int manyPictures)
{
    // Indices start in file order and are returned unsorted above manyPictures entries (when
    // positive). Otherwise the stable sort by area puts invalid sizes (area -1) last, so sizes
    // 16×16, 32×32, invalid, 32×32 give 1, 3, 0, 2.
    QList<int> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    if (manyPictures > 0 && sizes.size() > manyPictures)
        return order;
    auto area = [&](int i) { return sizes[i].isValid() ? qint64(sizes[i].width()) * sizes[i].height() : -1; };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });
    return order;
}

// Decodes the PNG held at `entry` of an icon file.
QImage readIconPng(const QByteArray &bytes, const IconContainer::Entry &entry, QString *error)
{
    // The PNG's bytes are copied into a buffer of their own, and the reader is pinned to PNG.
    QByteArray png = bytes.mid(entry.offset, entry.length);
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setAutoDetectImageFormat(false);
    return readCurrent(reader, error);
}

// Icon files: the sizes their headers declare; only the chosen picture is
// decoded. ICNS pictures other than PNG are small fixed-size bitmaps: a file
// without any PNG is read by Qt as a whole.
std::optional<QImage> readLargestIcon(const QString &path, const QByteArray &format, int manyPictures, QString *error)
{
    QFile file(path);
    // Files over 512 MiB, unreadable files and data IconContainer cannot parse return nullopt, so
    // the caller reads with Qt instead.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 512LL * 1024 * 1024)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const std::optional<QList<IconContainer::Entry>> entries = IconContainer::read(bytes);
    if (!entries || entries->isEmpty())
        return std::nullopt;
    QList<int> candidates;
    // For ICO every entry is a candidate; for ICNS only the PNG entries are.
    for (int i = 0; i < entries->size(); ++i)
        if (format == "ico" || entries->at(i).png)
            candidates.append(i);
    if (candidates.isEmpty())
        return std::nullopt;
    QList<QSize> sizes;
    for (int i : candidates)
        sizes.append(entries->at(i).size);

    // Bitmap ICO entries are decoded by Qt at their file index, which relies on IconContainer
    // keeping invalid entries in place.
    QImageReader qtReader(path, format);
    qtReader.setAutoDetectImageFormat(false);
    QString firstError;
    // choice indexes candidates, and candidates[choice] is the entry's position in the file.
    for (int choice : preferenceOrder(sizes, manyPictures)) {
        const IconContainer::Entry &entry = entries->at(candidates[choice]);
        QString problem;
        QImage image;
        // An entry whose declared size exceeds maxPixels is passed over without decoding, and the
        // next size is tried.
        if (entry.size.isValid() && qint64(entry.size.width()) * entry.size.height() > maxPixels)
            problem = tooLarge(entry.size.width(), entry.size.height());
        else if (entry.png)
            image = readIconPng(bytes, entry, &problem);
        else if (qtReader.jumpToImage(candidates[choice]))
            image = readCurrent(qtReader, &problem);
        if (!image.isNull())
            return image;
        // An empty problem, as when the jump fails, gets a generic message.
        if (firstError.isEmpty())
            firstError = problem.isEmpty() ? QStringLiteral("The picture could not be decoded.") : problem;
    }
    // When every candidate fails, the result is a null image with the first error rather than
    // nullopt, so the caller does not fall back to Qt.
    fail(error, firstError);
    return QImage();
}

// TIFF pages: their sizes are read from the page directories, and only the
// chosen page is decoded.
QImage readLargestPage(QImageReader &reader, int manyPictures, QString *error)
{
    QList<QSize> sizes;
    // Collection stops after manyPictures + 1 sizes, just enough for preferenceOrder to keep file
    // order. A page whose jump fails gets an invalid size and sorts last.
    const int count = std::max(reader.imageCount(), 1);
    for (int i = 0; i < count && !(manyPictures > 0 && sizes.size() > manyPictures); ++i)
        sizes.append(i == 0 || reader.jumpToImage(i) ? reader.size() : QSize());
    QString firstError;
    for (int choice : preferenceOrder(sizes, manyPictures)) {
        QString problem;
        QImage image;
        // Every choice is reached by a jump, page 0 included, since the size scan moved the
        // reader.
        if (reader.jumpToImage(choice))
            image = readCurrent(reader, &problem);
        if (!image.isNull())
            return image;
        if (firstError.isEmpty())
            firstError = problem;
    }
    fail(error, firstError);
    return {};
}

// Reads a file whose decoder classify() chose.
QList<QImage> readClassified(const QString &path, Kind kind, const QByteArray &qtFormat, bool all, QString *error,
                             QString *note)
{
    // Qt's path can return several pictures, while every other decoder yields one. Only the PDF
    // reader receives note.
    QImage image;
    switch (kind) {
    case Kind::Qt:
        return readWithQt(path, qtFormat, all, error);
    case Kind::Pdf:
        image = PdfRawReaders::readPdfFirstPage(path, maxPixels, error, note);
        break;
    case Kind::Psd:
        image = PsdReader::read(path, maxPixels, error);
        break;
    case Kind::Heif:
        image = HeifCodec::read(path, maxPixels, error);
        break;
    case Kind::Raw:
        image = PdfRawReaders::readCameraRaw(path, maxPixels, error);
        break;
    case Kind::Tga:
        image = TgaReader::read(path, maxPixels, error);
        break;
    }
    if (image.isNull())
        return {};
    return {image};
}

QList<QImage> read(const QString &path, bool all, QString *error)
{
    Kind kind = Kind::Qt;
    QByteArray qtFormat;
    if (!classify(path, &kind, error, &qtFormat))
        return {};
    return readClassified(path, kind, qtFormat, all, error, nullptr);
}

QImage onWhite(const QImage &image)
{
    // Pictures without alpha come back as they are. Others are composited over white for formats
    // that keep no transparency.
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

bool writeWithQt(const QImage &image, QIODevice *device, const QByteArray &format, double quality,
                 QString *error)
{
    QImageWriter writer(device, format);
    // Quality runs from 0 to 1, so 0.85 becomes 85, and values outside that range are clamped to
    // 0..100.
    if (format == "jpeg" || format == "webp")
        writer.setQuality(std::clamp(int(std::lround(quality * 100.0)), 0, 100));
    else if (format == "png")
        writer.setQuality(75); // zlib level 2: much faster than the default, little larger

    if (writer.write(image))
        return true;
    return fail(error, writer.errorString());
}

// 8-bit pictures, the common case, go to libpng directly. Qt's image writer
// would first load every image-format plugin (and the libraries behind them)
// to let one of them claim PNG: more work than writing a small picture.
// 16-bit and other layouts keep Qt's writer, which keeps their depth.
bool writePng(const QImage &image, QIODevice *device, double quality, QString *error)
{
    using Channels = PngRowWriter::Channels;
    Channels channels = Channels::RGB;
    QImage::Format rowFormat = image.format();
    // Maps each layout to libpng channels and to the row format written. Layouts not listed go to
    // Qt.
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        channels = Channels::Grey;
        break;
    case QImage::Format_Indexed8:
        channels = Channels::Palette8;
        break;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        channels = Channels::Palette1;
        // Both bit orders are written as Format_Mono rows, so MonoLSB pictures are converted band
        // by band.
        rowFormat = QImage::Format_Mono;
        break;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        channels = image.hasAlphaChannel() ? Channels::RGBA : Channels::RGB;
        // All listed 8-bit colour layouts are written as RGBA8888 with alpha or RGB888 without.
        rowFormat = image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
        break;
    default:
        return writeWithQt(image, device, "png", quality, error);
    }
    const bool palette = channels == Channels::Palette8 || channels == Channels::Palette1;
    // A palette layout without a colour table has no palette to give libpng.
    if (palette && image.colorTable().isEmpty())
        return writeWithQt(image, device, "png", quality, error);
    PngRowWriter writer(channels);
    if (palette)
        writer.setPalette(image.colorTable());
    for (const QString &key : image.textKeys())
        writer.addText(key, image.text(key));
    // Qt's colour spaces are RGB ones, which a grey PNG may not carry.
    const QByteArray icc = image.colorSpace().isValid() && channels != Channels::Grey
                               ? image.colorSpace().iccProfile() : QByteArray();
    if (!writer.begin(device, image.width(), image.height(), icc, image.dotsPerMeterX(), image.dotsPerMeterY(), error))
        return false;
    // Converted a band of rows at a time, so that no second whole picture is made.
    constexpr int band = 64;
    uint8_t *rows[band];
    // A picture already in the row format is read in place. Otherwise each band is copied and
    // converted, so at most 64 converted rows exist at once. A height of 150 gives bands of 64, 64
    // and 22 rows.
    const bool direct = image.format() == rowFormat;
    for (int top = 0; top < image.height(); top += band) {
        const int count = std::min(band, image.height() - top);
        const QImage part = direct ? image : image.copy(0, top, image.width(), count).convertToFormat(rowFormat);
        // A converted band starts at its own row 0, while the original picture is indexed from
        // top.
        const int first = direct ? top : 0;
        for (int i = 0; i < count; ++i)
            rows[i] = const_cast<uint8_t *>(part.constScanLine(first + i));
        if (!writer.writeRows(rows, count, error))
            return false;
    }
    return writer.finish(error);
}

// One picture per side, in the order given, which is the order the icon file keeps.
QList<QImage> iconPictures(const QImage &image, std::initializer_list<int> sides)
{
    QList<QImage> pictures;
    for (int side : sides)
        pictures.append(IconPicture::draw(image, side));
    return pictures;
}

bool encode(const QImage &image, const QString &format, double quality, QIODevice *device, QString *error)
{
    // Format names are matched exactly as given; canWrite lists the same names.
    if (format == "png")
        return writePng(image, device, quality, error);
    // JPEG and BMP are flattened onto white; TIFF and WebP keep alpha.
    if (format == "jpeg" || format == "jpg")
        return writeWithQt(onWhite(image), device, "jpeg", quality, error);
    if (format == "tiff" || format == "tif")
        return writeWithQt(image, device, "tiff", quality, error);
    if (format == "bmp")
        return writeWithQt(onWhite(image), device, "bmp", quality, error);
    if (format == "webp")
        return writeWithQt(image, device, "webp", quality, error);
    if (format == "heic")
        return HeifCodec::write(image, device, HeifCodec::Compression::HEVC, quality, error);
    if (format == "avif")
        return HeifCodec::write(image, device, HeifCodec::Compression::AV1, quality, error);
    if (format == "gif")
        return GifWriter::write(image, device, error);
    // These sides stay within IcoWriter's 256-pixel limit, and the 256 one is stored as PNG.
    if (format == "ico")
        return IcoWriter::write(iconPictures(image, {256, 128, 64, 48, 32, 16}), device, error);
    // These sides are exactly those IcnsWriter accepts.
    if (format == "icns")
        return IcnsWriter::write(iconPictures(image, {16, 32, 64, 128, 256, 512, 1024}), device, error);
    if (format == "tga")
        return TgaWriter::write(image, device, error);
    if (format == "psd")
        return PsdWriter::write(image, device, error);
    if (format == "pdf")
        return PdfImageWriter::write(image, device, error);
    return fail(error, QStringLiteral("Writing %1 pictures is not supported.").arg(format.toUpper()));
}

} // namespace

QImage readImage(const QString &path, QString *error)
{
    const QList<QImage> pictures = read(path, false, error);
    return pictures.isEmpty() ? QImage() : pictures.first();
}

QImage readLargestImage(const QString &path, QString *error, int manyPictures, QString *note)
{
    Kind kind = Kind::Qt;
    QByteArray qtFormat;
    if (!classify(path, &kind, error, &qtFormat))
        return {};
    // Non-Qt decoders give one picture, which is the answer as it stands.
    if (kind != Kind::Qt) {
        const QList<QImage> pictures = readClassified(path, kind, qtFormat, false, error, note);
        return pictures.isEmpty() ? QImage() : pictures.first();
    }
    QtReaderLimit::apply();
    QImageReader reader(path, qtFormat);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // An icon result ends the read, even a null image carrying an error. Only nullopt falls
    // through to Qt.
    if (format == "ico" || format == "icns") {
        if (const std::optional<QImage> icon = readLargestIcon(path, format, manyPictures, error))
            return *icon;
    } else if ((format == "tiff" || format == "tif") && reader.canRead()) {
        // A TIFF that Qt cannot read falls through, so readWithQt reports the mismatch.
        return readLargestPage(reader, manyPictures, error);
    }
    // Only ICNS is read as all its pictures here; an ICO reaching this point yields its first
    // picture alone.
    const QList<QImage> pictures = readWithQt(path, qtFormat, format == "icns", error);
    QImage largest;
    // The first of equal areas wins, and a null picture (area 0) never replaces one.
    for (const QImage &picture : pictures)
        if (qint64(picture.width()) * picture.height() > qint64(largest.width()) * largest.height())
            largest = picture;
    return largest;
}

QList<QImage> readAllImages(const QString &path, QString *error)
{
    return read(path, true, error);
}

bool canWrite(const QString &format)
{
    static const QSet<QString> formats{"png", "jpeg", "jpg", "tiff", "tif", "bmp", "webp", "heic",
                                       "avif", "gif", "ico", "icns", "tga", "psd", "pdf"};
    return formats.contains(format);
}

bool writeImage(const QImage &image, const QString &path, const QString &format, double quality, QString *error)
{
    // The format and the picture are checked before the file is opened, so a refused write touches
    // nothing at path.
    if (!canWrite(format))
        return fail(error, QStringLiteral("Writing %1 pictures is not supported.").arg(format.toUpper()));
    if (image.isNull())
        return fail(error, QStringLiteral("There is no picture to write."));
    // QSaveFile writes elsewhere until commit. cancelWriting discards that output, so an existing
    // file at path is never left half written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("The file could not be created: %1").arg(file.errorString()));
    if (!encode(image, format, quality, &file, error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail(error, QStringLiteral("The file could not be written: %1").arg(file.errorString()));
    return true;
}

} // namespace ImageCodecs
