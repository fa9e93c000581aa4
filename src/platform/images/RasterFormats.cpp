/*
 * Chooses a format name for Qt's image readers from a file's leading bytes, its extension or a
 * MIME type, limited to a fixed set of raster formats. decoderFor combines the other functions. A
 * known signature wins first, then the claimed format when a probe of its decoder accepts the
 * content, then Qt's own content guess. The claimed format is the last fallback.
 */
#include "platform/images/RasterFormats.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QImageReader>
#include <QSet>

namespace RasterFormats {

namespace {

// The common signatures. Named up front, Qt takes its built-in decoder or
// the one plugin for it; left to guess, it loads every image plugin (and
// the libraries behind them) to ask each about the file.
QByteArray signatureFormat(const QByteArray &head)
{
    // The head is up to 64 bytes peeked by the callers, so the device position is unchanged.
    if (head.startsWith("\x89PNG\r\n\x1a\n"))
        return "png";
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    if (head.startsWith("BM"))
        return "bmp";
    if (head.startsWith(QByteArrayView("II*\0", 4)) || head.startsWith(QByteArrayView("MM\0*", 4)))
        return "tiff";
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return "webp";
    if (head.startsWith("icns"))
        return "icns";
    return {};
}

} // namespace

bool isRaster(const QByteArray &format)
{
    static const QSet<QByteArray> raster{"png", "jpeg", "jpg", "gif", "bmp", "dib", "webp", "tiff", "tif",
                                         "ico", "cur", "icns", "tga", "wbmp", "pbm", "pgm", "ppm", "mng"};
    return raster.contains(format.toLower());
}

QByteArray claimedBy(const QString &nameOrType)
{
    static const QHash<QString, QByteArray> types{
        {QStringLiteral("image/png"), "png"},   {QStringLiteral("image/jpeg"), "jpeg"},
        {QStringLiteral("image/jpg"), "jpeg"},  {QStringLiteral("image/pjpeg"), "jpeg"},
        {QStringLiteral("image/gif"), "gif"},   {QStringLiteral("image/bmp"), "bmp"},
        {QStringLiteral("image/x-ms-bmp"), "bmp"}, {QStringLiteral("image/webp"), "webp"},
        {QStringLiteral("image/tiff"), "tiff"}, {QStringLiteral("image/x-icon"), "ico"},
        {QStringLiteral("image/vnd.microsoft.icon"), "ico"}, {QStringLiteral("image/x-icns"), "icns"},
    };
    const QString lower = nameOrType.trimmed().toLower();
    if (lower.startsWith(QLatin1String("image/")))
        return types.value(lower);
    // Anything not starting with image/ is treated as a file name. "Photo.JFIF" gives "jpeg",
    // while "tif" passes through as it is because the set includes it. A MIME type missing from
    // the table gives empty.
    QByteArray suffix = QFileInfo(lower).suffix().toLatin1();
    if (suffix == "jpg" || suffix == "jpe" || suffix == "jfif")
        suffix = "jpeg";
    return isRaster(suffix) ? suffix : QByteArray();
}

QByteArray sniff(QIODevice *device)
{
    if (!device)
        return {};
    const QByteArray known = signatureFormat(device->peek(64));
    if (!known.isEmpty())
        return known;
    const QByteArray guessed = QImageReader::imageFormat(device);
    return isRaster(guessed) ? guessed : QByteArray();
}

QByteArray decoderFor(QIODevice *device, const QString &nameOrType)
{
    if (!device)
        return {};
    const QByteArray known = signatureFormat(device->peek(64));
    if (!known.isEmpty())
        return known;
    // As Qt would, the claimed format first when its decoder takes the content.
    const QByteArray claimed = claimedBy(nameOrType);
    if (!claimed.isEmpty()) {
        // The probe may read from the device, so the position is restored before either return
        // path.
        const qint64 at = device->pos();
        QImageReader probe(device, claimed);
        probe.setAutoDetectImageFormat(false);
        const bool takes = probe.canRead();
        device->seek(at);
        if (takes)
            return claimed;
    }
    const QByteArray content = sniff(device);
    // A PNG named photo.jpg already returned "png" at the signature step. A file named x.tga with
    // no known signature reaches the tga probe above, and if that fails and the content guess is
    // empty, "tga" is still returned.
    return content.isEmpty() ? claimed : content;
}

} // namespace RasterFormats
