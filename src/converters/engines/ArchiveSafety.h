#pragma once

#include "converters/engines/ArchiveListing.h"
#include "core/ConversionFailure.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Decides from an archive's listing, before anything is unpacked, whether
// unpacking it stays inside its folder and within reasonable size. unar reads
// '\' as a folder separator in every format, bsdtar only '/': a name is judged
// read both ways, so that no extractor can be led outside.
namespace ArchiveSafety {

// The most one archive may unpack to: far beyond any comic book, well below
// what would fill a disk by surprise.
constexpr quint64 maximumUnpackedBytes = quint64(16) << 30;

// True when `name`, split at '/' and at '\', is absolute, starts with a drive
// letter or has a ".." part.
bool leavesFolder(const QByteArray &name);

// What unpacking an archive that check() accepted may write. Declared sizes
// are only claims: the extraction counts what it writes against them.
struct Budget {
    quint64 declared = 0;              // the declared sizes added up
    std::optional<quint64> largest;    // the largest declared size; none when an entry declares none
    quint64 limit = 0;                 // maximumUnpackedBytes, or the free space when that is less
    std::optional<quint64> available;  // the free space, when known

    // The failure of an extraction that would write more than `limit`.
    ConversionFailure overLimit(const QString &archive) const;
};

// Throws ConversionFailure::unsafeArchive naming the first entry (or hard-link
// target) that leaves the folder, else archiveTooLarge when the declared sizes
// add up to more than maximumUnpackedBytes or more than `availableBytes`.
Budget check(const QString &archive, const QList<ArchiveMember> &members, std::optional<quint64> availableBytes);

// The failure for content that holds more than it declares: the archive is
// damaged (or made to fill the disk). `entry` names the entry when known.
ConversionFailure holdsMoreThanDeclared(const QString &archive, const QByteArray &entry, quint64 declared);

// The free space for an unprivileged user on the file system of `folder`.
std::optional<quint64> availableBytes(const QString &folder);

} // namespace ArchiveSafety
