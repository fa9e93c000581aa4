/*
 * Converts an opened JPEG into PNG, TIFF or HEIC a band of rows at a time, so the decoded picture
 * is held at most once. open checks the file's first bytes and opens the scanline reader, keeping
 * only colour pictures whose EXIF orientation is 1. convert writes into a temporary file beside
 * the destination and commits it only after a successful flush and close. For PNG and TIFF,
 * streamRows runs the reader on a second thread and passes bands of rows to the writer through
 * BandPipe; for HEIC, a fill function copies rows into the encoder's planes when HeifCodec asks
 * for them. The reader must be started (startRgb, startYCbCr420 or startYCbCr) before rows are
 * read, and finished after the last one.
 */
#include "platform/images/JpegTranscoder.h"

#include "platform/images/HeifCodec.h"
#include "platform/images/PngRowWriter.h"
#include "platform/common/TemporaryOutput.h"
#include "platform/images/TiffRowWriter.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>
#include <vector>

namespace {

// Rows decoded and written per step.
constexpr int bandRows = 16;
// Bands of rows in flight between the decoding and the writing thread.
constexpr int pipeBandRows = 64;
// Three bands let the decoder fill one while the writer drains another, with one to spare. Each
// band is 64 rows of width × 3 bytes, so a picture 6000 pixels wide takes 3 × 64 × 18000 = 3456000
// bytes in all.
constexpr int pipeBands = 3;

// Compares only the first three bytes with the JPEG signature; a file that cannot be opened, or is
// shorter, counts as not JPEG.
bool isJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}

// Bands handed from the decoding thread to the writing one. Decoding and
// writing take about as long as each other for uncompressed output, so the
// two run side by side.
class BandPipe {
public:
    // Every band lives in one vector allocated here and never resized, so the pointers queued in
    // m_free stay valid for the pipe's whole life; each band starts bandBytes after the previous
    // one.
    BandPipe(size_t bandBytes, int bands) : m_storage(bandBytes * size_t(bands))
    {
        for (int i = 0; i < bands; ++i)
            m_free.push_back(m_storage.data() + bandBytes * size_t(i));
    }
    // A band to fill; null once the other side has stopped.
    uint8_t *takeFree()
    {
        std::unique_lock lock(m_mutex);
        // Waits until a band is free or stop() has been called. Stop wins even when bands are
        // free, so a decoder whose writer has quit leaves at its next band.
        m_changed.wait(lock, [&] { return m_stopped || !m_free.empty(); });
        if (m_stopped)
            return nullptr;
        uint8_t *band = m_free.front();
        m_free.pop_front();
        return band;
    }
    void putFilled(uint8_t *band, int rows)
    {
        std::lock_guard lock(m_mutex);
        m_filled.push_back({band, rows});
        // notify_all because one condition variable serves both directions: the writer waiting for
        // filled bands and the decoder waiting for free ones.
        m_changed.notify_all();
    }
    // The next filled band; {null, 0} once the other side has stopped.
    std::pair<uint8_t *, int> takeFilled()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || !m_filled.empty(); });
        // Unlike takeFree, bands still queued are handed out after stop, so the writer drains
        // every band the decoder finished; only an empty queue after stop yields {null, 0}.
        if (m_filled.empty())
            return {nullptr, 0};
        const auto band = m_filled.front();
        m_filled.pop_front();
        return band;
    }
    void putFree(uint8_t *band)
    {
        std::lock_guard lock(m_mutex);
        m_free.push_back(band);
        m_changed.notify_all();
    }
    // Called by both threads: by the decoder after its last band or on a failure, and by the
    // writer after its loop. A second call only sets the flag again.
    void stop()
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::vector<uint8_t> m_storage;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<uint8_t *> m_free;
    // Each band with the rows it holds, which is fewer than pipeBandRows only for the picture's
    // last band.
    std::deque<std::pair<uint8_t *, int>> m_filled;
    bool m_stopped = false;
};

// Any row writer: begin, writeRows, finish.
template <typename Writer>
JpegTranscoder::Outcome streamRows(JpegScanlineReader &reader, Writer &writer, QIODevice *device, QString *error)
{
    // The header goes out before decoding starts, so an output that cannot even begin is
    // OutputFailed and nothing is decoded.
    if (!writer.begin(device, reader.width(), reader.height(), reader.iccProfile(), reader.dotsPerMeterX(),
                      reader.dotsPerMeterY(), error))
        return JpegTranscoder::Outcome::OutputFailed;
    if (!reader.startRgb(error))
        return JpegTranscoder::Outcome::InputFailed;
    // Three bytes per pixel, one for each of R, G and B, so a row of 1000 pixels takes 3000 bytes.
    const size_t rowBytes = size_t(reader.width()) * 3;
    BandPipe pipe(rowBytes * pipeBandRows, pipeBands);
    QString readError;
    bool readFailed = false;
    // The thread captures locals by reference; they outlive it because join comes before every
    // return that follows.
    std::thread decoder([&] {
        std::vector<uint8_t *> rows(pipeBandRows);
        for (int top = 0; top < reader.height(); top += pipeBandRows) {
            uint8_t *band = pipe.takeFree();
            if (!band)
                return;
            // The last band may be short: with a height of 150, bands start at 0, 64 and 128 and
            // hold 64, 64 and 22 rows.
            const int count = std::min(pipeBandRows, reader.height() - top);
            for (int i = 0; i < count; ++i)
                rows[i] = band + rowBytes * size_t(i);
            // finish runs on this thread right after the last band is decoded, so its failure also
            // counts as an input failure. readError is read only after join.
            if (!reader.readRgbRows(rows.data(), count, &readError) || (top + count == reader.height() && !reader.finish(&readError))) {
                readFailed = true;
                // break rather than return, so stop() below still runs and wakes a writer waiting
                // in takeFilled.
                break;
            }
            pipe.putFilled(band, count);
        }
        pipe.stop();
    });
    std::vector<uint8_t *> rows(pipeBandRows);
    bool writeFailed = false;
    // Counting the rows written ends the loop at the picture's height. After a write failure the
    // loop leaves, and stop() releases a decoder waiting in takeFree.
    for (int written = 0; written < reader.height() && !writeFailed;) {
        const auto [band, count] = pipe.takeFilled();
        if (!band)
            break;
        for (int i = 0; i < count; ++i)
            rows[i] = band + rowBytes * size_t(i);
        writeFailed = !writer.writeRows(rows.data(), count, error);
        written += count;
        // The band is handed back even after a failed write, so the decoder is not left waiting
        // for it.
        pipe.putFree(band);
    }
    // Must come before join: otherwise a decoder blocked in takeFree after a write failure would
    // wait forever.
    pipe.stop();
    decoder.join();
    // A read failure takes precedence over a write failure, and its message replaces whatever the
    // writer set.
    if (readFailed) {
        if (error)
            *error = readError;
        return JpegTranscoder::Outcome::InputFailed;
    }
    if (writeFailed)
        return JpegTranscoder::Outcome::OutputFailed;
    return writer.finish(error) ? JpegTranscoder::Outcome::Converted : JpegTranscoder::Outcome::OutputFailed;
}

// Copies the decoder's 4:2:0 bands into the encoder's planes.
bool fillYCbCr(JpegScanlineReader &reader, uint8_t *const planes[3], const int strides[3], QString *error)
{
    // The reader hands out 4:2:0 bands of bandHeight luma rows padded to paddedWidth, with chroma
    // at half the width and height. Only the visible width and rows are copied into the planes.
    const int width = reader.width(), height = reader.height();
    const int padded = reader.paddedWidth(), bandHeight = reader.bandHeight();
    std::vector<uint8_t> luma(size_t(padded) * bandHeight), cb(size_t(padded / 2) * (bandHeight / 2)),
        cr(size_t(padded / 2) * (bandHeight / 2));
    std::vector<uint8_t *> lumaRows(bandHeight), cbRows(bandHeight / 2), crRows(bandHeight / 2);
    for (int i = 0; i < bandHeight; ++i)
        lumaRows[i] = luma.data() + size_t(padded) * i;
    for (int i = 0; i < bandHeight / 2; ++i) {
        cbRows[i] = cb.data() + size_t(padded / 2) * i;
        crRows[i] = cr.data() + size_t(padded / 2) * i;
    }
    // Rounded up, so a 5 × 3 picture has 3 × 2 chroma samples.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    for (int top = 0; top < height; top += bandHeight) {
        if (!reader.readYCbCr420Band(lumaRows.data(), cbRows.data(), crRows.data(), error))
            return false;
        // The last band may reach past the picture: with a height of 20 and bandHeight 16, the
        // second band decodes rows 16 to 31 but copies only 16 to 19.
        for (int y = top; y < std::min(height, top + bandHeight); ++y)
            std::memcpy(planes[0] + qsizetype(y) * strides[0], lumaRows[y - top], size_t(width));
        // Chroma rows run from top / 2 to (top + bandHeight) / 2, cut at chromaHeight: with a
        // height of 20, the band at 16 fills chroma rows 8 and 9.
        for (int y = top / 2; y < std::min(chromaHeight, (top + bandHeight) / 2); ++y) {
            std::memcpy(planes[1] + qsizetype(y) * strides[1], cbRows[y - top / 2], size_t(chromaWidth));
            std::memcpy(planes[2] + qsizetype(y) * strides[2], crRows[y - top / 2], size_t(chromaWidth));
        }
    }
    return reader.finish(error);
}

// Halves the chroma of a YCbCr picture stored with more of it (4:4:4, 4:2:2)
// two rows at a time, averaging each 2 × 2 block, into the encoder's 4:2:0
// planes: the picture is never held as RGB, and the encoder converts nothing.
bool fillYCbCrHalved(JpegScanlineReader &reader, uint8_t *const planes[3], const int strides[3], QString *error)
{
    // The rows read here hold Y, Cb and Cr for each pixel, in that order, as the indexing below
    // uses them. Each pair of rows gives two luma rows and one chroma row.
    const int width = reader.width(), height = reader.height();
    const size_t rowBytes = size_t(width) * 3;
    std::vector<uint8_t> pair(rowBytes * 2);
    uint8_t *rows[2] = {pair.data(), pair.data() + rowBytes};
    for (int top = 0; top < height; top += 2) {
        const int count = std::min(2, height - top);
        if (!reader.readRgbRows(rows, count, error))
            return false;
        // An odd last row is paired with a copy of itself, so the 2 × 2 average still reads two
        // rows; only one luma row is written for it.
        if (count == 1)
            std::memcpy(rows[1], rows[0], rowBytes);
        for (int i = 0; i < count; ++i) {
            uint8_t *luma = planes[0] + qsizetype(top + i) * strides[0];
            for (int x = 0; x < width; ++x)
                luma[x] = rows[i][3 * x];
        }
        uint8_t *cb = planes[1] + qsizetype(top / 2) * strides[1];
        uint8_t *cr = planes[2] + qsizetype(top / 2) * strides[2];
        for (int x = 0; x < width; x += 2) {
            // At an odd width the last column pairs with itself: width 5 gives x = 4 with right =
            // 4.
            const int right = std::min(x + 1, width - 1);
            for (int c = 1; c <= 2; ++c) {
                // Adding 2 before dividing by 4 rounds to the nearest value: samples 10, 11, 11
                // and 11 sum to 43, and (43 + 2) / 4 gives 11.
                const int sum = rows[0][3 * x + c] + rows[0][3 * right + c] + rows[1][3 * x + c] + rows[1][3 * right + c];
                (c == 1 ? cb : cr)[x / 2] = uint8_t((sum + 2) / 4);
            }
        }
    }
    return reader.finish(error);
}

// Rows are decoded straight into the encoder's single RGB plane, bandRows at a time, each at its
// stride in plane 0. Unlike the YCbCr paths, this one starts the reader itself.
bool fillRgb(JpegScanlineReader &reader, uint8_t *const planes[3], const int strides[3], QString *error)
{
    if (!reader.startRgb(error))
        return false;
    uint8_t *rows[bandRows];
    for (int top = 0; top < reader.height(); top += bandRows) {
        const int count = std::min(bandRows, reader.height() - top);
        for (int i = 0; i < count; ++i)
            rows[i] = planes[0] + qsizetype(top + i) * strides[0];
        if (!reader.readRgbRows(rows, count, error))
            return false;
    }
    return reader.finish(error);
}

} // namespace

bool JpegTranscoder::writes(const QString &format)
{
    // The same strings choose the branch in convert; "tif" and "tiff" both give TIFF.
    return format == "png" || format == "tiff" || format == "tif" || format == "heic";
}

// The signature is checked before the reader opens the file, so a non-JPEG file is refused after
// reading three bytes.
bool JpegTranscoder::open(const QString &input, qint64 maxPixels)
{
    if (!isJpeg(input))
        return false;
    // A picture its EXIF data asks to turn goes the general way, which turns it.
    return m_reader.open(input, maxPixels, nullptr) && m_reader.isColour() && m_reader.exifOrientation() == 1;
}

QSize JpegTranscoder::size() const { return {m_reader.width(), m_reader.height()}; }

JpegTranscoder::Outcome JpegTranscoder::convert(const QString &output, const QString &format, double quality,
                                                QString *error)
{
    // Written beside the destination and renamed over it once complete. Not
    // forced to disk: a converter's output can be made again, and waiting for
    // the disk would cost more than the conversion itself.
    TemporaryOutput temporary(output);
    // NewOnly makes the open fail when the temporary path already exists, instead of writing into
    // that file.
    QFile file(temporary.path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (error)
            *error = QStringLiteral("The file could not be created: %1").arg(file.errorString());
        return Outcome::OutputFailed;
    }
    // Starts as OutputFailed, so an unsupported format returns that, with its message set below.
    Outcome outcome = Outcome::OutputFailed;
    if (format == "png") {
        PngRowWriter writer;
        outcome = streamRows(m_reader, writer, &file, error);
    } else if (format == "tiff" || format == "tif") {
        TiffRowWriter writer;
        outcome = streamRows(m_reader, writer, &file, error);
    } else if (format == "heic") {
        // A 4:2:0 picture's planes go to the encoder as they are; other YCbCr
        // pictures have their chroma halved on the way; RGB ones are converted
        // by the encoder.
        bool inputFailed = false;
        // Exactly one of three paths is taken: 4:2:0 YCbCr is copied, other YCbCr has its chroma
        // halved, and anything else is read as RGB.
        const bool planar = m_reader.isYCbCr420();
        const bool halved = !planar && m_reader.isYCbCr();
        // The YCbCr paths start the reader here, before the encoder is set up, so a start failure
        // is InputFailed.
        if (planar && !m_reader.startYCbCr420(error))
            return Outcome::InputFailed;
        if (halved && !m_reader.startYCbCr(error))
            return Outcome::InputFailed;
        // inputFailed records whether the reader caused a failure, since writePlanes reports only
        // success or failure.
        const HeifCodec::PlaneFiller fill = [&](uint8_t *const planes[3], const int strides[3], QString *fillError) {
            inputFailed = !(planar   ? fillYCbCr(m_reader, planes, strides, fillError)
                            : halved ? fillYCbCrHalved(m_reader, planes, strides, fillError)
                                     : fillRgb(m_reader, planes, strides, fillError));
            return !inputFailed;
        };
        const bool written =
            HeifCodec::writePlanes(m_reader.width(), m_reader.height(),
                                   planar || halved ? HeifCodec::Layout::YCbCr420 : HeifCodec::Layout::RGB, fill,
                                   &file, HeifCodec::Compression::HEVC, quality, error);
        // When writePlanes fails, inputFailed tells whether the reader or the encoder was at
        // fault.
        outcome = written ? Outcome::Converted : inputFailed ? Outcome::InputFailed : Outcome::OutputFailed;
    } else if (error) {
        *error = QStringLiteral("Writing %1 pictures is not supported.").arg(format.toUpper());
    }
    if (outcome != Outcome::Converted)
        return outcome;
    // close() runs inside the condition, and the comma operator then reads file.error(), so errors
    // that appear only at close are caught too.
    if (!file.flush() || (file.close(), file.error() != QFileDevice::NoError)) {
        if (error)
            *error = QStringLiteral("The file could not be written: %1").arg(file.errorString());
        return Outcome::OutputFailed;
    }
    // Only a file that was written completely, flushed and closed is committed over the
    // destination.
    return temporary.commit(error) ? Outcome::Converted : Outcome::OutputFailed;
}
