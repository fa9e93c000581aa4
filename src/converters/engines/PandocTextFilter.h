#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// pandoc writes a document's attributes, raw passages and text into the text
// markups (reStructuredText, Org, AsciiDoc, roff, Texinfo, the Markdown and
// wiki dialects) as they stand, so that an identifier holding line breaks,
// an HTML comment holding Org keywords or a paragraph reading as a directive
// would include a file or run a command when the result is rendered. The
// pandoc Lua filter resources/pandoc/text-filter.lua, a Qt resource, makes
// them inert while the document is still a tree; see its opening comment.
namespace PandocTextFilter {

// The filter for pandoc's writer `writer`, or nothing when that writer
// writes no text markup.
std::optional<QByteArray> forWriter(const QString &writer);

} // namespace PandocTextFilter
