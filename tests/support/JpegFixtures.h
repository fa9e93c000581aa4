#pragma once

// JPEG files made in the tests: progressive ones as encoders write them,
// the same with scans repeated, and large progressive ones written by hand
// in a few bytes a block.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QSize>

// A progressive JPEG of one colour, as encoders write one (about ten scans).
inline QByteArray progressiveJpeg(const QColor &colour, QSize size = QSize(64, 64))
{
    QImage image(size, QImage::Format_RGB32);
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
inline QByteArray withRepeatedScans(const QByteArray &jpeg, int extra)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(extra) + jpeg.mid(end);
}

// A progressive colour JPEG of `size` pixels, mid grey, holding only its
// first scan (the DC coefficients, every one zero): one bit a block, so a
// picture of hundreds of megapixels takes a megabyte or two, while a decoder
// keeps every coefficient of every block. `halvedChroma`: chroma sampled
// 4:2:0 as cameras write it, else 4:4:4.
inline QByteArray dcOnlyProgressiveJpeg(QSize size, bool halvedChroma = false)
{
    const auto segment = [](char marker, const QByteArray &body) {
        const int length = int(body.size()) + 2;
        return QByteArray("\xFF", 1) + marker + char(length >> 8) + char(length & 0xFF) + body;
    };
    const auto twoBytes = [](int value) { return QByteArray(1, char(value >> 8)) + char(value & 0xFF); };
    const char lumaSampling = halvedChroma ? '\x22' : '\x11';
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += segment('\xDB', QByteArray(1, '\0') + QByteArray(64, '\1'));
    jpeg += segment('\xC2', QByteArray(1, '\x08') + twoBytes(size.height()) + twoBytes(size.width())
                                + QByteArray("\x03\x01", 2) + lumaSampling + QByteArray("\x00\x02\x11\x00\x03\x11\x00", 7));
    // One code, "0", for a difference of size zero.
    jpeg += segment('\xC4', QByteArray("\x00\x01", 2) + QByteArray(15, '\0') + QByteArray(1, '\0'));
    jpeg += segment('\xDA', QByteArray("\x03\x01\x00\x02\x00\x03\x00\x00\x00\x00", 10));
    const int unit = halvedChroma ? 16 : 8;
    const qint64 units = qint64((size.width() + unit - 1) / unit) * ((size.height() + unit - 1) / unit);
    const qint64 bits = units * (halvedChroma ? 6 : 3);
    jpeg += QByteArray(qsizetype(bits / 8), '\0');
    if (bits % 8)
        jpeg += char(0xFF >> (bits % 8)); // the last byte filled with ones
    return jpeg + QByteArray("\xFF\xD9", 2);
}
