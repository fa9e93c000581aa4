/*
 * Writes a PNG through libpng one band of rows at a time into a QIODevice: begin builds and writes
 * the header, writeRows appends rows, and finish writes the end. libpng reports errors by calling
 * errorExit, which copies the message into the object and longjmps back to the setjmp in whichever
 * guarded helper made the call. That helper returns false, and the public method turns this into a
 * message through failure(). A failed device write is flagged separately, so that the device's own
 * message is reported instead. begin must succeed before writeRows or finish is called.
 */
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
    // A short write sets m_deviceFailed and raises png_error, which reaches errorExit and jumps
    // back into the guarded caller.
    if (self->m_device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length)) {
        self->m_deviceFailed = true;
        png_error(png, "write failed");
    }
}

// libpng's flush requests are ignored.
void PngRowWriter::flushData(png_structp) {}

void PngRowWriter::errorExit(png_structp png, const char *message)
{
    auto *self = static_cast<PngRowWriter *>(png_get_error_ptr(png));
    // A message longer than the buffer is cut to the buffer's size less one.
    std::strncpy(self->m_message, message ? message : "unknown error", sizeof self->m_message - 1);
    // Never returns: control resumes at the most recent setjmp on m_jump, inside the helper that
    // was running.
    std::longjmp(self->m_jump, 1);
}

// Warnings are discarded; only errors stop a write.
void PngRowWriter::warning(png_structp, const char *) {}

namespace {

// A keyword libpng accepts: 1 to 79 printable Latin-1 characters, with no
// space at either end and no two spaces in a row. libpng stops the whole
// file at any other, so such an entry is left out instead.
bool validKeyword(const QByteArray &key)
{
    // "Title" passes; " Title", "A  B" and an empty key fail.
    if (key.isEmpty() || key.size() > 79 || key.startsWith(' ') || key.endsWith(' ') || key.contains("  "))
        return false;
    return std::all_of(key.cbegin(), key.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Accepts 32 to 126 and 161 to 255, so control characters and 127 to 160 are refused.
        return (byte >= 32 && byte <= 126) || byte >= 161;
    });
}

// Everything the header needs, held by the caller: the functions below hold
// no object with a destructor, so libpng's error jump leaves nothing behind.
struct HeaderPlan {
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    const png_color *colours;
    int colourCount;
    const png_byte *alphas;
    int alphaCount;
    const png_byte *icc;
    png_uint_32 iccSize;
    const png_text *texts;
    int textCount;
    png_uint_32 dotsPerMeterX;
    png_uint_32 dotsPerMeterY;
};

bool writeHeader(png_structp png, png_infop info, std::jmp_buf *jump, const HeaderPlan *plan)
{
    // setjmp returns 0 at first. On a libpng error, errorExit jumps back here with 1 and the
    // function returns false.
    if (setjmp(*jump))
        return false;
    // A low zlib level, which favours speed over size.
    png_set_compression_level(png, 2);
    png_set_IHDR(png, info, plan->width, plan->height, plan->bitDepth, plan->colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (plan->colourCount > 0) {
        png_set_PLTE(png, info, plan->colours, plan->colourCount);
        if (plan->alphaCount > 0)
            png_set_tRNS(png, info, plan->alphas, plan->alphaCount, nullptr);
    }
    // An embedded profile leaves the sRGB chunk out; without a profile, the picture is declared
    // sRGB.
    if (plan->iccSize > 0)
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, plan->icc, plan->iccSize);
    else
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (plan->textCount > 0)
        png_set_text(png, info, plan->texts, plan->textCount);
    // pHYs is written only when both resolutions are positive.
    if (plan->dotsPerMeterX > 0 && plan->dotsPerMeterY > 0)
        png_set_pHYs(png, info, plan->dotsPerMeterX, plan->dotsPerMeterY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    return true;
}

bool writeRowsGuarded(png_structp png, std::jmp_buf *jump, png_bytepp rows, png_uint_32 count)
{
    if (setjmp(*jump))
        return false;
    png_write_rows(png, rows, count);
    return true;
}

bool writeEndGuarded(png_structp png, png_infop info, std::jmp_buf *jump)
{
    if (setjmp(*jump))
        return false;
    png_write_end(png, info);
    return true;
}

} // namespace

void PngRowWriter::addText(const QString &key, const QString &value)
{
    // Keys are cut to 79 characters before they are checked; an invalid key drops the entry
    // without any report.
    const QByteArray latin1Key = key.left(79).toLatin1();
    if (validKeyword(latin1Key))
        m_texts.emplace_back(latin1Key, value.toUtf8());
}

QString PngRowWriter::failure() const
{
    return m_deviceFailed ? m_device->errorString() : QString::fromUtf8(m_message);
}

bool PngRowWriter::begin(QIODevice *device, int width, int height, const QByteArray &iccProfile, int dotsPerMeterX,
                         int dotsPerMeterY, QString *error)
{
    m_device = device;
    // this is passed as the error pointer, so errorExit can find the object.
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngRowWriter::errorExit, &PngRowWriter::warning);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_png || !m_info)
        return failWith(error, QStringLiteral("The PNG writer could not be set up."));
    png_set_write_fn(m_png, this, &PngRowWriter::writeData, &PngRowWriter::flushData);
    int colourType = PNG_COLOR_TYPE_RGB;
    switch (m_channels) {
    case Channels::RGB: colourType = PNG_COLOR_TYPE_RGB; break;
    case Channels::RGBA: colourType = PNG_COLOR_TYPE_RGB_ALPHA; break;
    case Channels::Grey: colourType = PNG_COLOR_TYPE_GRAY; break;
    case Channels::Palette8:
    case Channels::Palette1: colourType = PNG_COLOR_TYPE_PALETTE; break;
    }
    HeaderPlan plan{};
    plan.width = png_uint_32(width);
    plan.height = png_uint_32(height);
    plan.bitDepth = m_channels == Channels::Palette1 ? 1 : 8;
    plan.colourType = colourType;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // At most 2 entries for a 1-bit palette and 256 otherwise. An empty palette still gets one
        // entry, black and opaque, because new colours are value-initialised and alphas are set to
        // 255.
        const int count = int(std::min<qsizetype>(m_palette.size(), m_channels == Channels::Palette1 ? 2 : 256));
        colours.resize(size_t(std::max(count, 1)));
        alphas.assign(colours.size(), 255);
        int lastTranslucent = -1;
        for (int i = 0; i < count; ++i) {
            const unsigned int c = m_palette[i];
            // Entries are read as ARGB: 0x80FF0000 gives red with alpha 128.
            colours[i] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
            alphas[i] = png_byte(c >> 24);
            if (alphas[i] != 255)
                lastTranslucent = i;
        }
        plan.colours = colours.data();
        plan.colourCount = int(colours.size());
        plan.alphas = alphas.data();
        // tRNS covers entries only up to the last translucent one: alphas 255, 128 and 255 give an
        // alphaCount of 2, and an all-opaque palette gives 0, so no tRNS is written.
        plan.alphaCount = lastTranslucent + 1;
    }
    plan.icc = reinterpret_cast<const png_byte *>(iccProfile.constData());
    plan.iccSize = png_uint_32(iccProfile.size());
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
    plan.texts = texts.data();
    plan.textCount = int(texts.size());
    // Negative resolutions become 0, so no pHYs is written for them.
    plan.dotsPerMeterX = png_uint_32(std::max(dotsPerMeterX, 0));
    plan.dotsPerMeterY = png_uint_32(std::max(dotsPerMeterY, 0));
    // plan, colours, alphas and texts live in this frame, so they stay valid while writeHeader
    // runs.
    if (!writeHeader(m_png, m_info, &m_jump, &plan))
        return failWith(error, failure());
    return true;
}

bool PngRowWriter::writeRows(uint8_t *const *rows, int count, QString *error)
{
    // const_cast only because libpng's row type is not const.
    if (!writeRowsGuarded(m_png, &m_jump, const_cast<png_bytepp>(rows), png_uint_32(count)))
        return failWith(error, failure());
    return true;
}

bool PngRowWriter::finish(QString *error)
{
    // Writes the end of the PNG; it may fail like any other libpng call and is guarded the same
    // way.
    if (!writeEndGuarded(m_png, m_info, &m_jump))
        return failWith(error, failure());
    return true;
}
