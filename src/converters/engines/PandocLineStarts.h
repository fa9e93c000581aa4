#pragma once

#include <QByteArray>
#include <QString>

// Some text reads as markup only at the start of a line: an Org keyword
// ("#+SETUPFILE:"), headline, comment or drawer, an AsciiDoc attribute entry
// (":name:") or comment ("//"). Where pandoc's lines start is known only once it has written
// them, so its text filter (PandocTextFilter) puts the mark U+FDD0 in front
// of each word that would read so, and this pass settles the marks in the
// written text: a mark that starts a line, after its indent, becomes the
// markup's escape (a zero-width space in Org, "{empty}" in AsciiDoc) where
// the word would read as markup, and goes elsewhere. A mark that came with
// the document, before any other character, stays. Lines of Org's source,
// example and export blocks are left as they are.
//
// docutils reads its input's lines as Python splits them, also at
// characters pandoc writes inside a line (form feeds, the file, group and
// record separators, NEL, the line and paragraph separators, carriage
// returns); in reStructuredText each becomes a space, so that the lines
// docutils reads are the lines pandoc wrote.
namespace PandocLineStarts {

// Whether pandoc's writer `writer` writes markup whose reader acts on what
// starts a line. pandoc writes such markup without wrapping paragraphs, so
// that its lines start only where the document's structure starts them, not
// at whichever word a wrapped line happens to begin with.
bool lineOriented(const QString &writer);

// The written result `text` of pandoc's writer `writer`, settled.
QByteArray settled(const QByteArray &text, const QString &writer);

} // namespace PandocLineStarts
