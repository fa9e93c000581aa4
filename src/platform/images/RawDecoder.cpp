#include "platform/images/RawDecoder.h"

#include "platform/images/PictureChecks.h"

#include <QFile>
#include <libraw/libraw.h>

#include <cstring>
#include <memory>

// Develops a camera RAW file into an 8-bit RGB or greyscale QImage through LibRaw. The steps are:
// open the file, check the sensor size against the pixel limit, set the output parameters, unpack
// and process, then copy the in-memory bitmap that LibRaw returns.
QImage RawDecoder::read(const QString &path, qint64 maxPixels, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };
    auto processor = std::make_unique<LibRaw>();
    int status = processor->open_file(QFile::encodeName(path).constData());
    if (status != LIBRAW_SUCCESS)
        return fail(QStringLiteral("The camera RAW file could not be read: %1").arg(libraw_strerror(status)));

    const qint64 width = processor->imgdata.sizes.raw_width;
    const qint64 height = processor->imgdata.sizes.raw_height;
    // The raw sensor size is checked before unpack and processing, which do the heavy decoding
    // work.
    if (!PictureChecks::withinLimit(width, height, maxPixels, error))
        return {};

    libraw_output_params_t &params = processor->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    params.output_bps = 8;
    // 0 leaves LibRaw's automatic brightening on.
    params.no_auto_bright = 0;

    status = processor->unpack();
    if (status == LIBRAW_SUCCESS)
        status = processor->dcraw_process();
    if (status != LIBRAW_SUCCESS)
        return fail(QStringLiteral("The camera RAW picture could not be developed: %1").arg(libraw_strerror(status)));

    int memStatus = LIBRAW_SUCCESS;
    libraw_processed_image_t *processed = processor->dcraw_make_mem_image(&memStatus);
    if (!processed || memStatus != LIBRAW_SUCCESS)
        return fail(QStringLiteral("The camera RAW picture could not be developed: %1").arg(libraw_strerror(memStatus)));
    // The guard frees the bitmap through LibRaw on every return below.
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t *)> guard(
        processed, [](libraw_processed_image_t *p) { LibRaw::dcraw_clear_mem(p); });

    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8
        || (processed->colors != 3 && processed->colors != 1))
        return fail(QStringLiteral("The camera RAW picture has an unsupported layout."));

    QImage image = PictureChecks::allocate(processed->width, processed->height,
                                           processed->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8,
                                           error);
    if (image.isNull())
        return {};
    // LibRaw's bitmap rows lie back to back at width * colors bytes, while QImage scanlines may be
    // padded, so rows are copied one at a time. A width of 6000 in RGB gives 18000 bytes a row.
    const size_t rowBytes = size_t(processed->width) * processed->colors;
    for (int y = 0; y < processed->height; ++y)
        std::memcpy(image.scanLine(y), processed->data + rowBytes * size_t(y), rowBytes);
    return image;
}
