/*
 * Lists the pictures of an ICO or ICNS file from directory and header bytes alone. read picks the
 * format by the "icns" signature, each reader walks its own directory, and pngSize takes a PNG
 * entry's dimensions from its IHDR chunk. A malformed ICO entry becomes an empty Entry that keeps
 * its place. A malformed ICNS block ends the walk with the entries found so far.
 */
#include "platform/images/IconContainer.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Combines `size` bytes starting at `at`, the last one most significant.
quint32 littleEndian(const QByteArray &data, qint64 at, int size)
{
    quint32 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

quint32 bigEndian(const QByteArray &data, qint64 at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(data.at(at + i));
    return value;
}

// The size in the IHDR chunk that opens every PNG.
QSize pngSize(const QByteArray &data, qint64 offset, qint64 length)
{
    // The signature takes 8 bytes, the IHDR chunk length 4, its name 4, then width and height 4
    // each, big-endian: 24 bytes in all.
    if (length < 24 || data.mid(offset, 8) != pngSignature || data.mid(offset + 12, 4) != "IHDR")
        return {};
    const quint32 width = bigEndian(data, offset + 16);
    const quint32 height = bigEndian(data, offset + 20);
    // Zero sizes and sizes beyond int's range give an invalid QSize.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
        return {};
    return QSize(int(width), int(height));
}

} // namespace

std::optional<QList<IconContainer::Entry>> IconContainer::read(const QByteArray &data)
{
    if (data.startsWith("icns"))
        return readIcns(data);
    return readIco(data);
}

std::optional<QList<IconContainer::Entry>> IconContainer::readIco(const QByteArray &data)
{
    // The header holds a zero reserved field, a type (1 for icons, 2 for cursors) and the entry
    // count, and the whole directory must fit in the data.
    if (data.size() < 6 || littleEndian(data, 0, 2) != 0)
        return std::nullopt;
    const quint32 type = littleEndian(data, 2, 2);
    const qint64 count = littleEndian(data, 4, 2);
    if ((type != 1 && type != 2) || count == 0 || 6 + count * 16 > data.size())
        return std::nullopt;
    QList<Entry> entries;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 at = 6 + i * 16;
        Entry entry;
        entry.length = littleEndian(data, at + 8, 4);
        entry.offset = littleEndian(data, at + 12, 4);
        // An entry whose data lies outside the file is kept as an empty Entry, so list positions
        // still match the directory's.
        if (entry.offset < 6 || entry.length <= 0 || entry.offset + entry.length > data.size()) {
            entries.append(Entry{});
            continue;
        }
        entry.png = data.mid(entry.offset, 8) == pngSignature;
        if (entry.png) {
            entry.size = pngSize(data, entry.offset, entry.length);
        } else if (entry.length >= 12) {
            // A bitmap without its file header; the height counts the
            // picture and its mask.
            const qint32 width = qint32(littleEndian(data, entry.offset + 4, 4));
            const qint32 height = qint32(littleEndian(data, entry.offset + 8, 4));
            // A height equal to INT_MIN is excluded because std::abs of it overflows, and the
            // floor of 1 covers a height of 1. A 32 × 64 header gives 32 × 32.
            if (width > 0 && height != 0 && height != std::numeric_limits<qint32>::min())
                entry.size = QSize(width, std::max(1, std::abs(height) / 2));
        }
        entries.append(entry);
    }
    return entries;
}

// An ICNS file is a run of blocks: a four-letter type, the block's length
// (its eight header bytes included), the data. Pictures of the newer types
// hold a PNG (or JPEG 2000); the older ones a fixed-size bitmap.
std::optional<QList<IconContainer::Entry>> IconContainer::readIcns(const QByteArray &data)
{
    static const QHash<QByteArray, int> sides = {
        {"is32", 16}, {"il32", 32}, {"ih32", 48}, {"it32", 128}, {"icp4", 16}, {"icp5", 32}, {"icp6", 64},
        {"ic07", 128}, {"ic08", 256}, {"ic09", 512}, {"ic10", 1024}, {"ic11", 32}, {"ic12", 64}, {"ic13", 256},
        {"ic14", 512}, {"ic04", 16}, {"ic05", 32}, {"icsb", 18}, {"icsB", 36}, {"sb24", 24}, {"SB24", 48},
    };
    if (data.size() < 8)
        return std::nullopt;
    // The declared file length is clamped to the data, so a block claiming more bytes than are
    // present ends the walk.
    const qint64 total = std::min<qint64>(bigEndian(data, 4), data.size());
    QList<Entry> entries;
    qint64 at = 8;
    while (at + 8 <= total) {
        const QByteArray type = data.mid(at, 4);
        const qint64 length = bigEndian(data, at + 4);
        if (length < 8 || at + length > total)
            break;
        // Blocks of other types are skipped by their length.
        const auto side = sides.constFind(type);
        if (side != sides.cend()) {
            Entry entry;
            entry.offset = at + 8;
            entry.length = length - 8;
            entry.png = data.mid(entry.offset, 8) == pngSignature;
            // Non-PNG pictures take their side from the type table, so a non-PNG ic08 block
            // reports 256 × 256.
            entry.size = entry.png ? pngSize(data, entry.offset, entry.length) : QSize(*side, *side);
            entries.append(entry);
        }
        at += length;
    }
    return entries;
}
