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

// Comic pages are pictures compressed already, so a comic unpacks to about
// its own size; a few uncompressed pages (BMP, TIFF) in a compressed archive
// take it to several times that. More than this many times its own size is
// a bomb, not a comic.
constexpr quint64 maximumExpansion = 32;
// An office document or e-book packed as a zip is mostly generated XML,
// which compresses far better than pictures: a mail merge or an exported
// report unpacks to 50 times its size. More than this many times is a bomb,
// not a document.
constexpr quint64 documentExpansion = 100;
// What any archive may unpack to, however small it is.
constexpr quint64 expansionFloor = quint64(64) << 20;
// The most entries one archive may hold: a comic has hundreds of pages,
// and every entry costs memory and time before anything is unpacked.
constexpr qsizetype maximumEntries = 100'000;
// The most of lsar's listing read, in bytes. It lists an entry in 400 to
// 900 bytes of JSON, a comic of thousands of pages in a few megabytes; read
// as a JSON document, a listing takes about four times its own size.
constexpr qsizetype maximumListingBytes = qsizetype(16) << 20;
// What unpacking must leave free in the temporary folder.
constexpr quint64 freeSpaceMargin = quint64(256) << 20;

// The most an archive of `archiveBytes` may unpack to by its own size.
quint64 proportionateLimit(quint64 archiveBytes);

// True when `name`, split at '/' and at '\', is absolute, starts with a drive
// letter or has a ".." part.
bool leavesFolder(const QByteArray &name);

// What unpacking an archive that check() accepted may write. Declared sizes
// are only claims: the extraction counts what it writes against them.
struct Budget {
    quint64 declared = 0;              // the declared sizes added up, a hard link as its target's size
    std::optional<quint64> largest;    // the largest declared size; none when an entry declares none
    // The least of maximumUnpackedBytes, the archive's proportionate limit
    // and the free space less freeSpaceMargin.
    quint64 limit = 0;
    std::optional<quint64> available;  // the free space, when known
    std::optional<quint64> proportionate; // proportionateLimit() of the archive, when taken into account

    // The failure of an extraction that would write more than `limit`.
    ConversionFailure overLimit(const QString &archive) const;
};

// Throws tooManyEntries() for more than maximumEntries members, else
// ConversionFailure::unsafeArchive naming the first entry (or hard-link
// target) that leaves the folder, else archiveTooLarge when the declared sizes
// (a hard link counting as its target) add up to more than the budget's
// limit for an archive of `archiveBytes` with `availableBytes` free.
Budget check(const QString &archive, const QList<ArchiveMember> &members, std::optional<quint64> availableBytes,
             quint64 archiveBytes);

// Throws when a document of `documentBytes` whose parts add up to
// `unpackedBytes` would take more than `engine` (its name as shown) is
// given to read.
void checkDocumentContent(const QString &document, quint64 documentBytes, quint64 unpackedBytes,
                          const QString &engine);
// The most a document of `documentBytes` may unpack to: documentExpansion
// times its size, and never less than expansionFloor.
quint64 documentLimit(quint64 documentBytes);
// Throws as checkDocumentContent() when the file `document` is a zip,
// whatever its name says (engines read a document by what its bytes are),
// whose parts take more than documentLimit() as they inflate, whatever their
// headers declare; every part is inflated once through a small buffer,
// stopping past the limit. Throws ConversionFailure::damagedDocument when the
// file looks like a zip (ZipArchive::looksLikeZip) but cannot be opened as
// one, or a part cannot be inflated to its end. A file that is no zip
// passes, left for its engine to judge.
void checkPackedDocument(const QString &document, const QString &engine);

// The failure of an archive with more than maximumEntries entries.
ConversionFailure tooManyEntries(const QString &archive);
// The failure of an archive whose listing is longer than maximumListingBytes.
ConversionFailure listingTooLong(const QString &archive);

// The failure for content that holds more than it declares: the archive is
// damaged (or made to fill the disk). `entry` names the entry when known.
ConversionFailure holdsMoreThanDeclared(const QString &archive, const QByteArray &entry, quint64 declared);

// The free space for an unprivileged user on the file system of `folder`.
std::optional<quint64> availableBytes(const QString &folder);

} // namespace ArchiveSafety
