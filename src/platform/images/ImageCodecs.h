#pragma once

#include <QImage>
#include <QList>
#include <QString>

// Reading and writing bitmap pictures in every format the image steps and the
// stand-in tools meet. Decoders check the declared size of a picture before
// they allocate anything for it; writers never leave a partial file behind
// (they write to a temporary name beside the destination and rename it).
namespace ImageCodecs {

// Pictures declaring more pixels than this are refused before decoding.
inline constexpr qint64 maxPixels = 200'000'000;

// Reads the first (or only) picture of an image file: png, jpeg, gif, bmp,
// tiff, webp, tga, ico, icns, psd, heic, avif, camera RAW, the first page of a
// PDF. EXIF orientation is applied. A null image and `error` on failure.
QImage readImage(const QString &path, QString *error = nullptr);

// The largest picture of a file of several (ico, icns, tiff pages), the
// first of equal ones, or the only picture of other files. The pictures'
// declared sizes are read first and only the chosen one is decoded; when it
// does not decode, the next in order. With `manyPictures` above zero, a file
// of more pictures than that (an animation, a run of pages) stands for its
// first picture that decodes instead. `note`, when given, gets a line about
// how the picture was read when it is not as the file has it (a PDF page
// drawn at a lower resolution to stay within the pixel budget).
QImage readLargestImage(const QString &path, QString *error = nullptr, int manyPictures = 0, QString *note = nullptr);

// Every picture of a multi-picture file (ico, icns, tiff pages), in file
// order; one element for other files. A picture that does not decode is a
// null image at its position; the list is empty (and `error` set) when the
// file cannot be read at all, or when its pictures together declare more
// pixels than one picture may have.
QList<QImage> readAllImages(const QString &path, QString *error = nullptr);

// True when writeImage knows the format (an extension without dot, lower case).
bool canWrite(const QString &format);

// Writes `image` to `path` as `format` (png, jpeg/jpg, tiff/tif, bmp, heic,
// avif, gif, ico, icns, tga, psd, pdf, webp). `quality` is the lossy
// compression quality from 0 to 1 (ignored by lossless formats).
bool writeImage(const QImage &image, const QString &path, const QString &format, double quality,
                QString *error = nullptr);

} // namespace ImageCodecs
