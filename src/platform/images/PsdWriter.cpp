/*
 * Writes an image as an 8-bit RGB Photoshop document with no colour mode data, resources or
 * layers, and a PackBits-compressed composite. The picture is first painted onto white. Each of
 * its three channels is then packed row by row into one buffer. The per-row lengths are appended
 * to the header, since the table must precede the data and is known only after packing.
 */
#include "platform/images/PsdWriter.h"

#include "platform/common/ByteFields.h"

#include <QByteArray>
#include <QIODevice>
#include <QPainter>

#include <vector>

namespace {

constexpr auto put16 = ByteFields::appendBE16;
constexpr auto put32 = ByteFields::appendBE32;

// PackBits: runs of 2+ equal bytes become (1 - n, byte); the rest literals.
void packBits(const uchar *in, int size, QByteArray &out)
{
    // Runs are capped at 128 because a header of -127 encodes 128 repeats. A literal stretch stops
    // before any pair of equal bytes so that the pair can start a run. For AAAB this gives FE 41,
    // then 00 42.
    int i = 0;
    while (i < size) {
        int run = 1;
        while (i + run < size && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            out.append(char(1 - run));
            out.append(char(in[i]));
            i += run;
            continue;
        }
        int literal = 1;
        while (i + literal < size && literal < 128
               && !(i + literal + 1 < size && in[i + literal] == in[i + literal + 1]))
            ++literal;
        out.append(char(literal - 1));
        out.append(reinterpret_cast<const char *>(in + i), literal);
        i += literal;
    }
}

} // namespace

bool PsdWriter::write(const QImage &source, QIODevice *device, QString *error)
{
    // Within this limit a packed row takes at most about width + width / 128 bytes (30000 + 235 =
    // 30235). That fits the 16-bit row lengths written into the table.
    if (source.width() > 30000 || source.height() > 30000) {
        if (error)
            *error = QStringLiteral("A Photoshop document holds at most 30000 pixels per side.");
        return false;
    }
    // Without layers, a fourth channel would be an extra mask, not
    // transparency: transparent pictures are flattened onto white.
    QImage image(source.size(), QImage::Format_RGBA8888);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
    }
    const int width = image.width(), height = image.height();
    const int channels = 3;

    QByteArray header;
    header.append("8BPS", 4);
    put16(header, 1);
    header.append(6, '\0');
    put16(header, quint16(channels));
    put32(header, quint32(height));
    put32(header, quint32(width));
    put16(header, 8);
    put16(header, 3); // RGB
    put32(header, 0); // colour mode data
    put32(header, 0); // image resources
    put32(header, 0); // layers and masks
    put16(header, 1); // PackBits

    QByteArray data;
    std::vector<quint16> lengths;
    lengths.reserve(size_t(channels) * height);
    std::vector<uchar> row(static_cast<size_t>(width));
    for (int channel = 0; channel < channels; ++channel) {
        for (int y = 0; y < height; ++y) {
            const uchar *pixels = image.constScanLine(y);
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = pixels[x * 4 + channel];
            const qsizetype before = data.size();
            packBits(row.data(), width, data);
            lengths.push_back(quint16(data.size() - before));
        }
    }
    for (quint16 length : lengths)
        put16(header, length);
    if (device->write(header) != header.size() || device->write(data) != data.size()) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}
