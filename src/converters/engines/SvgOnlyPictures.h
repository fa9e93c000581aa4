#pragma once

#include <QString>

// Pictures of a Word document held only as SVG: a picture whose bitmap
// reference is empty and whose drawing is an SVG extension, as pandoc
// writes one. LibreOffice draws no such picture, so a result it makes
// from the document goes without it.
namespace SvgOnlyPictures {

// How many such pictures the document at `path` holds in its body, headers,
// footers and notes; 0 for a file that is no Word document or cannot be read.
qint64 count(const QString &path);

} // namespace SvgOnlyPictures
