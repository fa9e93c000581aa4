/*
 * Decodes uncompressed and run-length-encoded true-colour or grayscale TGA files into a QImage.
 * The 18-byte header is checked first and the declared size must pass the pixel limit. The rest of
 * the file is then read at once and walked pixel by pixel, with each value written straight to its
 * final row and column as the origin bits direct.
 */
#include "platform/TgaReader.h"

#include "platform/PictureChecks.h"

#include <QFile>

QImage TgaReader::read(const QString &path, qint64 maxPixels, QString *error)
{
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
    // Width and height are little-endian 16-bit fields, so bytes 0x20 0x03 give 800.
    const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8, bits = h[16], descriptor = h[17];
    const bool rle = type == 10 || type == 11;
    const bool gray = type == 3 || type == 11;
    // Types 2 and 10 are true-colour, 3 and 11 are grayscale, and 10 and 11 are run-length
    // encoded. Colour-mapped files and any other depth are refused.
    if (colourMapType != 0 || !(type == 2 || type == 3 || type == 10 || type == 11)
        || (gray ? bits != 8 : (bits != 16 && bits != 24 && bits != 32)))
        return fail(QStringLiteral("This kind of TGA file is not supported."));
    if (!PictureChecks::withinLimit(width, height, maxPixels, error))
        return {};
    // Skips the image ID field so that data starts at the first pixel.
    file.skip(idLength);
    const QByteArray data = file.readAll();
    const auto *in = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    const int bytes = bits / 8;
    // Alpha is kept only for 32-bit pixels whose descriptor declares attribute bits; otherwise the
    // fourth byte is ignored.
    const bool alpha = bits == 32 && (descriptor & 0x0F) != 0;

    QImage image = PictureChecks::allocate(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, error);
    if (image.isNull())
        return {};
    // TGA stores the bottom row first unless bit 5 is set; bit 4 reverses the column order.
    const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
    // Colour pixels are stored BGR(A). 16-bit pixels pack 5 bits per channel, scaled up so that 31
    // becomes 255 and 16 becomes 131.
    auto pixel = [&](const uchar *p) -> QRgb {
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
    // Computed in 64 bits so that width times height cannot overflow int.
    const qint64 total = qint64(width) * height;
    for (qint64 i = 0; i < total; ++i) {
        if (rle && packetLeft == 0) {
            if (pos >= size)
                return fail(QStringLiteral("The TGA file is truncated."));
            packetRepeat = in[pos] & 0x80;
            // For the packet header 0x83, the top bit marks a repeat packet and the low bits plus
            // one give 4 pixels.
            packetLeft = (in[pos] & 0x7F) + 1;
            ++pos;
            if (packetRepeat && pos + bytes > size)
                return fail(QStringLiteral("The TGA file is truncated."));
        }
        if (pos + bytes > size)
            return fail(QStringLiteral("The TGA file is truncated."));
        const QRgb value = pixel(in + pos);
        // A repeat packet's single value is consumed only on its last pixel, so its bytes are
        // decoded again for each pixel before that. Raw packets and uncompressed data advance on
        // every pixel.
        if (!rle || !packetRepeat || packetLeft == 1)
            pos += bytes;
        if (rle)
            --packetLeft;
        const int x = int(i % width), y = int(i / width);
        // i counts pixels in file order, and x and y are flipped into the image's orientation.
        const int px = rightToLeft ? width - 1 - x : x, py = topDown ? y : height - 1 - y;
        reinterpret_cast<QRgb *>(image.scanLine(py))[px] = value;
    }
    return image;
}
