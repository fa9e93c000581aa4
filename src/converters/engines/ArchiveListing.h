#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class PlatformError;
struct archive;
struct archive_entry;

// One entry of an archive as its extractor will read it.
struct ArchiveMember {
    QByteArray name;                  // the stored path, as bytes
    std::optional<quint64> size;      // declared size of its content, when known
    QByteArray hardLinkTarget;        // for a hard link: the path it links to
};

// The entries of an archive, read before anything is unpacked, by the same
// reader as the extractor that will unpack it: libarchive for bsdtar, the
// JSON listing of lsar for unar.
namespace ArchiveListing {

using Reader = std::unique_ptr<struct archive, int (*)(struct archive *)>;

// A libarchive reader of `archive` with every format bsdtar reads and every
// filter libarchive decodes itself (none that it would hand to an outside
// program). Throws PlatformError with libarchive's message when it cannot be
// opened.
Reader openWithLibarchive(const QString &archive);
// libarchive's last error on `reader`, naming the archive.
PlatformError readFailure(const QString &archive, struct archive *reader);
// The stored path of an entry, in UTF-8. A name stored in an older encoding
// is decoded (a zip's as code page 437, any other as Latin-1), so that every
// entry keeps a name the pages can be found by.
QByteArray entryName(struct archive *reader, archive_entry *entry);
// The path a hard link names, decoded as entryName(); empty for other entries.
QByteArray hardLinkTarget(struct archive *reader, archive_entry *entry);

// The entries as libarchive reads them. Throws PlatformError with libarchive's
// message when the archive cannot be read to its end, and
// ArchiveSafety::tooManyEntries() as soon as more than
// ArchiveSafety::maximumEntries entries were read.
QList<ArchiveMember> withLibarchive(const QString &archive);

// The number of entries a zip archive holds, counted up to `limit` + 1 (the
// walk stops there) in constant memory, so that a listing never reads a
// million of them; none when `archive` is no zip archive.
//
// With a central directory, its headers count. The count and size stated in
// the end records are not trusted: a listing reads every header from where
// its reader starts into memory first, so the headers are counted from every
// start a reader may take, and the most found (or declared) counts. Without
// one (no end record), a reader walks the entries' local headers instead: the
// signatures of local headers in the whole file count.
std::optional<quint64> zipEntries(const QString &archive, quint64 limit);

} // namespace ArchiveListing
