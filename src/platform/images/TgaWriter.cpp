/*
 * Encodes a QImage as an uncompressed TGA. The picture is converted to 32-bit ARGB, and each scan
 * line is repacked to 3 or 4 bytes per pixel in one reused row buffer. Header, rows and footer are
 * gathered in memory and handed to the device in a single write.
 */
#include "platform/images/TgaWriter.h"

#include <QByteArray>
#include <QIODevice>



bool TgaWriter::write(const QImage &source, QIODevice *device, QString *error)
{
    // Width and height are stored in 16-bit header fields.
    if (source.width() > 0xFFFF || source.height() > 0xFFFF) {
        if (error)
            *error = QStringLiteral("A TGA file holds at most 65535 pixels per side.");
        return false;
    }
    const bool alpha = source.hasAlphaChannel();
    const int bytes = alpha ? 4 : 3;
    // ARGB32 in memory is B, G, R, A on little-endian machines: TGA's order.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const quint16 width = quint16(image.width()), height = quint16(image.height());

    QByteArray out;
    const uchar header[18] = {0,
                              0,
                              2, // uncompressed true colour (the form every reader knows)
                              0, 0, 0, 0, 0,
                              0, 0, 0, 0,
                              uchar(width & 0xFF), uchar(width >> 8),
                              uchar(height & 0xFF), uchar(height >> 8),
                              uchar(bytes * 8),
                              uchar(0x20 | (alpha ? 8 : 0))}; // top-left origin, alpha bits
    out.append(reinterpret_cast<const char *>(header), sizeof header);
    QByteArray row(width * bytes, '\0');
    for (int y = 0; y < height; ++y) {
        const uchar *in = image.constScanLine(y);
        uchar *packed = reinterpret_cast<uchar *>(row.data());
        for (int x = 0; x < width; ++x) {
            const uchar *p = in + x * 4;
            uchar *q = packed + x * bytes;
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            if (alpha)
                q[3] = p[3];
        }
        out.append(row);
    }
    // The footer is eight zero bytes, meaning no extension or developer area, followed by the
    // signature; with the NUL that sizeof counts, that is 8 + 17 + 1 = 26 bytes, the TGA footer's
    // fixed size.
    static const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    out.append(footer, sizeof footer); // includes the terminating NUL
    // A short write counts as failure and is reported with the device's own message.
    if (device->write(out) != out.size()) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}
