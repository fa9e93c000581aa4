#include "platform/images/PngRowWriter.h"

#include <QIODevice>

#include <png.h>

#include <cstring>

namespace {

bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

PngRowWriter::~PngRowWriter()
{
    if (m_png)
        png_destroy_write_struct(&m_png, &m_info);
}

void PngRowWriter::writeData(png_structp png, png_bytep data, size_t length)
{
    auto *self = static_cast<PngRowWriter *>(png_get_io_ptr(png));
    if (self->m_device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length)) {
        self->m_deviceFailed = true;
        png_error(png, "write failed");
    }
}

void PngRowWriter::flushData(png_structp) {}

void PngRowWriter::errorExit(png_structp png, const char *message)
{
    auto *self = static_cast<PngRowWriter *>(png_get_error_ptr(png));
    std::strncpy(self->m_message, message ? message : "unknown error", sizeof self->m_message - 1);
    std::longjmp(self->m_jump, 1);
}

void PngRowWriter::warning(png_structp, const char *) {}

bool PngRowWriter::begin(QIODevice *device, int width, int height, const QByteArray &iccProfile, int dotsPerMeterX,
                         int dotsPerMeterY, QString *error)
{
    m_device = device;
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngRowWriter::errorExit, &PngRowWriter::warning);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_png || !m_info)
        return failWith(error, QStringLiteral("The PNG writer could not be set up."));
    if (setjmp(m_jump))
        return failWith(error, m_deviceFailed ? device->errorString() : QString::fromUtf8(m_message));
    png_set_write_fn(m_png, this, &PngRowWriter::writeData, &PngRowWriter::flushData);
    png_set_compression_level(m_png, 2);
    png_set_IHDR(m_png, m_info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!iccProfile.isEmpty())
        png_set_iCCP(m_png, m_info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(iccProfile.constData()), png_uint_32(iccProfile.size()));
    else
        png_set_sRGB(m_png, m_info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (dotsPerMeterX > 0 && dotsPerMeterY > 0)
        png_set_pHYs(m_png, m_info, png_uint_32(dotsPerMeterX), png_uint_32(dotsPerMeterY), PNG_RESOLUTION_METER);
    png_write_info(m_png, m_info);
    return true;
}

bool PngRowWriter::writeRows(uint8_t *const *rows, int count, QString *error)
{
    if (setjmp(m_jump))
        return failWith(error, m_deviceFailed ? m_device->errorString() : QString::fromUtf8(m_message));
    png_write_rows(m_png, const_cast<png_bytepp>(rows), png_uint_32(count));
    return true;
}

bool PngRowWriter::finish(QString *error)
{
    if (setjmp(m_jump))
        return failWith(error, m_deviceFailed ? m_device->errorString() : QString::fromUtf8(m_message));
    png_write_end(m_png, m_info);
    return true;
}
