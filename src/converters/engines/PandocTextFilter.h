#pragma once

#include <QByteArray>

// pandoc copies a document's raw passages of the result's own format into
// it, and writes a document's attributes and text into the text markups
// (reStructuredText, Org, AsciiDoc, roff, Texinfo, the Markdown and wiki
// dialects) as they stand, so that a raw DocBook passage holding an
// XInclude, an identifier holding line breaks or a paragraph reading as a
// directive would include a file or run a command when the result is
// rendered. The pandoc Lua filter resources/pandoc/text-filter.lua, a Qt
// resource, makes them inert while the document is still a tree, for
// whichever writer pandoc runs it with; see its opening comment.
namespace PandocTextFilter {

// The filter's source.
QByteArray filter();

} // namespace PandocTextFilter
