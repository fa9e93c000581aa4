/*
 * Decodes the merged composite picture stored at the end of a Photoshop document into an RGBA
 * image. The header is read and checked first. The colour mode data is kept only as the palette of
 * indexed files, and the image resource and layer sections are skipped by their lengths. The
 * composite then follows channel by channel, each channel stored as a full-height plane of rows.
 * The result is converted to RGB when no transparency channel was read.
 */
#include "platform/images/PsdReader.h"

#include "platform/images/PictureChecks.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// Big-endian reader over the file. Its first short read or failed skip marks it failed for good,
// and later reads then return zeros without touching the file, so callers check ok() only at a few
// points.
class Input {
public:
    explicit Input(QFile &file) : m_file(file) {}
    bool ok() const { return m_ok; }
    quint16 u16()
    {
        uchar b[2];
        read(b, 2);
        return qFromBigEndian<quint16>(b);
    }
    quint32 u32()
    {
        uchar b[4];
        read(b, 4);
        return qFromBigEndian<quint32>(b);
    }
    void read(void *data, qint64 size)
    {
        if (!m_ok || m_file.read(static_cast<char *>(data), size) != size) {
            m_ok = false;
            std::memset(data, 0, size_t(size));
        }
    }
    qint64 remaining() const { return m_file.size() - m_file.pos(); }
    void skip(qint64 size)
    {
        // A skip past the end fails here rather than moving the position beyond the data, so a
        // bogus section length shows up as truncation.
        if (!m_ok || size < 0 || m_file.pos() + size > m_file.size() || !m_file.seek(m_file.pos() + size))
            m_ok = false;
    }

private:
    QFile &m_file;
    bool m_ok = true;
};

// Expands one PackBits-compressed row; false when the data is malformed.
bool unpackBits(const uchar *in, qsizetype inSize, uchar *out, qsizetype outSize)
{
    qsizetype i = 0, o = 0;
    while (o < outSize) {
        if (i >= inSize)
            return false;
        // Header byte n: 0..127 copies the next n+1 bytes, -1..-127 repeats the next byte 1-n
        // times, and -128 is skipped. For example FE AA gives n = -2 and three AA bytes. Input
        // left over once the row is full is ignored.
        const int n = qint8(in[i++]);
        if (n >= 0) {
            const qsizetype count = n + 1;
            if (i + count > inSize || o + count > outSize)
                return false;
            std::memcpy(out + o, in + i, size_t(count));
            i += count;
            o += count;
        } else if (n != -128) {
            const qsizetype count = 1 - n;
            if (i >= inSize || o + count > outSize)
                return false;
            std::memset(out + o, in[i++], size_t(count));
            o += count;
        }
    }
    return true;
}

} // namespace

QImage PsdReader::read(const QString &path, qint64 maxPixels, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };
    QFile file(path);
    if (!PictureChecks::open(file, error))
        return {};
    Input in(file);
    char signature[4];
    in.read(signature, 4);
    const quint16 version = in.u16();
    in.skip(6);
    const quint16 channels = in.u16();
    const quint32 height = in.u32();
    const quint32 width = in.u32();
    const quint16 depth = in.u16();
    const quint16 mode = in.u16();
    if (!in.ok() || std::memcmp(signature, "8BPS", 4) != 0 || (version != 1 && version != 2))
        return fail(QStringLiteral("The file is not a readable Photoshop document."));
    if (!PictureChecks::withinLimit(width, height, maxPixels, error))
        return {};
    // Modes: 1 grey, 2 indexed (8-bit, palette in the colour mode data), 3 RGB, 4 CMYK.
    const int colourChannels = mode == 1 || mode == 2 ? 1 : mode == 3 ? 3 : mode == 4 ? 4 : 0;
    // Indexed files must be 8 bits. The channel count must cover the colour channels and may add
    // extras up to 56.
    if (colourChannels == 0 || (depth != 8 && depth != 16) || (mode == 2 && depth != 8) || channels < colourChannels
        || channels > 56)
        return fail(QStringLiteral("This kind of Photoshop document is not supported."));
    // For grey, indexed and RGB files, the first extra channel is taken as alpha. CMYK takes none,
    // and channels beyond `used` are never read.
    const bool hasAlpha = mode != 4 && channels > colourChannels;
    const int used = colourChannels + (hasAlpha ? 1 : 0);

    const quint32 colourModeLength = in.u32();
    uchar palette[768] = {};
    if (mode == 2) {
        // 256 reds, then 256 greens, then 256 blues.
        if (colourModeLength != 768)
            return fail(QStringLiteral("This kind of Photoshop document is not supported."));
        in.read(palette, 768);
    } else {
        in.skip(colourModeLength);
    }
    in.skip(in.u32()); // image resources
    in.skip(version == 2 ? qint64(in.u32()) << 32 | in.u32() : in.u32()); // layers and masks
    const quint16 compression = in.u16();
    if (!in.ok())
        return fail(QStringLiteral("The Photoshop document is truncated."));
    if (compression > 1)
        return fail(QStringLiteral("This kind of Photoshop compression is not supported."));

    const qsizetype bytesPerSample = depth / 8;
    const qsizetype rowBytes = qsizetype(width) * bytesPerSample;
    std::vector<quint32> rowLengths;
    if (compression == 1) {
        // The table and every row it declares must lie within the file.
        const qint64 rows = qint64(channels) * height;
        // Each table entry is 2 bytes in version 1 and 4 in version 2, so 3 channels of 100 rows
        // need 600 or 1200 bytes. Checking this before the resize keeps an oversized height from
        // allocating a table the file cannot hold.
        if (rows * (version == 2 ? 4 : 2) > in.remaining())
            return fail(QStringLiteral("The Photoshop document is truncated."));
        rowLengths.resize(size_t(rows));
        for (auto &length : rowLengths)
            length = version == 2 ? in.u32() : in.u16();
        if (!in.ok())
            return fail(QStringLiteral("The Photoshop document is truncated."));
    }

    QImage image = PictureChecks::allocate(int(width), int(height), QImage::Format_RGBA8888, error);
    if (image.isNull())
        return {};
    // The fill leaves alpha at 255 wherever no alpha channel is read.
    image.fill(Qt::white);
    std::vector<uchar> row(static_cast<size_t>(rowBytes)), packed;
    for (int channel = 0; channel < used; ++channel) {
        for (quint32 y = 0; y < height; ++y) {
            if (compression == 1) {
                // The table lists the rows of every channel, unused ones included, one channel
                // after another, so row y of channel c sits at c * height + y.
                const quint32 length = rowLengths[size_t(channel) * height + y];
                if (length > in.remaining())
                    return fail(QStringLiteral("The Photoshop document is damaged or truncated."));
                packed.resize(length);
                in.read(packed.data(), length);
                if (!in.ok() || !unpackBits(packed.data(), length, row.data(), rowBytes))
                    return fail(QStringLiteral("The Photoshop document is damaged or truncated."));
            } else {
                in.read(row.data(), rowBytes);
                if (!in.ok())
                    return fail(QStringLiteral("The Photoshop document is truncated."));
            }
            uchar *out = image.scanLine(int(y));
            // Channel 0 of a grey file sets all three colour bytes, and in an indexed file it
            // picks them from the palette at offsets 0, 256 and 512; the next channel is alpha.
            // For CMYK, a cyan sample of 200 with black 128 gives a red byte of 200 * 128 / 255 =
            // 100.
            for (quint32 x = 0; x < width; ++x) {
                // Samples are big-endian, so the first byte of a 16-bit sample is its high byte;
                // the low byte is dropped.
                const uchar value = row[size_t(x * bytesPerSample)]; // high byte of 16-bit samples
                uchar *pixel = out + x * 4;
                if (mode == 1 || mode == 2) {
                    if (channel != 0)
                        pixel[3] = value;
                    else if (mode == 1)
                        pixel[0] = pixel[1] = pixel[2] = value;
                    else
                        for (int c = 0; c < 3; ++c)
                            pixel[c] = palette[c * 256 + value];
                } else if (mode == 3) {
                    // RGBA8888 stores bytes as R, G, B, A, so the channel index is also the byte
                    // offset, alpha included.
                    pixel[channel] = value;
                } else {
                    // CMYK samples are stored inverted (0 = full ink); keep the
                    // ink-free share per channel and apply black at the end.
                    if (channel < 3)
                        pixel[channel] = value;
                    else
                        for (int c = 0; c < 3; ++c)
                            pixel[c] = uchar(pixel[c] * value / 255);
                }
            }
        }
    }
    // The conversion drops the alpha byte, which is 255 everywhere when no alpha was read.
    return hasAlpha ? image : image.convertToFormat(QImage::Format_RGB888);
}
