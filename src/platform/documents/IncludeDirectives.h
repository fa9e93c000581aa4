#pragma once

#include <QByteArray>

// Text of a document that reads as a file-include directive in the markup
// a result is written in: a paragraph ".. include:: /path" in
// reStructuredText, a line "include::/path[]" or a conditional
// ("ifdef::name[…]", which may hold an include) in AsciiDoc, "#+INCLUDE:"
// in Org. pandoc writes such text as it stands, so the result would read
// that file when the user renders it. escaped() makes every such line plain
// text in that markup, leaving code and literal blocks, where it is text
// already, as they are (AsciiDoc reads its directives in every block).
namespace IncludeDirectives {

enum class Markup { rst, asciidoc, org };

QByteArray escaped(const QByteArray &text, Markup markup);

} // namespace IncludeDirectives
