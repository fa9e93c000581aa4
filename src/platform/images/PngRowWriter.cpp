#include "platform/images/PngRowWriter.h"

#include <QIODevice>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

void PngRowWriter::addText(const QString &key, const QString &value)
{
    // PNG keys are 1 to 79 Latin-1 characters.
    const QByteArray latin1Key = key.left(79).toLatin1();
    if (!latin1Key.isEmpty())
        m_texts.emplace_back(latin1Key, value.toUtf8());
}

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
    int colourType = PNG_COLOR_TYPE_RGB;
    switch (m_channels) {
    case Channels::RGB: colourType = PNG_COLOR_TYPE_RGB; break;
    case Channels::RGBA: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case Channels::Grey: colourType = PNG_COLOR_TYPE_GRAY; break;
    case Channels::Palette8:
    case Channels::Palette1: colourType = PNG_COLOR_TYPE_PALETTE; break;
    }
    png_set_IHDR(m_png, m_info, png_uint_32(width), png_uint_32(height), m_channels == Channels::Palette1 ? 1 : 8,
                 colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        const int count = int(std::min<qsizetype>(m_palette.size(), m_channels == Channels::Palette1 ? 2 : 256));
        std::vector<png_color> colours(size_t(std::max(count, 1)));
        std::vector<png_byte> alphas(colours.size(), 255);
        int lastTranslucent = -1;
        for (int i = 0; i < count; ++i) {
            const unsigned int c = m_palette[i];
            colours[i] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
            alphas[i] = png_byte(c >> 24);
            if (alphas[i] != 255)
                lastTranslucent = i;
        }
        png_set_PLTE(m_png, m_info, colours.data(), int(colours.size()));
        if (lastTranslucent >= 0)
            png_set_tRNS(m_png, m_info, alphas.data(), lastTranslucent + 1, nullptr);
    }
    if (!iccProfile.isEmpty())
        png_set_iCCP(m_png, m_info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(iccProfile.constData()), png_uint_32(iccProfile.size()));
    else
        png_set_sRGB(m_png, m_info, PNG_sRGB_INTENT_PERCEPTUAL);
    std::vector<png_text> texts(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i) {
        // International text (UTF-8), compressed when long.
        texts[i].compression = m_texts[i].second.size() > 40 ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        texts[i].key = m_texts[i].first.data();
        texts[i].text = m_texts[i].second.data();
        texts[i].itxt_length = size_t(m_texts[i].second.size());
        texts[i].lang = nullptr;
        texts[i].lang_key = nullptr;
    }
    if (!texts.empty())
        png_set_text(m_png, m_info, texts.data(), int(texts.size()));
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
