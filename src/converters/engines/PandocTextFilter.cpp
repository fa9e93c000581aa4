#include "converters/engines/PandocTextFilter.h"

#include "core/Errors.h"

#include <QFile>
#include <QSet>

namespace PandocTextFilter {

namespace {

// pandoc's writers of markup that is text read by a program of its own.
const QSet<QString> &textWriters()
{
    static const QSet<QString> writers{
        "asciidoc", "asciidoctor", "commonmark", "commonmark_x", "dokuwiki", "gfm", "haddock",
        "jira", "man", "markdown", "markdown_mmd", "markdown_phpextra", "markdown_strict",
        "markua", "mediawiki", "ms", "muse", "org", "rst", "texinfo", "textile", "xwiki", "zimwiki"};
    return writers;
}

} // namespace

std::optional<QByteArray> forWriter(const QString &writer)
{
    if (!textWriters().contains(writer))
        return std::nullopt;
    QFile filter(QStringLiteral(":/pandoc/text-filter.lua"));
    if (!filter.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Velmora’s pandoc filter could not be read: %1").arg(filter.errorString()));
    return filter.readAll();
}

} // namespace PandocTextFilter
