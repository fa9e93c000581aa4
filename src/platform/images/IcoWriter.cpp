/*
 * Writes Windows ICO files. Each picture becomes either a PNG or a 32-bit bitmap with an AND mask
 * and no file header. A 6-byte header and one 16-byte directory entry per picture come first,
 * followed by the entries in the same order, with offsets counted from the start of the file. All
 * pictures are checked and encoded before any byte reaches the device.
 */
#include "platform/images/IcoWriter.h"

#include "platform/common/ByteFields.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>

namespace {

constexpr auto put16 = ByteFields::appendLE16;
constexpr auto put32 = ByteFields::appendLE32;

QByteArray bitmapEntry(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width(), height = image.height();
    QByteArray out;
    // A 40-byte bitmap info header: width, doubled height, one plane, 32 bits, no compression, the
    // data size, then four zero fields.
    put32(out, 40);
    put32(out, quint32(width));
    put32(out, quint32(height * 2)); // colour rows followed by the mask rows
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    // Mask rows hold one bit per pixel, padded to 4 bytes; a width of 48 gives ((48 + 31) / 32) *
    // 4 = 8 bytes.
    const int maskStride = ((width + 31) / 32) * 4;
    put32(out, quint32(width * height * 4 + maskStride * height));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = height - 1; y >= 0; --y) // bottom-up rows of B, G, R, A
        out.append(reinterpret_cast<const char *>(image.constScanLine(y)), width * 4);
    // Mask rows are also bottom-up, most significant bit first, with a bit set only where the
    // pixel's alpha is 0.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(uchar(mask[x / 8]) | (0x80 >> (x % 8)));
        out.append(mask);
    }
    return out;
}

QByteArray pngEntry(const QImage &picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return out;
}

} // namespace

bool IcoWriter::write(const QList<QImage> &pictures, QIODevice *device, QString *error)
{
    if (pictures.isEmpty() || pictures.size() > 0xFFFF) {
        if (error)
            *error = QStringLiteral("An icon file needs at least one picture.");
        return false;
    }
    QList<QByteArray> entries;
    for (const QImage &picture : pictures) {
        if (picture.isNull() || picture.width() > 256 || picture.height() > 256) {
            if (error)
                *error = QStringLiteral("Icon pictures are at most 256 pixels square.");
            return false;
        }
        // Only a picture 256 pixels wide or high, the largest allowed, is stored as PNG.
        entries.append(picture.width() >= 256 || picture.height() >= 256 ? pngEntry(picture) : bitmapEntry(picture));
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);
    put16(out, quint16(pictures.size()));
    // Entry data begins right after the directory. With two pictures the first offset is 6 + 32 =
    // 38, and each later offset adds the previous entry's length.
    quint32 offset = 6 + 16 * quint32(pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage &picture = pictures[i];
        // A side of 256 does not fit the one-byte field and is written as 0.
        out.append(char(picture.width() >= 256 ? 0 : picture.width()));
        out.append(char(picture.height() >= 256 ? 0 : picture.height()));
        out.append(char(0));
        out.append(char(0));
        put16(out, 1);
        put16(out, 32);
        put32(out, quint32(entries[i].size()));
        put32(out, offset);
        offset += quint32(entries[i].size());
    }
    for (const QByteArray &entry : entries)
        out.append(entry);
    if (device->write(out) != out.size()) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}
