/*
 * Writes one GIF frame with giflib. The image is first quantized with dithering to at most 256
 * indexes. The palette is padded to a power-of-two colour map, the transparent index (if any) goes
 * into a graphics control extension, and the index rows are then written one per line through a
 * callback into the QIODevice.
 */
#include "platform/images/GifWriter.h"

#include "platform/images/ColorQuantizer.h"

#include <QIODevice>
#include <gif_lib.h>

namespace {

// giflib output callback: returns the number of bytes the device accepted.
int writeToDevice(GifFileType *gif, const GifByteType *data, int size)
{
    auto *device = static_cast<QIODevice *>(gif->UserData);
    return int(device->write(reinterpret_cast<const char *>(data), size));
}

} // namespace

bool GifWriter::write(const QImage &image, QIODevice *device, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // GIF stores width and height as 16-bit fields.
    if (image.width() > 0xFFFF || image.height() > 0xFFFF)
        return fail(QStringLiteral("A GIF file holds at most 65535 pixels per side."));
    const ColorQuantizer::Result reduced = ColorQuantizer::quantize(image, true);

    // GIF colour maps hold a power of two entries, at least 2. For example, 3 colours give 4 and
    // 256 give 256; the extra entries are black.
    int mapSize = 2;
    while (mapSize < reduced.palette.size())
        mapSize *= 2;
    std::vector<GifColorType> colours(size_t(mapSize), GifColorType{0, 0, 0});
    for (qsizetype i = 0; i < reduced.palette.size(); ++i)
        colours[size_t(i)] = GifColorType{GifByteType(qRed(reduced.palette[i])),
                                          GifByteType(qGreen(reduced.palette[i])),
                                          GifByteType(qBlue(reduced.palette[i]))};

    int status = 0;
    GifFileType *gif = EGifOpen(device, &writeToDevice, &status);
    if (!gif)
        return fail(QStringLiteral("The GIF encoder could not start: %1").arg(GifErrorString(status)));
    ColorMapObject *map = GifMakeMapObject(mapSize, colours.data());
    bool ok = map != nullptr;
    if (ok) {
        // Transparency needs a graphics control extension, so the version is set only when a
        // transparent index exists.
        EGifSetGifVersion(gif, reduced.transparentIndex >= 0);
        ok = EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK;
    }
    if (ok && reduced.transparentIndex >= 0) {
        // The first byte 0x01 sets the transparent-colour flag; the delay is 0 and the last byte
        // is the transparent index.
        const GifByteType control[4] = {0x01, 0, 0, GifByteType(reduced.transparentIndex)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    if (ok)
        ok = EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(reduced.indexes.data() + size_t(y) * size_t(image.width())),
                         image.width())
             == GIF_OK;
    // Read before EGifCloseFile, which releases gif. The error reported is the write's own when
    // the writes failed, and the close status otherwise.
    const int lastError = gif->Error;
    GifFreeMapObject(map);
    int closeStatus = 0;
    const bool closed = EGifCloseFile(gif, &closeStatus) == GIF_OK;
    if (!ok || !closed)
        return fail(QStringLiteral("The GIF file could not be written: %1")
                        .arg(GifErrorString(ok ? closeStatus : lastError)));
    return true;
}
