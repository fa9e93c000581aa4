#pragma once

#include <QByteArray>

// Readers of text drop or act on control characters as they see fit: groff
// drops one it finds invalid and then reads the rest of the line, so that a
// code line "<ESC>.so file" includes the file; Ruby strips a trailing NUL
// from a line before Asciidoctor compares it with a block's delimiter. No
// writer of text emits them for markup of its own, so in a written text
// result every C0 control other than tab and line feed, DEL and every C1
// control becomes U+FFFD, which starts no markup in any reader.
namespace ResultControls {

// `text`, UTF-8, with its controls replaced.
QByteArray replaced(const QByteArray &text);

} // namespace ResultControls
