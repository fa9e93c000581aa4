/*
 * Judges an archive or packed document before anything is unpacked. check() walks a listing once:
 * it refuses too many entries, any name or hard-link target that leaves the folder, and declared
 * sizes whose sum exceeds the least of the fixed maximum, the proportionate limit and the free
 * space less its margin. It returns the Budget that extraction then counts its writes against.
 * checkPackedDocument() weighs a zip-shaped document first by its declared sizes and then by its
 * parts as they inflate, both against documentLimit().
 */
#include "converters/engines/ArchiveSafety.h"

#include "core/ConversionFailure.h"
#include "core/Errors.h"
#include "platform/common/MappedFile.h"
#include "platform/documents/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <sys/statvfs.h>

namespace ArchiveSafety {

namespace {

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// formattedDataSize takes a qint64, so sizes above INT64_MAX are clamped rather than wrapping to a
// negative number.
QString sizeText(quint64 bytes)
{
    return QLocale::system().formattedDataSize(qint64(std::min<quint64>(bytes, quint64(INT64_MAX))), 1,
                                               QLocale::DataSizeTraditionalFormat);
}

// What a person can read of a stored name: invalid bytes become replacement
// characters and a long name is shortened.
QString shownName(const QByteArray &name)
{
    constexpr qsizetype limit = 200;
    const QString text = QString::fromUtf8(name);
    // The cut counts UTF-16 units, so 201 or more units become the first 200 followed by an
    // ellipsis.
    return text.size() > limit ? text.left(limit) + QChar(0x2026) : text;
}

} // namespace

bool leavesFolder(const QByteArray &name)
{
    // An empty name has no part that could climb out.
    if (name.isEmpty())
        return false;
    if (isSeparator(name.front()))
        return true;
    // Any name such as "C:x" is refused, even without a separator after the colon.
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':')
        return true;
    qsizetype start = 0;
    // The loop runs to i == size so the last part is judged too. For "a/../b", the part from 2 to
    // 4 is ".." and the name is refused. "a..b" is one four-byte part and passes.
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isSeparator(name[i]))
            continue;
        if (i - start == 2 && name[start] == '.' && name[start + 1] == '.')
            return true;
        start = i + 1;
    }
    return false;
}

std::optional<quint64> availableBytes(const QString &folder)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    // f_bavail counts only the blocks an unprivileged user may take, in units of f_frsize.
    return quint64(info.f_bavail) * quint64(info.f_frsize);
}

quint64 proportionateLimit(quint64 archiveBytes)
{
    // Capping the archive size at 16 GiB / 32 = 512 MiB keeps the multiplication from overflowing.
    // A 1 MiB archive gives 32 MiB, raised to the 64 MiB floor. A 100 MiB archive gives 3200 MiB,
    // and anything of 512 MiB or more gives 16 GiB.
    const quint64 most = maximumUnpackedBytes / maximumExpansion;
    return std::max(expansionFloor, std::min(archiveBytes, most) * maximumExpansion);
}

namespace {

QString beyondProportion(quint64 bytes)
{
    return QStringLiteral("its content would take more than %1, over %2 times the archive's own size")
        .arg(sizeText(bytes))
        .arg(maximumExpansion);
}

QString beyondMargin()
{
    return QStringLiteral("its content would leave less than %1 free in the temporary folder")
        .arg(sizeText(freeSpaceMargin));
}

} // namespace

ConversionFailure Budget::overLimit(const QString &archive) const
{
    // The tests follow which term set limit, since limit is their least. limit reaching the
    // proportionate value means proportion chose it.
    if (proportionate && limit >= *proportionate)
        return ConversionFailure::archiveTooLarge(archive, beyondProportion(*proportionate));
    // A limit below both the free space and the maximum can only come from the free space less the
    // margin.
    if (available && limit < *available && limit < maximumUnpackedBytes)
        return ConversionFailure::archiveTooLarge(archive, beyondMargin());
    if (available && *available < maximumUnpackedBytes)
        return ConversionFailure::archiveTooLarge(
            archive, QStringLiteral("its content takes more than the %1 free in the temporary folder")
                         .arg(sizeText(*available)));
    return ConversionFailure::archiveTooLarge(
        archive, QStringLiteral("its content would take more than %1").arg(sizeText(maximumUnpackedBytes)));
}

quint64 documentLimit(quint64 documentBytes)
{
    // Same shape as proportionateLimit() with a factor of 100. A 10 MiB document may unpack to
    // 1000 MiB, while a 100 KiB one gets the 64 MiB floor.
    return std::max(expansionFloor,
                    std::min(documentBytes, maximumUnpackedBytes / documentExpansion) * documentExpansion);
}

void checkDocumentContent(const QString &document, quint64 documentBytes, quint64 unpackedBytes,
                          const QString &engine)
{
    const quint64 limit = documentLimit(documentBytes);
    if (unpackedBytes > limit)
        throw ConversionFailure::documentTooLarge(
            document, QStringLiteral("its content would take more than %1 once unpacked, over %2 times the "
                                     "document's own size, which is more than %3 is given to read")
                          .arg(sizeText(limit))
                          .arg(documentExpansion)
                          .arg(engine));
}

void checkPackedDocument(const QString &document, const QString &engine)
{
    // A folder (an RTFD package) or a device is no zip; its reader judges
    // it. An empty file has nothing to unpack.
    const QFileInfo info(document);
    if (!info.isFile() || info.size() == 0)
        return;
    const MappedFile file(document);
    if (!file.isReadable())
        throw PlatformError(QStringLiteral("“%1” could not be read.").arg(info.fileName()));
    ZipArchive zip;
    if (!zip.open(file.bytes(), nullptr)) {
        // What an engine would take for a zip, and this check cannot read,
        // is refused: no reader gets what was not checked.
        if (ZipArchive::looksLikeZip(file.bytes()))
            throw ConversionFailure::damagedDocument(document, QStringLiteral("its zip package cannot be read"));
        return;
    }
    const quint64 documentBytes = quint64(file.bytes().size());
    // The declared sizes refuse a plain bomb without inflating anything;
    // the parts as they inflate refuse one whose headers lie.
    checkDocumentContent(document, documentBytes, zip.declaredSize(), engine);
    // The limit lets inflating stop once it is passed. No value means a part could not be inflated
    // to its end.
    const std::optional<quint64> inflated = zip.inflatedSize(documentLimit(documentBytes));
    if (!inflated)
        throw ConversionFailure::damagedDocument(document,
                                                 QStringLiteral("a part of its zip package cannot be unpacked"));
    checkDocumentContent(document, documentBytes, *inflated, engine);
}

ConversionFailure tooManyEntries(const QString &archive)
{
    return ConversionFailure::archiveTooLarge(
        archive, QStringLiteral("it holds more than %1 entries, the most Velmora takes from one archive")
                     .arg(QLocale::system().toString(qlonglong(maximumEntries))));
}

ConversionFailure listingTooLong(const QString &archive)
{
    return ConversionFailure::archiveTooLarge(
        archive, QStringLiteral("the list of its entries takes more than %1, the most Velmora reads of one archive")
                     .arg(sizeText(quint64(maximumListingBytes))));
}

ConversionFailure holdsMoreThanDeclared(const QString &archive, const QByteArray &entry, quint64 declared)
{
    const QString what = entry.isEmpty()
        ? QStringLiteral("its entries hold more than the %1 they declare").arg(sizeText(declared))
        : QStringLiteral("its entry “%1” holds more than the %2 it declares").arg(shownName(entry), sizeText(declared));
    return ConversionFailure::archiveTooLarge(archive, what + QStringLiteral(", so the archive is damaged"));
}

Budget check(const QString &archive, const QList<ArchiveMember> &members, std::optional<quint64> available,
             quint64 archiveBytes)
{
    // The count is checked before any per-entry work is spent on the list.
    if (members.size() > maximumEntries)
        throw tooManyEntries(archive);
    Budget budget;
    budget.available = available;
    budget.proportionate = proportionateLimit(archiveBytes);
    // With free space unknown, only the fixed maximum and the proportion bound the limit. Free
    // space under the margin leaves zero.
    const quint64 spare = available ? (*available > freeSpaceMargin ? *available - freeSpaceMargin : 0)
                                    : maximumUnpackedBytes;
    budget.limit = std::min({maximumUnpackedBytes, *budget.proportionate, spare});
    bool allDeclared = true;
    quint64 total = 0;
    // What each name unpacks to, for the hard links that repeat it.
    QHash<QByteArray, quint64> sizes;
    for (const ArchiveMember &member : members) {
        if (leavesFolder(member.name))
            throw ConversionFailure::unsafeArchive(archive, shownName(member.name));
        if (!member.hardLinkTarget.isEmpty() && leavesFolder(member.hardLinkTarget))
            throw ConversionFailure::unsafeArchive(archive, shownName(member.hardLinkTarget));
        std::optional<quint64> size = member.size;
        // A hard link counts its target's size as recorded by an earlier entry. A target not yet
        // seen, or one without a declared size, counts as 0 and does not clear allDeclared.
        if (!member.hardLinkTarget.isEmpty())
            size = sizes.value(member.hardLinkTarget, 0);
        if (size) {
            total = *size > maximumUnpackedBytes ? maximumUnpackedBytes + 1 : total + *size;
            budget.largest = std::max(budget.largest.value_or(0), *size);
            // A repeated name replaces the earlier size for the hard links that follow it.
            sizes.insert(member.name, *size);
        } else {
            allDeclared = false;
        }
        if (total > maximumUnpackedBytes)
            total = maximumUnpackedBytes + 1;
    }
    // The checks run from the fixed maximum through proportion and free space to the margin, so
    // the message names the first bound passed.
    if (total > maximumUnpackedBytes)
        throw ConversionFailure::archiveTooLarge(
            archive, QStringLiteral("its content would take more than %1").arg(sizeText(maximumUnpackedBytes)));
    if (total > *budget.proportionate)
        throw ConversionFailure::archiveTooLarge(archive, beyondProportion(*budget.proportionate));
    if (available && total > *available)
        throw ConversionFailure::archiveTooLarge(
            archive, QStringLiteral("its content takes %1 and only %2 is free in the temporary folder")
                         .arg(sizeText(total), sizeText(*available)));
    if (total > spare)
        throw ConversionFailure::archiveTooLarge(archive, beyondMargin());
    // Only the plain declared total is kept. The limit set above is what extraction enforces.
    budget.declared = total;
    // largest is kept only when every entry declared a size, since only then does it bound every
    // entry.
    if (!allDeclared)
        budget.largest.reset();
    return budget;
}

} // namespace ArchiveSafety
