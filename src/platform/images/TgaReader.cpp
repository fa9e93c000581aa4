/*
 * Decodes a Truevision TGA file into a QImage. The 18-byte header picks the kind of picture, and
 * any type outside the handled ones is refused. An optional colour map becomes a palette. The rest
 * of the file is walked pixel by pixel, through run-length packets when the type calls for it,
 * into scan lines placed by the descriptor's origin bits. Failures return a null image, with a
 * message in `error` when one is given.
 */
#include "platform/images/TgaReader.h"

#include "platform/images/PictureChecks.h"

#include <QFile>
#include <QList>

QImage TgaReader::read(const QString &path, qint64 maxPixels, QString *error)
{
    // Every failure goes through here, so the message is set only when the caller asked for one
    // and a null image comes back.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };
    QFile file(path);
    if (!PictureChecks::open(file, error))
        return {};
    const QByteArray header = file.read(18);
    if (header.size() < 18)
        return fail(QStringLiteral("The TGA file is truncated."));
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const int idLength = h[0], colourMapType = h[1], type = h[2];
    // Header fields are little-endian 16-bit pairs. The bit depth is at byte 16, and in the
    // descriptor the low nibble counts alpha bits while bits 0x10 and 0x20 give the origin.
    const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8, bits = h[16], descriptor = h[17];
    const bool rle = type == 9 || type == 10 || type == 11;
    const bool gray = type == 3 || type == 11;
    // Colour-mapped pictures: 8-bit indices into a map of 15/16-, 24- or 32-bit entries.
    const bool mapped = type == 1 || type == 9;
    const int mapFirst = h[3] | h[4] << 8, mapLength = h[5] | h[6] << 8, mapBits = h[7];
    const bool supported = mapped
        ? colourMapType == 1 && bits == 8 && (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32)
        : colourMapType == 0 && (type == 2 || type == 3 || type == 10 || type == 11)
            && (gray ? bits == 8 : (bits == 16 || bits == 24 || bits == 32));
    if (!supported)
        return fail(QStringLiteral("This kind of TGA file is not supported."));
    if (!PictureChecks::withinLimit(width, height, maxPixels, error))
        return {};
    // The image ID lies between the header and the colour map and is not used.
    file.skip(idLength);
    QList<QRgb> palette;
    if (mapped) {
        const int entryBytes = (mapBits + 7) / 8;
        const QByteArray map = file.read(qint64(mapLength) * entryBytes);
        if (map.size() != qint64(mapLength) * entryBytes)
            return fail(QStringLiteral("The TGA file is truncated."));
        const auto *m = reinterpret_cast<const uchar *>(map.constData());
        for (int i = 0; i < mapLength; ++i, m += entryBytes) {
            if (entryBytes == 2) {
                const int v = m[0] | m[1] << 8;
                // 15/16-bit entries hold 5 bits each of red, green and blue, scaled to 0–255: 31
                // gives 255 and 16 gives 16 × 255 / 31 = 131. The top bit is ignored.
                palette.append(qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31));
            } else {
                palette.append(qRgba(m[2], m[1], m[0], entryBytes == 4 ? m[3] : 255));
            }
        }
    }
    const QByteArray data = file.readAll();
    const auto *in = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    const int bytes = bits / 8;
    const bool alpha = (bits == 32 && (descriptor & 0x0F) != 0) || (mapped && mapBits == 32);

    QImage image = PictureChecks::allocate(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, error);
    if (image.isNull())
        return {};
    const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
    auto pixel = [&](const uchar *p) -> QRgb {
        if (mapped) {
            const int index = p[0] - mapFirst;
            // Indices below the map's first entry or past its end come out black rather than
            // failing.
            return index >= 0 && index < palette.size() ? palette[index] : qRgb(0, 0, 0);
        }
        if (gray)
            return qRgb(p[0], p[0], p[0]);
        if (bytes == 2) {
            const int v = p[0] | p[1] << 8;
            return qRgb((v >> 10 & 31) * 255 / 31, (v >> 5 & 31) * 255 / 31, (v & 31) * 255 / 31);
        }
        return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    };
    qsizetype pos = 0;
    int packetLeft = 0;
    bool packetRepeat = false;
    const qint64 total = qint64(width) * height;
    for (qint64 i = 0; i < total; ++i) {
        if (rle && packetLeft == 0) {
            if (pos >= size)
                return fail(QStringLiteral("The TGA file is truncated."));
            packetRepeat = in[pos] & 0x80;
            packetLeft = (in[pos] & 0x7F) + 1;
            ++pos;
            if (packetRepeat && pos + bytes > size)
                return fail(QStringLiteral("The TGA file is truncated."));
        }
        if (pos + bytes > size)
            return fail(QStringLiteral("The TGA file is truncated."));
        const QRgb value = pixel(in + pos);
        // A repeat packet stores one pixel value for all its pixels, so its bytes are stepped over
        // only with the last of them. For example, a packet byte 0x82 gives 3 pixels: pos stays
        // put for the first two and advances after the third. Raw packets advance on every pixel.
        if (!rle || !packetRepeat || packetLeft == 1)
            pos += bytes;
        if (rle)
            --packetLeft;
        const int x = int(i % width), y = int(i / width);
        // Pixels arrive in file order, so a bottom-up picture (0x20 clear) fills the last scan
        // line first.
        const int px = rightToLeft ? width - 1 - x : x, py = topDown ? y : height - 1 - y;
        reinterpret_cast<QRgb *>(image.scanLine(py))[px] = value;
    }
    return image;
}
