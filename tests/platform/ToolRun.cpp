/*
 * Helpers for the platform tests: they locate and run tool binaries, list leftover files, and
 * write small synthetic DNG and PNG inputs. runProgram fills a ToolRun, and its exit code stays -1
 * when the process timed out, failed to run or did not exit normally. Each writer builds its whole
 * file in memory, then reports success only if every byte was written.
 */
#include "ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include <zlib.h>

QString helperTool(const QString &name)
{
    // The folder is fixed at compile time from VELMORA_BINARY_DIR, and name is appended unchanged.
    return QStringLiteral(VELMORA_BINARY_DIR "/libexec/velmora/") + name;
}

ToolRun runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun result;
    // The wait lasts up to 120000 ms. A timeout, or a program that never started, returns result
    // untouched: exit code -1 and empty output.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash gives -1 rather than whatever exitCode() holds.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList strayFiles(const QString &dir, const QStringList &keep)
{
    // Hidden files count as strays but directories do not; removeAll drops every occurrence of
    // each kept name.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : keep)
        names.removeAll(name);
    return names;
}

namespace {

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// One directory entry before layout: data holds the value already in little-endian byte order, and
// count is in values, not bytes.
struct Entry {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray data; // value bytes
};

} // namespace

bool writeTinyDng(const QString &path, int width, int height)
{
    // An RGGB Bayer mosaic of the ramp, 16 bits per photosite.
    QByteArray pixels;
    // Even rows alternate r and g, odd rows g and b, starting at column 0. For width 4, x=0 gives
    // r=60000 and b=0, and x=3 gives r=0 and b=60000; max(1, ...) stops a width of 1 from dividing
    // by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const quint16 r = quint16(60000 * (width - 1 - x) / std::max(1, width - 1));
            const quint16 g = 8000;
            const quint16 b = quint16(60000 * x / std::max(1, width - 1));
            put16(pixels, (y % 2 == 0) ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b));
        }
    auto shorts = [](std::initializer_list<quint16> values) {
        QByteArray b;
        for (quint16 v : values)
            put16(b, v);
        return b;
    };
    auto longs = [](std::initializer_list<quint32> values) {
        QByteArray b;
        for (quint32 v : values)
            put32(b, v);
        return b;
    };
    auto rationals = [](std::initializer_list<qint32> numerators) {
        QByteArray b;
        for (qint32 v : numerators) {
            put32(b, quint32(v));
            put32(b, 1);
        }
        return b;
    };
    const QByteArray model("Velmora Test\0", 13);
    QList<Entry> entries{
        {254, 4, 1, longs({0})},
        {256, 4, 1, longs({quint32(width)})},
        {257, 4, 1, longs({quint32(height)})},
        {258, 3, 1, shorts({16})},
        {259, 3, 1, shorts({1})},
        {262, 3, 1, shorts({32803})},
        {271, 2, 8, QByteArray("Velmora\0", 8)},
        {272, 2, 5, QByteArray("Test\0", 5)},
        {273, 4, 1, longs({0})}, // patched below
        {274, 3, 1, shorts({1})},
        {277, 3, 1, shorts({1})},
        {278, 4, 1, longs({quint32(height)})},
        {279, 4, 1, longs({quint32(pixels.size())})},
        {284, 3, 1, shorts({1})},
        {33421, 3, 2, shorts({2, 2})},
        {33422, 1, 4, QByteArray("\x00\x01\x01\x02", 4)},
        {50706, 1, 4, QByteArray("\x01\x04\x00\x00", 4)},
        {50708, 2, quint32(model.size()), model},
        {50717, 4, 1, longs({65535})},
        {50721, 10, 9, rationals({1, 0, 0, 0, 1, 0, 0, 0, 1})},
        {50728, 5, 3, rationals({1, 1, 1})},
    };
    const quint32 ifdOffset = 8;
    // With 21 entries: 2 + 12 * 21 + 4 = 258, so out-of-line values start at byte 266.
    const quint32 ifdSize = 2 + 12 * quint32(entries.size()) + 4;
    quint32 extra = ifdOffset + ifdSize;
    QByteArray ifd, extraData;
    put16(ifd, quint16(entries.size()));
    // Values too big to sit inline are summed, each padded to even length, so the pixel offset is
    // known before any entry is written: 8 + 6 + 14 + 72 + 24 = 124, giving pixelOffset 390.
    const quint32 totalExtra = [&] {
        quint32 total = 0;
        for (const Entry &e : entries)
            if (e.data.size() > 4)
                total += quint32(e.data.size() + (e.data.size() & 1));
        return total;
    }();
    const quint32 pixelOffset = extra + totalExtra;
    for (Entry &e : entries) {
        if (e.tag == 273)
            e.data = longs({pixelOffset});
        put16(ifd, e.tag);
        put16(ifd, e.type);
        put32(ifd, e.count);
        // Values of four bytes or fewer sit zero-padded in the entry itself. Longer ones go at the
        // running offset extra, which must grow by the same padded size totalExtra summed, or the
        // pixel offset would miss the pixels.
        if (e.data.size() <= 4) {
            QByteArray value = e.data;
            value.append(QByteArray(4 - value.size(), '\0'));
            ifd.append(value);
        } else {
            put32(ifd, extra);
            extraData.append(e.data);
            if (e.data.size() & 1)
                extraData.append('\0');
            extra += quint32(e.data.size() + (e.data.size() & 1));
        }
    }
    put32(ifd, 0);
    QByteArray file("II*\0", 4);
    put32(file, ifdOffset);
    file.append(ifd);
    file.append(extraData);
    file.append(pixels);
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

bool writePngHeaderOnly(const QString &path, quint32 width, quint32 height)
{
    // Each chunk is the big-endian length of data alone, then type and data, then zlib's CRC-32
    // over type plus data.
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out;
        char len[4];
        qToBigEndian(quint32(data.size()), len);
        out.append(len, 4);
        const QByteArray body = type + data;
        out.append(body);
        char crc[4];
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc);
        out.append(crc, 4);
        return out;
    };
    QByteArray ihdr;
    char v[4];
    qToBigEndian(width, v);
    ihdr.append(v, 4);
    qToBigEndian(height, v);
    ihdr.append(v, 4);
    ihdr.append("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    file += chunk("IHDR", ihdr);
    file += chunk("IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    file += chunk("IEND", {});
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}
