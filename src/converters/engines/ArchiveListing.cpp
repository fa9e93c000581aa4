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

} // namespace

std::optional<quint64> zipDeclaredEntries(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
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
    const quint64 entries = qFromLittleEndian<quint16>(tail.constData() + at + 10);
    // A zip64 archive keeps the count in its own end record, which a locator
    // just before the end record points to; the larger count is the one a
    // reader may meet.
    const qint64 recordOffset = tailStart + at;
    const QByteArray locator = readAt(file, recordOffset - zip64LocatorSize, zip64LocatorSize);
    if (locator.size() != zip64LocatorSize || !locator.startsWith(zip64LocatorSignature))
        return entries;
    const qint64 zip64Offset = qint64(std::min<quint64>(qFromLittleEndian<quint64>(locator.constData() + 8),
                                                         quint64(size)));
    const QByteArray record = readAt(file, zip64Offset, zip64EndRecordSize);
    if (record.size() != zip64EndRecordSize || !record.startsWith(zip64EndRecordSignature))
        return entries;
    return std::max(entries, qFromLittleEndian<quint64>(record.constData() + 32));
}

} // namespace ArchiveListing
