#include "CompoundFileWriter.h"

#include "platform/common/ByteFields.h"


#include <algorithm>

namespace {

constexpr quint32 SectorSize = 512;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
constexpr quint32 FatSector = 0xFFFFFFFD;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr quint32 MiniCutoff = 4096;

constexpr auto put32 = ByteFields::putLE32;
constexpr auto put16 = ByteFields::putLE16;

// Directory order: shorter names first, then by upper-case comparison.
bool nameLess(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

} // namespace

void CompoundFileWriter::addStream(const QString &name, const QByteArray &data)
{
    QByteArray padded = data;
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
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return nameLess(m_streams[a].first, m_streams[b].first);
    });

    // Sector allocation: streams, then directory, then FAT.
    std::vector<quint32> starts;
    quint32 next = 0;
    for (const auto &s : m_streams) {
        starts.push_back(next);
        next += quint32((s.second.size() + SectorSize - 1) / SectorSize);
    }
    const quint32 entries = quint32(m_streams.size()) + 1;
    const quint32 dirSectors = (entries * 128 + SectorSize - 1) / SectorSize;
    const quint32 dirStart = next;
    next += dirSectors;
    quint32 fatSectors = 1;
    while ((next + fatSectors) > fatSectors * (SectorSize / 4))
        ++fatSectors;
    if (fatSectors > 109)
        return {};
    const quint32 fatStart = next;
    const quint32 total = next + fatSectors;

    std::vector<quint32> fat(fatSectors * (SectorSize / 4), FreeSector);
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const quint32 count = quint32((m_streams[i].second.size() + SectorSize - 1) / SectorSize);
        for (quint32 k = 0; k < count; ++k)
            fat[starts[i] + k] = k + 1 < count ? starts[i] + k + 1 : EndOfChain;
    }
    for (quint32 k = 0; k < dirSectors; ++k)
        fat[dirStart + k] = k + 1 < dirSectors ? dirStart + k + 1 : EndOfChain;
    for (quint32 k = 0; k < fatSectors; ++k)
        fat[fatStart + k] = FatSector;

    QByteArray out(qsizetype(SectorSize) * (total + 1), '\0');
    // Header.
    out.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    put16(out, 0x18, 0x003E);
    put16(out, 0x1A, 0x0003);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, fatSectors);
    put32(out, 0x30, dirStart);
    put32(out, 0x38, MiniCutoff);
    put32(out, 0x3C, EndOfChain);
    put32(out, 0x40, 0);
    put32(out, 0x44, EndOfChain);
    put32(out, 0x48, 0);
    for (int i = 0; i < 109; ++i)
        put32(out, 0x4C + i * 4, quint32(i) < fatSectors ? fatStart + quint32(i) : FreeSector);

    auto sectorOffset = [](quint32 s) { return qsizetype(s + 1) * SectorSize; };
    for (size_t i = 0; i < m_streams.size(); ++i)
        out.replace(sectorOffset(starts[i]), m_streams[i].second.size(), m_streams[i].second);

    // Directory: entry 0 is the root; entries 1..n are the streams in sorted
    // order, linked as a balanced binary search tree below the root.
    const qsizetype dirOff = sectorOffset(dirStart);
    auto writeEntry = [&](quint32 index, const QString &name, quint8 type, quint32 left, quint32 right,
                          quint32 child, quint32 start, quint32 size, quint8 colour) {
        const qsizetype off = dirOff + qsizetype(index) * 128;
        const QString n = name.left(31);
        for (int c = 0; c < n.size(); ++c)
            put16(out, off + c * 2, n.at(c).unicode());
        put16(out, off + 0x40, quint16((n.size() + 1) * 2));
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
        const bool complete = (order.size() + 1) == (size_t(1) << (maxDepth + 1));
        colour[i] = (lastLevel && !complete) ? 0 : 1;
    }
    writeEntry(0, QStringLiteral("Root Entry"), 5, NoStream, NoStream, rootChild, EndOfChain, 0, 1);
    for (size_t pos = 0; pos < order.size(); ++pos) {
        const size_t s = order[pos];
        writeEntry(quint32(pos) + 1, m_streams[s].first, 2, left[pos], right[pos], NoStream, starts[s],
                   quint32(m_streams[s].second.size()), quint8(colour[pos]));
    }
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
