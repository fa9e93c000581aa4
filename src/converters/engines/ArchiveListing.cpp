#include "converters/engines/ArchiveListing.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <archive.h>
#include <archive_entry.h>

namespace ArchiveListing {

Reader openWithLibarchive(const QString &archive)
{
    // The same readers as bsdtar's extraction: every format and filter.
    Reader reader(archive_read_new(), archive_read_free);
    archive_read_support_filter_all(reader.get());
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

QByteArray entryName(archive_entry *entry)
{
    const char *name = archive_entry_pathname(entry);
    if (name == nullptr)
        name = archive_entry_pathname_utf8(entry);
    return name ? QByteArray(name) : QByteArray();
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
        ArchiveMember member;
        member.name = entryName(entry);
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0)
            member.size = quint64(archive_entry_size(entry));
        if (const char *link = archive_entry_hardlink(entry))
            member.hardLinkTarget = link;
        members.append(std::move(member));
    }
    return members;
}

std::optional<QList<ArchiveMember>> fromLsarJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue contents = document.object().value(QStringLiteral("lsarContents"));
    if (!contents.isArray())
        return std::nullopt;
    QList<ArchiveMember> members;
    for (const QJsonValue &value : contents.toArray()) {
        const QJsonObject object = value.toObject();
        ArchiveMember member;
        member.name = object.value(QStringLiteral("XADFileName")).toString().toUtf8();
        const QJsonValue size = object.value(QStringLiteral("XADFileSize"));
        if (size.isDouble() && size.toDouble() >= 0)
            member.size = quint64(size.toDouble());
        if (object.value(QStringLiteral("XADIsHardLink")).toInt() != 0)
            member.hardLinkTarget = object.value(QStringLiteral("XADLinkDestination")).toString().toUtf8();
        members.append(std::move(member));
    }
    return members;
}

} // namespace ArchiveListing
