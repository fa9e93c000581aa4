#pragma once

#include "converters/engines/ArchiveListing.h"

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

// Throws ConversionFailure::unsafeArchive naming the first entry (or hard-link
// target) that leaves the folder, else archiveTooLarge when the declared sizes
// add up to more than maximumUnpackedBytes or more than `availableBytes`.
void check(const QString &archive, const QList<ArchiveMember> &members, std::optional<quint64> availableBytes);

// The free space for an unprivileged user on the file system of `folder`.
std::optional<quint64> availableBytes(const QString &folder);

} // namespace ArchiveSafety
