#include "converters/engines/ArchiveListing.h"

#include "converters/engines/ArchiveSafety.h"
#include "core/Errors.h"
#include "platform/common/CharsetDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <vector>

namespace ArchiveListing {

namespace {

using FilterSupport = int (*)(struct archive *);

// The filters libarchive can decode in this process. Without the library a
// filter needs, libarchive runs the matching command line program instead
// (and lrzip and grzip always), outside the process runner: no bounds, no
// sandbox, no stop. A filter counts as built in only when enabling it on a
// spare reader gives no warning.
constexpr FilterSupport candidateFilters[] = {
    archive_read_support_filter_bzip2, archive_read_support_filter_compress, archive_read_support_filter_gzip,
    archive_read_support_filter_lz4,   archive_read_support_filter_lzip,     archive_read_support_filter_lzma,
    archive_read_support_filter_lzop,  archive_read_support_filter_rpm,      archive_read_support_filter_uu,
    archive_read_support_filter_xz,    archive_read_support_filter_zstd,
};

// The candidate filters this library decodes itself, found once.
const std::vector<FilterSupport> &builtInFilters()
{
    static const std::vector<FilterSupport> filters = [] {
        std::vector<FilterSupport> found;
        for (const FilterSupport support : candidateFilters) {
            const Reader spare(archive_read_new(), archive_read_free);
            if (spare && support(spare.get()) == ARCHIVE_OK)
                found.push_back(support);
        }
        return found;
    }();
    return filters;
}

// A stored name in UTF-8: kept when it is valid UTF-8, else decoded from the
// encoding its format used before UTF-8.
QByteArray decodedName(struct archive *reader, const char *stored)
{
    const QByteArray bytes(stored);
    if (CharsetDecoder::isValidUtf8(bytes))
        return bytes;
    if ((archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP) {
        if (const std::optional<QString> text = CharsetDecoder::decode(bytes, QStringLiteral("CP437")))
            return text->toUtf8();
    }
    return QString::fromLatin1(bytes).toUtf8();
}

} // namespace

Reader openWithLibarchive(const QString &archive)
{
    // bsdtar's formats, and of its filters those decoded in this process.
    Reader reader(archive_read_new(), archive_read_free);
    for (const FilterSupport support : builtInFilters())
        support(reader.get());
    archive_read_support_format_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archive).constData(), 10240) != ARCHIVE_OK)
        throw readFailure(archive, reader.get());
    return reader;
}

PlatformError readFailure(const QString &archive, struct archive *reader)
{
    const char *text = archive_error_string(reader);
    return PlatformError(QStringLiteral("“%1” could not be read as an archive: %2")
                             .arg(QFileInfo(archive).fileName(),
                                  text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error")));
}

QByteArray entryName(struct archive *reader, archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(entry);
    return name ? decodedName(reader, name) : QByteArray();
}

QByteArray hardLinkTarget(struct archive *reader, archive_entry *entry)
{
    const char *target = archive_entry_hardlink(entry);
    return target ? decodedName(reader, target) : QByteArray();
}

QList<ArchiveMember> withLibarchive(const QString &archive)
{
    const Reader reader = openWithLibarchive(archive);
    QList<ArchiveMember> members;
    archive_entry *entry = nullptr;
    while (true) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            throw readFailure(archive, reader.get());
        if (members.size() >= ArchiveSafety::maximumEntries)
            throw ArchiveSafety::tooManyEntries(archive);
        ArchiveMember member;
        member.name = entryName(reader.get(), entry);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0)
            member.size = quint64(archive_entry_size(entry));
        member.hardLinkTarget = hardLinkTarget(reader.get(), entry);
        members.append(std::move(member));
    }
    return members;
}

namespace {

constexpr char endRecordSignature[] = "PK\x05\x06";
constexpr char zip64LocatorSignature[] = "PK\x06\x07";
constexpr char zip64EndRecordSignature[] = "PK\x06\x06";
constexpr qint64 endRecordSize = 22;
constexpr qint64 zip64LocatorSize = 20;
constexpr qint64 zip64EndRecordSize = 56;
constexpr qint64 longestComment = 0xFFFF;

// The bytes of `file` from `offset` on, `count` of them, or fewer at its end.
QByteArray readAt(QFile &file, qint64 offset, qint64 count)
{
    if (offset < 0 || !file.seek(offset))
        return {};
    return file.read(count);
}

constexpr char centralHeaderSignature[] = "PK\x01\x02";
constexpr qint64 centralHeaderSize = 46;
constexpr qint64 searchChunk = 64 * 1024;

// Where the readers of a zip start its central directory, and the entry
// counts its records declare. A listing walks headers from its start until it
// meets a record that is none, whatever size the records state, so every start
// a reader may take is kept.
struct CentralDirectory {
    // Where the directory begins when it ends at its closing record and is as
    // long as stated (which allows for data put before the archive), and
    // where it ends.
    qint64 start = 0;
    qint64 end = 0;
    // The directory offsets the records state, when they lie within the file.
    QList<qint64> statedStarts;
    quint64 declaredEntries = 0;
};

// The central directory as readers find it from the end record (and the
// zip64 end record a locator points to); none when `file` is no zip archive.
std::optional<CentralDirectory> centralDirectory(QFile &file)
{
    const qint64 size = file.size();
    if (size < endRecordSize)
        return std::nullopt;
    // The end record closes the file, followed only by its comment.
    const qint64 tailStart = std::max<qint64>(0, size - endRecordSize - longestComment);
    const QByteArray tail = readAt(file, tailStart, size - tailStart);
    qsizetype at = tail.size() - endRecordSize;
    for (; at >= 0; --at) {
        at = tail.lastIndexOf(endRecordSignature, at);
        if (at < 0)
            return std::nullopt;
        const quint16 commentBytes = qFromLittleEndian<quint16>(tail.constData() + at + 20);
        if (at + endRecordSize + commentBytes <= tail.size())
            break;
    }
    if (at < 0)
        return std::nullopt;
    CentralDirectory directory;
    auto keepStated = [&](quint64 offset) {
        if (offset < quint64(size))
            directory.statedStarts.append(qint64(offset));
    };
    const qint64 recordOffset = tailStart + at;
    quint64 directorySize = qFromLittleEndian<quint32>(tail.constData() + at + 12);
    directory.declaredEntries = qFromLittleEndian<quint16>(tail.constData() + at + 10);
    keepStated(qFromLittleEndian<quint32>(tail.constData() + at + 16));
    qint64 end = recordOffset;
    const QByteArray locator = readAt(file, recordOffset - zip64LocatorSize, zip64LocatorSize);
    if (locator.size() == zip64LocatorSize && locator.startsWith(zip64LocatorSignature)) {
        const qint64 zip64Offset = qint64(std::min<quint64>(qFromLittleEndian<quint64>(locator.constData() + 8),
                                                             quint64(size)));
        const QByteArray record = readAt(file, zip64Offset, zip64EndRecordSize);
        if (record.size() == zip64EndRecordSize && record.startsWith(zip64EndRecordSignature)) {
            directorySize = qFromLittleEndian<quint64>(record.constData() + 40);
            directory.declaredEntries = qFromLittleEndian<quint64>(record.constData() + 32);
            keepStated(qFromLittleEndian<quint64>(record.constData() + 48));
            end = zip64Offset;
        }
    }
    directory.start = end - qint64(std::min<quint64>(directorySize, quint64(end)));
    directory.end = end;
    return directory;
}

// The offset of the first central directory header at or after `from` and
// before `end`, searched a chunk at a time.
std::optional<qint64> firstCentralHeader(QFile &file, qint64 from, qint64 end)
{
    const qint64 overlap = qint64(sizeof centralHeaderSignature) - 2;
    for (qint64 chunkStart = from; chunkStart < end; chunkStart += searchChunk - overlap) {
        const QByteArray chunk = readAt(file, chunkStart, std::min(searchChunk, end - chunkStart));
        const qsizetype found = chunk.indexOf(centralHeaderSignature);
        if (found >= 0)
            return chunkStart + found;
        if (chunk.size() < searchChunk)
            break;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The central directory headers that follow one another from `at` on, counted
// up to `limit` + 1. Each header is read on its own and skipped by the lengths
// it states, so that the walk takes the same memory however long the
// directory is.
quint64 headersFrom(QFile &file, std::optional<qint64> at, quint64 limit)
{
    quint64 entries = 0;
    const qint64 size = file.size();
    while (at && *at >= 0 && *at < size && entries <= limit) {
        if (!file.seek(*at))
            break;
        const QByteArray header = file.read(centralHeaderSize);
        if (header.size() != centralHeaderSize || !header.startsWith(centralHeaderSignature))
            break;
        ++entries;
        const qint64 variable = qint64(qFromLittleEndian<quint16>(header.constData() + 28))
                                + qFromLittleEndian<quint16>(header.constData() + 30)
                                + qFromLittleEndian<quint16>(header.constData() + 32);
        *at += centralHeaderSize + variable;
    }
    return entries;
}

constexpr char localHeaderSignature[] = "PK\x03\x04";

// The local headers' signatures anywhere in `file`, counted up to `limit` + 1
// a chunk at a time. Without a central directory a reader finds the entries
// by walking their own headers, each of which begins with one.
quint64 localHeaders(QFile &file, quint64 limit)
{
    constexpr qint64 chunkSize = 1 << 20;
    // A signature that a chunk cuts is found whole in the next one.
    const qint64 overlap = qint64(sizeof localHeaderSignature) - 2;
    quint64 found = 0;
    for (qint64 chunkStart = 0; found <= limit; chunkStart += chunkSize - overlap) {
        const QByteArray chunk = readAt(file, chunkStart, chunkSize);
        for (qsizetype at = chunk.indexOf(localHeaderSignature); at >= 0 && found <= limit;
             at = chunk.indexOf(localHeaderSignature, at + 1))
            ++found;
        if (chunk.size() < chunkSize)
            break;
    }
    return found;
}

} // namespace

std::optional<quint64> zipEntries(const QString &archive, quint64 limit)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<CentralDirectory> directory = centralDirectory(file);
    if (!directory) {
        const quint64 local = localHeaders(file, limit);
        return local > 0 ? std::optional<quint64>(local) : std::nullopt;
    }
    // Readers differ in where they start: one where the directory ends less
    // its stated size, another at the offset a record states. The most any
    // of them would read counts, and so does the most declared.
    quint64 entries = std::max(directory->declaredEntries,
                               headersFrom(file, firstCentralHeader(file, directory->start, directory->end), limit));
    for (const qint64 stated : directory->statedStarts)
        entries = std::max(entries, headersFrom(file, stated, limit));
    return std::min(entries, limit + 1);
}

} // namespace ArchiveListing
