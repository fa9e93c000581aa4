/*
 * Writes a compound file laid out as header, FAT, directory, mini FAT and mini stream, with the
 * subject and body as two streams under the root. `write` fills mini-stream chains first, then the
 * FAT that chains the mini stream's own sectors, then the directory and header that point at them.
 * The fixed sector numbers 0 to 2 tie these steps together, so changing the order in the output
 * changes every pointer.
 */
#pragma once

// Writes a minimal Outlook .msg file: a compound file (version 3, 512-byte
// sectors) whose root holds a subject and a plain-text body stream, both
// kept in the mini stream.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace OutlookMessageFixture {

inline void put32(QByteArray &data, int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, data.data() + offset);
}

inline void put16(QByteArray &data, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, data.data() + offset);
}

inline QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// Name length at 64 counts the UTF-16 terminator, so "Root Entry" gives 22. Type 5 is the root and
// 2 a stream. Left sibling is always none, and the right sibling and child build the tree.
inline QByteArray directoryEntry(const QString &name, quint8 type, quint32 right, quint32 child, quint32 start, quint32 size)
{
    QByteArray entry(128, '\0');
    const QByteArray encoded = utf16(name);
    entry.replace(0, encoded.size(), encoded);
    put16(entry, 64, quint16(encoded.size() + 2));
    entry[66] = char(type);
    entry[67] = 1; // black
    put32(entry, 68, 0xFFFFFFFF);
    put32(entry, 72, right);
    put32(entry, 76, child);
    put32(entry, 116, start);
    put32(entry, 120, size);
    return entry;
}

inline bool write(const QString &path, const QString &subject, const QString &body)
{
    constexpr quint32 endOfChain = 0xFFFFFFFE, freeSector = 0xFFFFFFFF, fatSector = 0xFFFFFFFD;
    const QList<QByteArray> streams = {utf16(subject), utf16(body)};

    // Mini stream: each stream in consecutive 64-byte mini sectors.
    QByteArray mini;
    QByteArray miniFat(512, '\xff');
    QList<quint32> starts;
    for (const QByteArray &stream : streams) {
        // Each stream gets at least one mini sector, even when empty. A 200-byte body takes
        // (200+63)/64 = 4 mini sectors. The single 512-byte mini FAT has room for 128 entries.
        const int first = mini.size() / 64;
        const int count = qMax(1, int((stream.size() + 63) / 64));
        starts.append(first);
        for (int i = 0; i < count; ++i)
            put32(miniFat, (first + i) * 4, i + 1 < count ? quint32(first + i + 1) : endOfChain);
        QByteArray padded = stream;
        padded.resize(count * 64, '\0');
        mini += padded;
    }
    // Rounds up to whole 512-byte sectors: 5 mini sectors, or 320 bytes, become one sector.
    const int miniSectors = int((mini.size() + 511) / 512);
    mini.resize(miniSectors * 512, '\0');

    // Sectors: 0 FAT, 1 directory, 2 mini FAT, 3... mini stream.
    QByteArray fat(512, '\xff');
    put32(fat, 0, fatSector);
    put32(fat, 4, endOfChain);
    put32(fat, 8, endOfChain);
    for (int i = 0; i < miniSectors; ++i)
        put32(fat, (3 + i) * 4, i + 1 < miniSectors ? quint32(3 + i + 1) : endOfChain);
    Q_UNUSED(freeSector);

    QByteArray directory;
    // The root's child is the subject entry (1), whose right sibling is the body (2). The root
    // starts the mini stream at sector 3.
    directory += directoryEntry("Root Entry", 5, 0xFFFFFFFF, 1, 3, quint32(mini.size()));
    directory += directoryEntry("__substg1.0_0037001F", 2, 2, 0xFFFFFFFF, starts[0], quint32(streams[0].size()));
    directory += directoryEntry("__substg1.0_1000001F", 2, 0xFFFFFFFF, 0xFFFFFFFF, starts[1], quint32(streams[1].size()));
    // A fourth, empty entry fills the 512-byte directory sector to four 128-byte slots.
    QByteArray unused(128, '\0');
    put32(unused, 68, 0xFFFFFFFF);
    put32(unused, 72, 0xFFFFFFFF);
    put32(unused, 76, 0xFFFFFFFF);
    directory += unused;

    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(header, 24, 0x003E);
    put16(header, 26, 0x0003);
    put16(header, 28, 0xFFFE);
    put16(header, 30, 9);
    put16(header, 32, 6);
    put32(header, 44, 1);          // FAT sectors
    put32(header, 48, 1);          // first directory sector
    // Streams smaller than 4096 bytes are read from the mini stream, so the subject and body must
    // each stay below it.
    put32(header, 56, 0x1000);     // mini stream cutoff
    put32(header, 60, 2);          // first mini FAT sector
    put32(header, 64, 1);          // mini FAT sectors
    put32(header, 68, endOfChain); // no DIFAT sectors
    for (int i = 0; i < 109; ++i)
        put32(header, 76 + i * 4, i == 0 ? 0 : 0xFFFFFFFF);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Concatenated in sector order, so the file offset of sector n is 512 × (n + 1), after the
    // header.
    const QByteArray all = header + fat + directory + miniFat + mini;
    return file.write(all) == all.size();
}

} // namespace OutlookMessageFixture
