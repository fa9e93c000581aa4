#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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

// The entries as libarchive reads them. Throws PlatformError with libarchive's
// message when the archive cannot be read to its end.
QList<ArchiveMember> withLibarchive(const QString &archive);

// The entries of `lsar -json` output; none when the text is not such a listing.
std::optional<QList<ArchiveMember>> fromLsarJson(const QByteArray &json);

} // namespace ArchiveListing
