#pragma once

#include <QString>
#include <optional>

// Debian's pandoc 2.17 reads none of an RTF file's notes, and LibreOffice's
// text export keeps only their reference marks. An RTF that holds notes goes
// to such an engine as a private copy in a form that keeps every note's
// text: a Word document with real notes for pandoc, or an RTF whose notes
// stand as paragraphs after the body for LibreOffice's text export.
namespace RtfNotesCopy {

// The copy of the RTF at `input`, written into `folder` under the input's
// base name (shortened to fit) with `format`'s extension ("docx" or "rtf");
// nothing when the RTF holds no notes or cannot be read here, so that the
// engine reads the original and reports what it makes of it. With `oneParagraphNotes` a
// note's later paragraphs join its first as lines: pandoc's AsciiDoc writer
// leaves out a note of several paragraphs.
std::optional<QString> write(const QString &input, const QString &folder, const QString &format,
                             bool oneParagraphNotes = false);

} // namespace RtfNotesCopy
