/*
 * Reads and writes HEIC and AVIF through libheif functions reached via HeifLibrary, which is
 * loaded on first use. Every libheif object is held by a unique_ptr whose deleter calls back into
 * the loaded library. read decodes the primary picture into an interleaved RGB or RGBA QImage
 * after a pixel-limit check. write converts a QImage band by band into the encoder's plane through
 * writePlanes. writePlanes creates the encoder and the input image, lets a caller-supplied filler
 * write the pixels in place, then encodes and streams the result to a QIODevice through a writer
 * callback.
 */
#include "platform/images/HeifCodec.h"

#include "platform/images/HeifLibrary.h"
#include "platform/images/PictureChecks.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The library is loaded by the time anything is released.
const HeifLibrary &heif()
{
    // Passing nullptr is fine here: a deleter only runs on an object that the loaded library
    // created.
    return *HeifLibrary::get(nullptr);
}

QString describe(const heif_error &error)
{
    // libheif may leave the message null.
    return QString::fromUtf8(error.message ? error.message : "unknown error");
}

struct ContextDeleter {
    void operator()(heif_context *c) const { heif().heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *h) const { heif().heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image *i) const { heif().heif_image_release(i); }
};
struct EncoderDeleter {
    void operator()(heif_encoder *e) const { heif().heif_encoder_release(e); }
};

// heif_writer callback: a short write becomes an encoding error, so heif_context_write fails.
heif_error writeToDevice(heif_context *, const void *data, size_t size, void *userdata)
{
    auto *device = static_cast<QIODevice *>(userdata);
    if (device->write(static_cast<const char *>(data), qint64(size)) != qint64(size))
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

// Bytes 4..7 of an ISO media file name its first box. Anything else is rejected without loading
// libheif.
bool HeifCodec::looksLikeHeif(const QByteArray &head)
{
    // Only an ISO media file (an "ftyp" box first) loads the library to ask.
    if (head.size() < 12 || head.mid(4, 4) != "ftyp")
        return false;
    const HeifLibrary *lib = HeifLibrary::get(nullptr);
    if (!lib)
        return true; // reading it reports the missing library
    const heif_filetype_result result =
        lib->heif_check_filetype(reinterpret_cast<const uint8_t *>(head.constData()), int(head.size()));
    // Any answer other than a clear no counts, including a HEIF whose codec may be missing;
    // reading reports that case.
    return result == heif_filetype_yes_supported || result == heif_filetype_yes_unsupported
           || result == heif_filetype_maybe;
}

QImage HeifCodec::read(const QString &path, qint64 maxPixels, QString *error)
{
    const HeifLibrary *lib = HeifLibrary::get(error);
    if (!lib)
        return {};
    std::unique_ptr<heif_context, ContextDeleter> context(lib->heif_context_alloc());
    // QFile::encodeName turns the path into the file-system encoding that libheif's C API expects.
    heif_error result = lib->heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr);
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The HEIF picture could not be read: %1").arg(describe(result));
        return {};
    }
    heif_image_handle *rawHandle = nullptr;
    result = lib->heif_context_get_primary_image_handle(context.get(), &rawHandle);
    // The handle is owned before the status is tested, so it is released on every return path.
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(rawHandle);
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The HEIF file holds no picture: %1").arg(describe(result));
        return {};
    }
    const qint64 width = lib->heif_image_handle_get_width(handle.get());
    const qint64 height = lib->heif_image_handle_get_height(handle.get());
    // The declared size is checked before decoding allocates the decoded image.
    if (!PictureChecks::withinLimit(width, height, maxPixels, error))
        return {};
    // Alpha decides both the chroma requested from libheif and the QImage format, so the two
    // always match.
    const bool alpha = lib->heif_image_handle_has_alpha_channel(handle.get());
    heif_image *rawImage = nullptr;
    result = lib->heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    std::unique_ptr<heif_image, ImageDeleter> decoded(rawImage);
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The HEIF picture could not be decoded: %1").arg(describe(result));
        return {};
    }
    int stride = 0;
    const uint8_t *plane = lib->heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    const int w = lib->heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int h = lib->heif_image_get_height(decoded.get(), heif_channel_interleaved);
    if (!plane || w <= 0 || h <= 0) {
        if (error)
            *error = QStringLiteral("The HEIF picture could not be decoded.");
        return {};
    }
    QImage image = PictureChecks::allocate(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, error);
    if (image.isNull())
        return {};
    const int rowBytes = w * (alpha ? 4 : 3);
    // Copied row by row because the library's stride can exceed the row width. Only w*3 or w*4
    // bytes of each row are pixels.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), plane + qsizetype(y) * stride, size_t(rowBytes));
    return image;
}

bool HeifCodec::write(const QImage &source, QIODevice *device, Compression compression, double quality,
                      QString *error)
{
    const bool alpha = source.hasAlphaChannel();
    const QImage::Format target = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    const int width = source.width(), height = source.height();
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    // Converted a band of rows at a time, straight into the encoder's plane.
    const PlaneFiller fill = [&](uint8_t *const planes[3], const int strides[3], QString *) {
        constexpr int band = 64;
        for (int top = 0; top < height; top += band) {
            const int rows = std::min(band, height - top);
            const QImage part = source.format() == target ? source : source.copy(0, top, width, rows).convertToFormat(target);
            const int first = source.format() == target ? top : 0;
            for (int y = 0; y < rows; ++y)
                std::memcpy(planes[0] + qsizetype(top + y) * strides[0], part.constScanLine(first + y), rowBytes);
        }
        return true;
    };
    return writePlanes(width, height, alpha ? Layout::RGBA : Layout::RGB, fill, device, compression, quality, error);
}

bool HeifCodec::writePlanes(int width, int height, Layout layout, const PlaneFiller &fill, QIODevice *device,
                            Compression compression, double quality, QString *error)
{
    const HeifLibrary *lib = HeifLibrary::get(error);
    if (!lib)
        return false;
    const heif_compression_format format =
        compression == Compression::HEVC ? heif_compression_HEVC : heif_compression_AV1;
    std::unique_ptr<heif_context, ContextDeleter> context(lib->heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    heif_error result = lib->heif_context_get_encoder_for_format(context.get(), format, &rawEncoder);
    std::unique_ptr<heif_encoder, EncoderDeleter> encoder(rawEncoder);
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("No %1 encoder is available: %2")
                         .arg(compression == Compression::HEVC ? "HEIC" : "AVIF", describe(result));
        return false;
    }
    // Maps 0..1 onto 0..100 with rounding: 0.755 gives int(76.0) = 76. Values outside the range
    // are clamped.
    lib->heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(quality * 100.0 + 0.5), 0, 100));
    lib->heif_encoder_set_parameter_string(encoder.get(), "chroma", "420");
    if (compression == Compression::HEVC)
        // Same quality (PSNR) as the slower presets for about 5 % more bytes, in two thirds of the time.
        lib->heif_encoder_set_parameter_string(encoder.get(), "preset", "ultrafast");
    else
        lib->heif_encoder_set_parameter_integer(encoder.get(), "speed", 8);

    // YCbCr420 gets three planes, Y at full size and Cb and Cr halved. The other layouts get one
    // interleaved plane.
    const bool planar = layout == Layout::YCbCr420;
    heif_image *rawImage = nullptr;
    if (planar)
        result = lib->heif_image_create(width, height, heif_colorspace_YCbCr, heif_chroma_420, &rawImage);
    else
        result = lib->heif_image_create(width, height, heif_colorspace_RGB,
                                   layout == Layout::RGBA ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                   &rawImage);
    // Owned before any status is tested. If creation failed, the plane loop below does not run and
    // the error is reported.
    std::unique_ptr<heif_image, ImageDeleter> image(rawImage);
    const heif_channel channels[3] = {planar ? heif_channel_Y : heif_channel_interleaved, heif_channel_Cb,
                                      heif_channel_Cr};
    const int planes = planar ? 3 : 1;
    for (int i = 0; i < planes && result.code == heif_error_Ok; ++i) {
        // Chroma sizes round up: a picture 5 pixels wide gets chroma planes 3 wide.
        const int w = i == 0 ? width : (width + 1) / 2;
        const int h = i == 0 ? height : (height + 1) / 2;
        result = lib->heif_image_add_plane(image.get(), channels[i], w, h, 8);
    }
    if (result.code == heif_error_Ok && planar) {
        // The planes are JPEG's own YCbCr: say so, so that no decoder guesses another matrix.
        heif_color_profile_nclx *nclx = lib->heif_nclx_color_profile_alloc();
        // BT.709 primaries, the sRGB transfer curve, the BT.601 matrix and full range.
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        result = lib->heif_image_set_nclx_color_profile(image.get(), nclx);
        lib->heif_nclx_color_profile_free(nclx);
    }
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The picture could not be prepared for encoding: %1").arg(describe(result));
        return false;
    }
    uint8_t *data[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    // Plane pointers are taken only after every plane has been added.
    for (int i = 0; i < planes; ++i)
        data[i] = lib->heif_image_get_plane(image.get(), channels[i], &strides[i]);
    // The filler's own error text is kept and returned as it is.
    if (!fill(data, strides, error))
        return false;

    result = lib->heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, nullptr);
    // The encoded picture is all that is needed from here on.
    image.reset();
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The picture could not be encoded: %1").arg(describe(result));
        return false;
    }
    // Writer API version 1 with the callback that writes to the QIODevice, which is passed as the
    // user data.
    heif_writer writer{1, &writeToDevice};
    result = lib->heif_context_write(context.get(), &writer, device);
    if (result.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The encoded picture could not be written: %1").arg(describe(result));
        return false;
    }
    return true;
}
