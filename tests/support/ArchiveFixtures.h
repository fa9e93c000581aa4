#pragma once

// Archives written byte by byte, so that a test can store any name (climbing,
// absolute, with backslashes, not UTF-8, longer than PATH_MAX) and links,
// which the usual tools refuse to write: tar (ustar with GNU long names), zip
// (stored, Unix attributes) and RAR 4 (stored).
#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>
#include <zlib.h>

struct FixtureEntry {
    enum Kind { file, symlink, folder, hardlink }; // hardlink: tar only
    QByteArray name;
    QByteArray data;   // content of a file, target of a link
    Kind kind = file;
    // Zip only: a size to declare instead of the data's, the content then
    // being an empty deflate stream. Listings believe it; nothing unpacks it.
    quint32 declaredSize = 0;
    // Zip only, with a declared size: the deflate stream stored instead of
    // the empty one, whatever it unpacks to.
    QByteArray deflated = {};
};

inline quint32 fixtureCrc32(const QByteArray &bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A raw deflate stream of `mebibytes` MiB of zeros, about a thousandth of
// that in size, made without holding the zeros: one flushed mebibyte
// compresses to the same bytes every time, so it is compressed once and
// repeated.
inline QByteArray zeroDeflateStream(int mebibytes)
{
    const QByteArray zeros(1 << 20, '\0');
    QByteArray chunk(int(compressBound(uLong(zeros.size()))) + 64, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef *>(chunk.data());
    stream.avail_out = uInt(chunk.size());
    deflate(&stream, Z_FULL_FLUSH);
    chunk.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // A last empty block with fixed codes ends the stream.
    return chunk.repeated(mebibytes) + QByteArray("\x03\x00", 2);
}

namespace fixture_detail {

inline void putLE16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}
inline void putLE32(QByteArray &out, quint32 v)
{
    putLE16(out, quint16(v & 0xFFFF));
    putLE16(out, quint16(v >> 16));
}

inline void putLE64(QByteArray &out, quint64 v)
{
    putLE32(out, quint32(v));
    putLE32(out, quint32(v >> 32));
}

inline QByteArray octal(quint64 value, int width)
{
    return QByteArray::number(value, 8).rightJustified(width, '0');
}

inline QByteArray tarHeader(const QByteArray &name, char type, quint64 size, const QByteArray &link)
{
    QByteArray header(512, '\0');
    header.replace(0, std::min<qsizetype>(name.size(), 100), name.left(100));
    header.replace(100, 7, type == '5' ? "0000755" : "0000644");
    header.replace(108, 7, "0000000");
    header.replace(116, 7, "0000000");
    header.replace(124, 11, octal(size, 11));
    header.replace(136, 11, "00000000000");
    header.replace(148, 8, "        ");
    header[156] = type;
    header.replace(157, std::min<qsizetype>(link.size(), 100), link.left(100));
    header.replace(257, 6, QByteArray("ustar\0", 6));
    header.replace(263, 2, "00");
    unsigned sum = 0;
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    header.replace(148, 7, octal(sum, 6) + '\0');
    return header;
}

inline QByteArray padded(const QByteArray &data)
{
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

} // namespace fixture_detail

// A tar archive; names and link targets over 99 bytes go into GNU long-name
// members, which both libarchive and unar read.
inline QByteArray tarArchive(const QList<FixtureEntry> &entries)
{
    using namespace fixture_detail;
    QByteArray out;
    for (const FixtureEntry &entry : entries) {
        const char type = entry.kind == FixtureEntry::file       ? '0'
            : entry.kind == FixtureEntry::symlink                   ? '2'
            : entry.kind == FixtureEntry::hardlink                  ? '1'
                                                                    : '5';
        const bool linked = entry.kind == FixtureEntry::symlink || entry.kind == FixtureEntry::hardlink;
        const QByteArray link = linked ? entry.data : QByteArray();
        if (link.size() > 99)
            out += tarHeader("././@LongLink", 'K', quint64(link.size() + 1), {}) + padded(link + '\0');
        if (entry.name.size() > 99)
            out += tarHeader("././@LongLink", 'L', quint64(entry.name.size() + 1), {}) + padded(entry.name + '\0');
        const quint64 size = entry.kind == FixtureEntry::file ? quint64(entry.data.size()) : 0;
        out += tarHeader(entry.name, type, size, link);
        if (entry.kind == FixtureEntry::file)
            out += padded(entry.data);
    }
    return out + QByteArray(1024, '\0');
}

// A zip archive of stored entries made on Unix (so links keep their type).
// With `claimedEntries`, the end record states that count (and no zip64
// record follows) whatever the directory holds. With `zip64LyingSize`, a zip64
// end record states one entry in a directory of no bytes at its true offset,
// and the end record defers to it.
inline QByteArray zipArchive(const QList<FixtureEntry> &entries, std::optional<quint16> claimedEntries = {},
                             bool zip64LyingSize = false)
{
    using namespace fixture_detail;
    QByteArray out;
    QByteArray central;
    for (const FixtureEntry &entry : entries) {
        const bool declared = entry.declaredSize != 0;
        const QByteArray data = declared ? (entry.deflated.isEmpty() ? QByteArray("\x03\x00", 2) : entry.deflated)
                                         : entry.kind == FixtureEntry::folder ? QByteArray() : entry.data;
        const quint16 method = declared ? 8 : 0;
        const quint32 size = declared ? entry.declaredSize : quint32(data.size());
        const quint32 crc = declared ? 0 : fixtureCrc32(data);
        const quint32 mode = entry.kind == FixtureEntry::symlink ? 0120777 : entry.kind == FixtureEntry::folder ? 040755 : 0100644;
        const quint32 offset = quint32(out.size());
        putLE32(out, 0x04034b50);
        putLE16(out, 20);
        putLE16(out, 0);
        putLE16(out, method);
        putLE16(out, 0);
        putLE16(out, 0x21);
        putLE32(out, crc);
        putLE32(out, quint32(data.size()));
        putLE32(out, size);
        putLE16(out, quint16(entry.name.size()));
        putLE16(out, 0);
        out += entry.name + data;

        putLE32(central, 0x02014b50);
        putLE16(central, 0x031E); // made by Unix
        putLE16(central, 20);
        putLE16(central, 0);
        putLE16(central, method);
        putLE16(central, 0);
        putLE16(central, 0x21);
        putLE32(central, crc);
        putLE32(central, quint32(data.size()));
        putLE32(central, size);
        putLE16(central, quint16(entry.name.size()));
        putLE16(central, 0);
        putLE16(central, 0);
        putLE16(central, 0);
        putLE16(central, 0);
        putLE32(central, mode << 16);
        putLE32(central, offset);
        central += entry.name;
    }
    const quint32 centralOffset = quint32(out.size());
    out += central;
    // More entries than the end record counts: a zip64 end record and its
    // locator hold the count, the end record says 0xFFFF.
    const bool zip64 = zip64LyingSize || (!claimedEntries && entries.size() >= 0xFFFF);
    if (zip64) {
        const quint64 zip64Offset = quint64(out.size());
        putLE32(out, 0x06064b50);
        putLE64(out, 44); // the size of the rest of the record
        putLE16(out, 45);
        putLE16(out, 45);
        putLE32(out, 0);
        putLE32(out, 0);
        putLE64(out, zip64LyingSize ? 1 : quint64(entries.size()));
        putLE64(out, zip64LyingSize ? 1 : quint64(entries.size()));
        putLE64(out, zip64LyingSize ? 0 : quint64(central.size()));
        putLE64(out, centralOffset);
        putLE32(out, 0x07064b50);
        putLE32(out, 0);
        putLE64(out, zip64Offset);
        putLE32(out, 1);
    }
    putLE32(out, 0x06054b50);
    putLE16(out, 0);
    putLE16(out, 0);
    const quint16 stated = claimedEntries ? *claimedEntries : zip64 ? quint16(0xFFFF) : quint16(entries.size());
    putLE16(out, stated);
    putLE16(out, stated);
    putLE32(out, zip64LyingSize ? 0xFFFFFFFFu : quint32(central.size()));
    putLE32(out, zip64LyingSize ? 0xFFFFFFFFu : centralOffset);
    putLE16(out, 0);
    return out;
}

// The local headers of a zip of stored files, one after another, without a
// central directory or end record: what a reader finds by walking them.
// The headers are as bare as they can be, without a date (lsar warns of
// each such header on its standard error).
inline QByteArray zipWithoutDirectory(const QList<FixtureEntry> &entries)
{
    using namespace fixture_detail;
    QByteArray out;
    for (const FixtureEntry &entry : entries) {
        putLE32(out, 0x04034b50);
        putLE16(out, 20);
        out.append(8, '\0'); // flags, method (stored), time, date
        putLE32(out, fixtureCrc32(entry.data));
        putLE32(out, quint32(entry.data.size()));
        putLE32(out, quint32(entry.data.size()));
        putLE16(out, quint16(entry.name.size()));
        putLE16(out, 0);
        out += entry.name + entry.data;
    }
    return out;
}

// A RAR 4 archive of stored files, as made on Windows (host system 2).
inline QByteArray rarArchive(const QList<FixtureEntry> &entries)
{
    using namespace fixture_detail;
    auto block = [](quint8 type, quint16 flags, const QByteArray &body) {
        QByteArray raw;
        raw.append(char(type));
        putLE16(raw, flags);
        putLE16(raw, quint16(7 + body.size()));
        raw += body;
        QByteArray out;
        putLE16(out, quint16(fixtureCrc32(raw) & 0xFFFF));
        return out + raw;
    };
    QByteArray out("Rar!\x1a\x07\x00", 7);
    QByteArray main;
    putLE16(main, 0);
    putLE32(main, 0);
    out += block(0x73, 0, main);
    for (const FixtureEntry &entry : entries) {
        QByteArray body;
        putLE32(body, quint32(entry.data.size()));   // packed size
        putLE32(body, quint32(entry.data.size()));   // unpacked size
        body.append(char(2));                         // host: Windows
        putLE32(body, fixtureCrc32(entry.data));
        putLE32(body, (0x21u << 25) | (1u << 21) | (1u << 16)); // 2001-01-01
        body.append(char(20));                        // version needed
        body.append(char(0x30));                      // stored
        putLE16(body, quint16(entry.name.size()));
        putLE32(body, 0x20);                          // archive attribute
        body += entry.name;
        out += block(0x74, 0x8000, body) + entry.data;
    }
    return out + block(0x7b, 0x4000, {});
}
