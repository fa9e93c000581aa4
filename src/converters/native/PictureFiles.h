#pragma once

#include <QImage>
#include <QString>
#include <optional>

// Reading picture files for the page converters.
namespace PictureFiles {

// The file's picture (the first one of a multi-picture file), upright.
std::optional<QImage> readFirst(const QString &path);

// True for a JPEG file whose compressed data can go into a PDF unchanged: it
// decodes, and it carries no orientation that would have to be applied.
bool isPlainJpeg(const QString &path);

} // namespace PictureFiles
