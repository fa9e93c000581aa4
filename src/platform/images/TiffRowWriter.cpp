/*
 * Streams an RGB TIFF through libtiff onto a QIODevice, with libtiff's I/O callbacks routed to the
 * device. begin sets the tags, writeRows appends scan lines, and finish writes the directory;
 * calls must come in that order. The row counter is kept between calls, so rows are given top to
 * bottom, each once. The first libtiff error is captured and reported in place of the device's
 * message.
 */
#include "platform/images/TiffRowWriter.h"

#include <QIODevice>

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Strips of about this many bytes: few enough for a small strip table,
// small enough that libtiff's strip buffer stays small.
constexpr int stripBytes = 256 * 1024;

tmsize_t readProc(thandle_t handle, void *data, tmsize_t size)
{
    return static_cast<QIODevice *>(handle)->read(static_cast<char *>(data), size);
}

tmsize_t writeProc(thandle_t handle, void *data, tmsize_t size)
{
    return static_cast<QIODevice *>(handle)->write(static_cast<const char *>(data), size);
}

// Translates libtiff seeks into absolute device positions, with SEEK_SET passing the offset
// through. It returns -1 when the device refuses the seek.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto *device = static_cast<QIODevice *>(handle);
    qint64 target = qint64(offset);
    if (whence == SEEK_CUR)
        target += device->pos();
    else if (whence == SEEK_END)
        target += device->size();
    if (!device->seek(target))
        return toff_t(-1);
    return toff_t(device->pos());
}

// The device belongs to the caller, so closing does nothing.
int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<QIODevice *>(handle)->size()); }

// Returning 0 tells libtiff the file cannot be mapped, so it reads through readProc instead.
int mapProc(thandle_t, void **, toff_t *) { return 0; }

void unmapProc(thandle_t, void *, toff_t) {}

} // namespace

TiffRowWriter::~TiffRowWriter()
{
    // m_tiff stays null when begin failed or was never called.
    if (m_tiff)
        TIFFCleanup(m_tiff);
}

int TiffRowWriter::report(tiff *, void *self, const char *, const char *format, va_list args)
{
    char text[512];
    // Messages longer than 511 characters are cut. Only the first error of the writer's life is
    // kept.
    std::vsnprintf(text, sizeof text, format, args);
    auto *writer = static_cast<TiffRowWriter *>(self);
    if (writer->m_message.isEmpty())
        writer->m_message = QString::fromUtf8(text);
    return 1;
}

bool TiffRowWriter::failed(QString *error)
{
    if (error)
        *error = m_message.isEmpty() ? m_device->errorString() : m_message;
    return false;
}

bool TiffRowWriter::begin(QIODevice *device, int width, int height, const QByteArray &iccProfile, int dotsPerMeterX,
                          int dotsPerMeterY, QString *error)
{
    m_device = device;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffRowWriter::report, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, [](tiff *, void *, const char *, const char *, va_list) { return 1; },
                                         nullptr);
    m_tiff = TIFFClientOpenExt("output", "w", device, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                               unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff)
        return failed(error);
    // Rows per strip are worked out at 3 bytes per pixel: a width of 1000 gives 262144 / 3000 = 87
    // rows, kept between 1 and the height.
    const int rowsPerStrip = std::clamp(stripBytes / std::max(1, width * 3), 1, std::max(1, height));
    bool ok = TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width))
              && TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, uint32_t(height))
              && TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8))
              && TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3))
              && TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB))
              && TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG))
              && TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE))
              && TIFFSetField(m_tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT))
              && TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
    if (ok && !iccProfile.isEmpty())
        ok = TIFFSetField(m_tiff, TIFFTAG_ICCPROFILE, uint32_t(iccProfile.size()), iccProfile.constData());
    // Dots per metre become dots per centimetre: 3780 gives 37.8.
    if (ok && dotsPerMeterX > 0 && dotsPerMeterY > 0)
        ok = TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_CENTIMETER))
             && TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, float(dotsPerMeterX / 100.0))
             && TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, float(dotsPerMeterY / 100.0));
    return ok || failed(error);
}

bool TiffRowWriter::writeRows(uint8_t *const *rows, int count, QString *error)
{
    // m_row carries over between calls, so each batch continues below the last one.
    for (int i = 0; i < count; ++i, ++m_row)
        if (TIFFWriteScanline(m_tiff, rows[i], uint32_t(m_row), 0) < 0)
            return failed(error);
    return true;
}

bool TiffRowWriter::finish(QString *error)
{
    if (!TIFFWriteDirectory(m_tiff))
        return failed(error);
    TIFFFlush(m_tiff);
    return true;
}
