/*
 * Reads a compound file held in memory. openDirectory() checks the header, collects the FAT from
 * the header and the DIFAT chain, and parses the directory into 128-byte entries. open() runs it
 * first, then loads the mini stream and mini FAT. stream() finds a stream entry by name and reads
 * its chain either from the main data or from the mini stream, and tree() rebuilds the storage
 * hierarchy from the entries. Every chain walk records the sectors it has visited and checks
 * offsets, so a loop or an out-of-range sector gives failure instead of endless reading.
 */
#include "CompoundFile.h"

#include <QtEndian>

#include <algorithm>
#include <unordered_set>

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;

quint32 u32(const QByteArray &d, qsizetype off)
{
    return qFromLittleEndian<quint32>(d.constData() + off);
}

quint16 u16(const QByteArray &d, qsizetype off)
{
    return qFromLittleEndian<quint16>(d.constData() + off);
}

// The bytes of sector `sector`, none when it begins past the end of `data`.
// Writers may leave the file's last sector short; its missing bytes read as
// zeros.
std::optional<QByteArray> sectorOf(const QByteArray &data, quint32 sector, quint32 sectorSize)
{
    // The first sector-sized block is the header, so sector N begins at (N+1) × sectorSize. With
    // 512-byte sectors, sector 0 starts at byte 512.
    const qint64 off = (qint64(sector) + 1) * sectorSize;
    if (off >= data.size())
        return std::nullopt;
    QByteArray bytes = data.mid(off, sectorSize);
    bytes.append(QByteArray(qsizetype(sectorSize) - bytes.size(), '\0'));
    return bytes;
}

} // namespace

std::optional<QByteArray> CompoundFile::readChain(quint32 start, quint64 size, bool mini) const
{
    // Mini sectors are 64 bytes and are numbered from the start of the mini stream, without the
    // header offset that regular sectors have.
    const quint32 unit = mini ? 64 : m_sectorSize;
    const std::vector<quint32> &fat = mini ? m_miniFat : m_fat;
    const QByteArray &source = mini ? m_miniStream : m_data;
    // A size beyond the source plus one unit could never be filled, so it is refused before any
    // memory is reserved.
    if (size > quint64(source.size()) + unit)
        return std::nullopt;
    QByteArray out;
    out.reserve(qsizetype(size));
    std::unordered_set<quint32> seen;
    quint32 sector = start;
    while (quint64(out.size()) < size) {
        // A sector number past the FAT, or one already visited (a loop), makes the chain
        // unreadable.
        if (sector >= fat.size() || !seen.insert(sector).second)
            return std::nullopt;
        const qint64 offset = mini ? qint64(sector) * unit : (qint64(sector) + 1) * unit;
        if (offset + unit > source.size())
            return std::nullopt;
        out.append(source.constData() + offset, unit);
        sector = fat[sector];
        // EndOfChain stops the walk early; a chain that is then shorter than size is refused
        // below.
        if (sector == EndOfChain)
            break;
    }
    if (quint64(out.size()) < size)
        return std::nullopt;
    // Whole units were copied, so the tail is cut to the declared size. A 100-byte mini stream
    // reads two 64-byte units (128 bytes) and keeps 100.
    out.truncate(qsizetype(size));
    return out;
}

bool CompoundFile::open(const QByteArray &data, QString *error)
{
    // Everything below depends on openDirectory() having filled m_entries, m_fat and m_sectorSize.
    // error is written to without a check.
    if (!openDirectory(data, error))
        return false;
    // Mini stream and mini FAT.
    const quint32 miniFatStart = u32(data, 0x3C);
    const quint32 miniFatCount = u32(data, 0x40);
    // The root entry, confirmed as type 5 by openDirectory(), holds the mini stream as a regular
    // chain of root.size bytes.
    const Entry &root = m_entries.front();
    if (root.size > 0) {
        const auto mini = readChain(root.start, root.size, false);
        if (!mini) {
            *error = QStringLiteral("the document's container is damaged");
            return false;
        }
        m_miniStream = *mini;
    }
    if (miniFatCount > 0) {
        // The mini FAT spans miniFatCount whole regular sectors. It is read as one chain and split
        // into 32-bit entries.
        const auto mf = readChain(miniFatStart, quint64(miniFatCount) * m_sectorSize, false);
        if (!mf) {
            *error = QStringLiteral("the document's container is damaged");
            return false;
        }
        for (qsizetype i = 0; i + 4 <= mf->size(); i += 4)
            m_miniFat.push_back(u32(*mf, i));
    }
    return true;
}

bool CompoundFile::openDirectory(const QByteArray &data, QString *error)
{
    // Clearing every member lets one object open another file. The mini data stays empty until
    // open() fills it.
    m_data = data;
    m_entries.clear();
    m_miniFat.clear();
    m_miniStream.clear();
    auto fail = [error](const char *why) {
        *error = QString::fromLatin1(why);
        return false;
    };
    // 512 bytes covers the header, so every fixed-offset read below stays inside the data.
    if (data.size() < 512 || !data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
        return fail("the file is not a Word 97-2003 document");
    const quint16 shift = u16(data, 0x1E);
    // The sector shift must give 512-byte or 4096-byte sectors (1 << 9 or 1 << 12).
    if (shift != 9 && shift != 12)
        return fail("the document's container is damaged");
    m_sectorSize = 1u << shift;
    const quint32 fatSectors = u32(data, 0x2C);
    const quint32 dirStart = u32(data, 0x30);
    m_miniCutoff = u32(data, 0x38);
    const quint32 miniFatCount = u32(data, 0x40);
    quint32 difatSector = u32(data, 0x44);
    const quint32 difatCount = u32(data, 0x48);
    const qint64 totalSectors = data.size() / m_sectorSize;
    // No count may exceed the number of sectors the file holds. This also bounds the lists built
    // below.
    if (fatSectors > totalSectors || difatCount > totalSectors || miniFatCount > totalSectors)
        return fail("the document's container is damaged");

    // FAT sector list: 109 in the header, then the DIFAT chain.
    std::vector<quint32> fatList;
    // The header carries up to 109 FAT sector numbers, four bytes each, starting at 0x4C.
    for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(data, 0x4C + i * 4));
    std::unordered_set<quint32> seenDifat;
    while (fatList.size() < fatSectors && difatSector != EndOfChain && difatSector != FreeSector) {
        if (!seenDifat.insert(difatSector).second)
            return fail("the document's container is damaged");
        const std::optional<QByteArray> sector = sectorOf(data, difatSector, m_sectorSize);
        if (!sector)
            return fail("the document's container is damaged");
        // Each DIFAT sector holds sectorSize/4 − 1 FAT sector numbers, and its last slot links to
        // the next DIFAT sector. For 512-byte sectors that is 127 numbers.
        const quint32 per = m_sectorSize / 4 - 1;
        for (quint32 i = 0; i < per && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(*sector, i * 4));
        difatSector = u32(*sector, per * 4);
    }
    m_fat.clear();
    // Each FAT sector contributes sectorSize/4 next-sector links, which is 128 for 512-byte
    // sectors.
    m_fat.reserve(fatList.size() * (m_sectorSize / 4));
    for (quint32 s : fatList) {
        const std::optional<QByteArray> sector = sectorOf(data, s, m_sectorSize);
        if (!sector)
            return fail("the document's container is damaged");
        for (quint32 i = 0; i < m_sectorSize / 4; ++i)
            m_fat.push_back(u32(*sector, i * 4));
    }

    // Directory.
    QByteArray directory;
    {
        // The directory's size is unknown: follow its chain to the end, which
        // some writers mark as a free sector.
        std::unordered_set<quint32> seen;
        quint32 s = dirStart;
        while (s != EndOfChain && s != FreeSector) {
            if (s >= m_fat.size() || !seen.insert(s).second)
                return fail("the document's container is damaged");
            const std::optional<QByteArray> sector = sectorOf(data, s, m_sectorSize);
            if (!sector)
                return fail("the document's container is damaged");
            directory.append(*sector);
            s = m_fat[s];
        }
    }
    // Entries are 128 bytes each; a partial entry at the end is ignored.
    for (qsizetype off = 0; off + 128 <= directory.size(); off += 128) {
        Entry e;
        // The length at 0x40 counts bytes including a two-byte terminator and is capped at 64. A
        // length of 12 gives 5 UTF-16 characters.
        const quint16 nameBytes = std::min<quint16>(u16(directory, off + 0x40), 64);
        const int chars = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        e.name = QString(reinterpret_cast<const QChar *>(directory.constData() + off), chars);
        const quint16 declared = u16(directory, off + 0x40);
        // Keeps the raw name without its terminator, so a declared 12 keeps 10 bytes. A declared
        // 0, 1 or 2 keeps that many bytes.
        e.nameBytes = directory.mid(off, std::min<int>(declared > 2 ? declared - 2 : declared, 128));
        e.type = quint8(directory.at(off + 0x42));
        e.left = u32(directory, off + 0x44);
        e.right = u32(directory, off + 0x48);
        e.child = u32(directory, off + 0x4C);
        e.start = u32(directory, off + 0x74);
        e.size = u32(directory, off + 0x78);
        // Only files with 4096-byte sectors use the high 32 bits of the size; with 512-byte
        // sectors those bits are ignored.
        if (m_sectorSize == 4096)
            e.size |= quint64(u32(directory, off + 0x7C)) << 32;
        m_entries.push_back(e);
    }
    // The first entry must be the root storage (type 5), since open() and tree() read
    // m_entries.front() as the root.
    if (m_entries.empty() || m_entries.front().type != 5)
        return fail("the document's container is damaged");
    return true;
}

std::optional<QByteArray> CompoundFile::stream(const QString &name) const
{
    for (const Entry &e : m_entries) {
        // Only stream entries (type 2) match, compared by name without regard to case; the first
        // match is the one read.
        if (e.type != 2 || e.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (e.size > quint64(m_data.size()))
            return std::nullopt;
        // Streams smaller than the header's cutoff live in the mini stream. With a cutoff of 4096,
        // a 3000-byte stream is read in 64-byte mini sectors.
        return readChain(e.start, e.size, e.size < m_miniCutoff);
    }
    return std::nullopt;
}

std::optional<std::vector<CompoundFile::Member>> CompoundFile::tree() const
{
    // Type 1 marks a storage, whose child link leads to its own members.
    constexpr int storageType = 1;
    std::vector<Member> members;
    if (m_entries.empty())
        return members;
    // Each entry becomes a member once; the siblings' tree below a storage
    // is flattened into its children.
    std::vector<bool> visited(m_entries.size(), false);
    // Member 0 is the root storage, and its child link starts the walk.
    visited[0] = true;
    members.push_back({m_entries.front().nameBytes, true, {}});
    std::vector<std::pair<quint32, std::size_t>> pending;  // entry, member of its storage
    pending.emplace_back(m_entries.front().child, 0);
    while (!pending.empty()) {
        const auto [index, holder] = pending.back();
        pending.pop_back();
        // Index 0 (the root itself) or any index past the entries, such as an unset link, ends
        // that branch.
        if (index == 0 || index >= m_entries.size())
            continue;
        // An entry reached twice means a loop or a shared node, and the whole tree is refused.
        if (visited[index])
            return std::nullopt;
        visited[index] = true;
        const Entry &entry = m_entries[index];
        const std::size_t member = members.size();
        members.push_back({entry.nameBytes, entry.type == storageType, {}});
        members[holder].children.push_back(member);
        // Left and right siblings join the same storage, which flattens the sibling tree into one
        // list of children. A storage's child link starts a new level under its own member.
        pending.emplace_back(entry.left, holder);
        pending.emplace_back(entry.right, holder);
        if (entry.type == storageType)
            pending.emplace_back(entry.child, member);
    }
    return members;
}
