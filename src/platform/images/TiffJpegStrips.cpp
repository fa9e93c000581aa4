/*
 * Walks the raw JPEG strips or tiles of one TIFF page before any decoding and returns a sentence
 * when they pass a limit. libtiff is opened with its messages silenced, and the page's compression
 * and size are read. Each strip's bytes are then read raw and outlined by JpegScans, checked
 * alone, added to a running tally, and weighed for coefficient memory beside the decoded page.
 */
#include "platform/images/TiffJpegStrips.h"

#include "platform/images/JpegScans.h"

#include <QFile>
#include <QLocale>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace TiffJpegStrips {

namespace {

// Lets unique_ptr close the TIFF handle on every return path.
struct Closer {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};

// libtiff's messages are not printed: the decoder that reads the page says
// what is wrong with it.
int quiet(TIFF *, void *, const char *, const char *, va_list) { return 1; }

std::unique_ptr<TIFF, Closer> openQuietly(const QString &path)
{
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, &quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &quiet, nullptr);
    std::unique_ptr<TIFF, Closer> tiff(TIFFOpenExt(QFile::encodeName(path).constData(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

QString dataSize(qint64 bytes)
{
    // Uses one decimal only from a gigabyte up, in SI units: 1,500,000,000 bytes reads as about
    // 1.5 GB, and 40,000,000 as 40 MB.
    return QLocale::system().formattedDataSize(bytes, bytes >= 1'000'000'000 ? 1 : 0, QLocale::DataSizeSIFormat);
}

} // namespace

QString refusal(const QString &path, int index, qint64 maxPixels)
{
    const std::unique_ptr<TIFF, Closer> tiff = openQuietly(path);
    // A negative index is read as page 0, and a file or page libtiff cannot open yields no
    // refusal.
    if (!tiff || !TIFFSetDirectory(tiff.get(), tdir_t(std::max(index, 0))))
        return {};
    uint16_t compression = COMPRESSION_NONE;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.get(), TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_JPEG
        || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height))
        return {};
    // What Qt's reader holds while libtiff decodes into it: the whole page.
    const qint64 page = qint64(width) * height * 4;
    // Both sides are in bytes at 4 per pixel: a 10000 × 10000 page is 400,000,000 bytes, and a
    // limit of 50,000,000 pixels gives a budget of 200,000,000.
    const qint64 budget = maxPixels * 4;
    // Strips pointing at the same data over and over would have the check
    // (and the decoder) read far more than the file holds.
    const qint64 readable = 4 * QFile(path).size() + (qint64(1) << 20);
    const uint32_t strips = TIFFIsTiled(tiff.get()) ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    JpegScans::Tally tally;
    qint64 read = 0;
    std::vector<char> bytes;
    for (uint32_t strip = 0; strip < strips; ++strip) {
        int error = 0;
        const uint64_t count = TIFFGetStrileByteCountWithErr(tiff.get(), strip, &error);
        // Strips whose size cannot be read, or that hold nothing, are passed over.
        if (error || count == 0)
            continue;
        // The count is added before the strip is read, so an oversized total is refused without
        // reading it; a 10,000,000-byte file allows about 41 MB of strip data.
        read += qint64(count);
        if (read > readable)
            return QStringLiteral("The TIFF picture’s JPEG strips hold more data than the file itself.");
        bytes.resize(size_t(count));
        const tmsize_t got = TIFFIsTiled(tiff.get())
                                 ? TIFFReadRawTile(tiff.get(), strip, bytes.data(), tmsize_t(count))
                                 : TIFFReadRawStrip(tiff.get(), strip, bytes.data(), tmsize_t(count));
        if (got <= 0)
            continue;
        const JpegScans::Outline outline = JpegScans::outline(QByteArrayView(bytes.data(), qsizetype(got)));
        if (const QString passed = JpegScans::limitPassed(outline); !passed.isEmpty())
            return QStringLiteral("A JPEG strip of the TIFF picture ") + passed + QLatin1Char('.');
        tally.add(outline);
        if (const QString passed = tally.limitPassed(); !passed.isEmpty())
            return QStringLiteral("The JPEG strips of the TIFF picture ") + passed + QLatin1Char('.');
        if (const qint64 coefficients = JpegScans::coefficientBytes(outline); coefficients > 0 && coefficients + page > budget)
            return QStringLiteral("The TIFF picture of %1 × %2 pixels holds JPEG data stored in several scans: "
                                  "decoding it takes %3, more than the %4 this program decodes a picture within.")
                .arg(width)
                .arg(height)
                .arg(dataSize(coefficients + page), dataSize(budget));
    }
    return {};
}

} // namespace TiffJpegStrips
