/*
 * Builds a version 3 compound file in memory from named streams collected by addStream. finish
 * lays the streams out in whole 512-byte sectors from sector 0, in the order they were added. The
 * directory, the FAT and any DIFAT sectors follow them. It then writes the header, the sector
 * chains and a directory whose stream entries are sorted by name and linked as a balanced binary
 * tree with red and black colours under the root. No mini stream or mini FAT is written; the
 * padding in addStream is what makes that possible.
 */
#include "CompoundFileWriter.h"

#include "platform/common/ByteFields.h"


#include <algorithm>

namespace {

// Sector size and the marker values of the compound file format; each FAT slot holds either the
// next sector of a chain or one of these markers.
constexpr quint32 SectorSize = 512;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 DifatSector = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr quint32 MiniCutoff = 4096;
// 128 four-byte sector numbers fit in a 512-byte sector; a DIFAT sector gives its last slot to the
// link to the next DIFAT sector, leaving 127.
constexpr quint64 EntriesPerSector = SectorSize / 4;
constexpr quint64 HeaderFatSlots = 109;
constexpr quint64 DifatEntriesPerSector = EntriesPerSector - 1;
// Higher sector numbers are markers; version 3 stream sizes are 32-bit.
constexpr quint64 MaxSectors = 0xFFFFFFFA;
constexpr quint64 MaxStreamSize = 0x7FFFFFFF;

constexpr auto put32 = ByteFields::putLE32;
constexpr auto put16 = ByteFields::putLE16;

// Directory order: shorter names first, then by upper-case comparison.
bool nameLess(const QString &a, const QString &b)
{
    // Length decides first, so "Data" (4 units) sorts before "1Table" (6) whatever the letters;
    // only names of equal length are compared, through upper case.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

} // namespace

void CompoundFileWriter::addStream(const QString &name, const QByteArray &data)
{
    QByteArray padded = data;
    // Streams under 4096 bytes would belong in the mini stream; zero-padding them to exactly 4096
    // keeps them in regular sectors, and the directory later records the padded size.
    if (padded.size() < qsizetype(MiniCutoff))
        padded.append(QByteArray(MiniCutoff - padded.size(), '\0'));
    m_streams.emplace_back(name, padded);
}

QByteArray CompoundFileWriter::finish() const
{
    // Sort streams into directory order.
    std::vector<size_t> order(m_streams.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Only the directory order is sorted; sector starts below follow the order streams were added,
    // and starts[order[pos]] ties the two together.
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return nameLess(m_streams[a].first, m_streams[b].first);
    });

    // Sector allocation: streams, then directory, then FAT, then the DIFAT
    // sectors that list the FAT sectors beyond the header's 109.
    std::vector<quint32> starts;
    quint64 next = 0;
    for (const auto &s : m_streams) {
        // A stream over MaxStreamSize makes finish return an empty array, which the caller must
        // treat as failure.
        if (quint64(s.second.size()) > MaxStreamSize)
            return {};
        starts.push_back(quint32(next));
        // Each stream takes ceil(size / 512) sectors: a padded 4096-byte stream takes 8, a
        // 5000-byte one 10.
        next += (quint64(s.second.size()) + SectorSize - 1) / SectorSize;
    }
    const quint32 entries = quint32(m_streams.size()) + 1;
    // One 128-byte entry per stream plus the root: three streams give four entries, exactly one
    // sector; four streams give five entries, two sectors.
    const quint32 dirSectors = (entries * 128 + SectorSize - 1) / SectorSize;
    const quint64 dirStart = next;
    next += dirSectors;
    // The FAT also covers its own sectors and the DIFAT's: grow both until
    // they fit.
    quint64 fatSectors = 1;
    quint64 difatSectors = 0;
    while (true) {
        // The FAT must also map its own sectors and the DIFAT's. With 200 sectors of streams and
        // directory, the first pass needs ceil(201/128) = 2 FAT sectors and the next ceil(202/128)
        // = 2, so the loop stops there with no DIFAT. DIFAT sectors appear only past 109 FAT
        // sectors, and both counts only grow.
        const quint64 fatNeeded = (next + fatSectors + difatSectors + EntriesPerSector - 1) / EntriesPerSector;
        const quint64 difatNeeded = fatNeeded > HeaderFatSlots
            ? (fatNeeded - HeaderFatSlots + DifatEntriesPerSector - 1) / DifatEntriesPerSector
            : 0;
        if (fatNeeded <= fatSectors && difatNeeded <= difatSectors)
            break;
        fatSectors = std::max(fatSectors, fatNeeded);
        difatSectors = std::max(difatSectors, difatNeeded);
    }
    const quint64 fatStart = next;
    const quint64 difatStart = fatStart + fatSectors;
    const quint64 total = difatStart + difatSectors;
    if (total > MaxSectors)
        return {};

    std::vector<quint32> fat(size_t(fatSectors * EntriesPerSector), FreeSector);
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const quint32 count = quint32((m_streams[i].second.size() + SectorSize - 1) / SectorSize);
        for (quint32 k = 0; k < count; ++k)
            fat[starts[i] + k] = k + 1 < count ? starts[i] + k + 1 : EndOfChain;
    }
    for (quint32 k = 0; k < dirSectors; ++k)
        fat[size_t(dirStart + k)] = k + 1 < dirSectors ? quint32(dirStart + k + 1) : EndOfChain;
    for (quint64 k = 0; k < fatSectors; ++k)
        fat[size_t(fatStart + k)] = FatSector;
    for (quint64 k = 0; k < difatSectors; ++k)
        fat[size_t(difatStart + k)] = DifatSector;

    // One extra sector in front holds the header, so sector s starts at byte (s + 1) * 512, as
    // sectorOffset computes.
    QByteArray out(qsizetype(SectorSize) * qsizetype(total + 1), '\0');
    // Header.
    out.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    // Minor version 0x3E, major version 3, byte-order mark, sector shift 9 (512 bytes) and mini
    // sector shift 6 (64 bytes).
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, 0x0003);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, quint32(fatSectors));
    put32(out, 0x30, quint32(dirStart));
    put32(out, 0x38, MiniCutoff);
    // No mini FAT: its start is end-of-chain and its count zero. The DIFAT start is end-of-chain
    // unless DIFAT sectors exist.
    put32(out, 0x3C, EndOfChain);
    put32(out, 0x40, 0);
    put32(out, 0x44, difatSectors > 0 ? quint32(difatStart) : EndOfChain);
    put32(out, 0x48, quint32(difatSectors));
    // The header's 109 DIFAT slots list the first FAT sectors; unused slots are FreeSector.
    for (quint64 i = 0; i < HeaderFatSlots; ++i)
        put32(out, 0x4C + qsizetype(i) * 4, i < fatSectors ? quint32(fatStart + i) : FreeSector);

    auto sectorOffset = [](quint64 s) { return qsizetype(s + 1) * SectorSize; };

    // DIFAT sectors: 127 more FAT sector numbers each, then the next one.
    for (quint64 k = 0; k < difatSectors; ++k) {
        const qsizetype off = sectorOffset(difatStart + k);
        for (quint64 i = 0; i < DifatEntriesPerSector; ++i) {
            // DIFAT sector k continues the list at FAT sector 109 + 127k, so the second DIFAT
            // sector starts with FAT sector 236.
            const quint64 fatIndex = HeaderFatSlots + k * DifatEntriesPerSector + i;
            put32(out, off + qsizetype(i) * 4, fatIndex < fatSectors ? quint32(fatStart + fatIndex) : FreeSector);
        }
        put32(out, off + qsizetype(DifatEntriesPerSector) * 4,
              k + 1 < difatSectors ? quint32(difatStart + k + 1) : EndOfChain);
    }
    for (size_t i = 0; i < m_streams.size(); ++i)
        out.replace(sectorOffset(starts[i]), m_streams[i].second.size(), m_streams[i].second);

    // Directory: entry 0 is the root; entries 1..n are the streams in sorted
    // order, linked as a balanced binary search tree below the root.
    const qsizetype dirOff = sectorOffset(dirStart);
    auto writeEntry = [&](quint32 index, const QString &name, quint8 type, quint32 left, quint32 right,
                          quint32 child, quint32 start, quint32 size, quint8 colour) {
        const qsizetype off = dirOff + qsizetype(index) * 128;
        // A directory name holds at most 31 UTF-16 units plus a terminator in 64 bytes. The
        // terminator is already zero from the buffer's initialisation, and the length field counts
        // it, so "Data" gives 10.
        const QString n = name.left(31);
        for (int c = 0; c < n.size(); ++c)
            put16(out, off + c * 2, n.at(c).unicode());
        put16(out, off + 0x40, quint16((n.size() + 1) * 2));
        // Type 5 marks the root storage and type 2 a stream; colour 0 is red and 1 black.
        out[off + 0x42] = char(type);
        out[off + 0x43] = char(colour);
        put32(out, off + 0x44, left);
        put32(out, off + 0x48, right);
        put32(out, off + 0x4C, child);
        put32(out, off + 0x74, start);
        put32(out, off + 0x78, size);
    };
    // Build the tree over sorted positions [lo, hi).
    std::vector<quint32> left(order.size(), NoStream), right(order.size(), NoStream), colour(order.size(), 1);
    std::vector<int> depth(order.size(), 0);
    struct Range { int lo, hi, parentSlot; bool isLeft; int depth; };
    std::vector<Range> stack{{0, int(order.size()), -1, false, 0}};
    quint32 rootChild = NoStream;
    int maxDepth = 0;
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        if (r.lo >= r.hi)
            continue;
        // The middle position of each range becomes a node, and its directory id is position + 1
        // because entry 0 is the root. For three streams, [0,3) puts position 1 (id 2) under the
        // root, and positions 0 and 2 below it at depth 1.
        const int mid = (r.lo + r.hi) / 2;
        const quint32 id = quint32(mid) + 1;
        depth[size_t(mid)] = r.depth;
        maxDepth = std::max(maxDepth, r.depth);
        if (r.parentSlot < 0)
            rootChild = id;
        else if (r.isLeft)
            left[size_t(r.parentSlot)] = id;
        else
            right[size_t(r.parentSlot)] = id;
        stack.push_back({r.lo, mid, mid, true, r.depth + 1});
        stack.push_back({mid + 1, r.hi, mid, false, r.depth + 1});
    }
    // Nodes on an incomplete last level are red, keeping black heights equal.
    for (size_t i = 0; i < order.size(); ++i) {
        const bool lastLevel = depth[i] == maxDepth && maxDepth > 0;
        // Complete means every level is full. With three streams 3 + 1 == 1 << 2, so all nodes
        // stay black; with two streams, position 0 sits alone on depth 1 and turns red.
        const bool complete = (order.size() + 1) == (size_t(1) << (maxDepth + 1));
        colour[i] = (lastLevel && !complete) ? 0 : 1;
    }
    // The root holds no stream data: its start is end-of-chain and its size 0.
    writeEntry(0, QStringLiteral("Root Entry"), 5, NoStream, NoStream, rootChild, EndOfChain, 0, 1);
    for (size_t pos = 0; pos < order.size(); ++pos) {
        const size_t s = order[pos];
        writeEntry(quint32(pos) + 1, m_streams[s].first, 2, left[pos], right[pos], NoStream, starts[s],
                   quint32(m_streams[s].second.size()), quint8(colour[pos]));
    }
    // Unused slots in the last directory sector get NoStream links, so their zeroed fields do not
    // read as links to entry 0.
    for (quint32 i = entries; i < dirSectors * (SectorSize / 128); ++i) {
        const qsizetype off = dirOff + qsizetype(i) * 128;
        put32(out, off + 0x44, NoStream);
        put32(out, off + 0x48, NoStream);
        put32(out, off + 0x4C, NoStream);
    }
    // FAT.
    for (size_t i = 0; i < fat.size(); ++i)
        put32(out, sectorOffset(fatStart) + qsizetype(i) * 4, fat[i]);
    return out;
}
