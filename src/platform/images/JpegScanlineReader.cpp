/*
 * Wraps libjpeg's decompressor for callers that take a JPEG a band of rows at a time, as 4:2:0
 * planes, or whole at a reduced scale. open() maps the file or keeps the bytes. It checks the scan
 * count with JpegScans, reads the header and refuses pictures past the pixel and memory budgets,
 * then keeps the orientation and ICC profile. After that a caller runs one start call, the
 * matching row or band reads and finish(), or decodePicture(), which does all three itself. Each
 * method that calls into libjpeg sets its own jump point in the shared State, because errorExit
 * and monitor leave libjpeg only by longjmp to the most recent one.
 */
#include "platform/images/JpegScanlineReader.h"

#include "platform/images/JpegScans.h"
#include "platform/images/PictureChecks.h"

#include <QColorSpace>
#include <QLocale>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the setjmp of the call that was under way. The functions
// that set the jump point hold no objects with destructors across it.
struct JpegScanlineReader::State {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    // Set only once jpeg_create_decompress has returned, so the destructor never destroys a struct
    // libjpeg did not set up.
    bool created = false;
    // True between jpeg_start_decompress and jpeg_finish_decompress; finish() and decodePicture()
    // use it so the finish call is made at most once.
    bool started = false;
    // Set by emitMessage when libjpeg warns that the data ran out; each row read and finish() turn
    // it into an error.
    bool truncated = false;
    bool tooLarge = false;  // refused for the memory its decoding takes
    QByteArray icc;
    int orientation = 1;
    // The budget in bytes is four times this, so 200,000,000 pixels give 800,000,000 bytes.
    qint64 maxPixels = 0;
    // info.progress points here, so this manager must live as long as the decompressor.
    jpeg_progress_mgr progress{};
    // Why the decoder was stopped part-way: a limit its work passed.
    QString refusal;
    // What decodePicture fills, kept here rather than across its jump point.
    QImage picture;
    // One row of four ink bytes a pixel for CMYK and YCCK pictures, converted into the picture row
    // by decodePicture.
    std::vector<JSAMPLE> inkRow;

    static void errorExit(j_common_ptr common)
    {
        auto *state = static_cast<State *>(common->client_data);
        // The message is formatted before the jump, while libjpeg's error fields still describe
        // this error, so failure() can report it later.
        common->err->format_message(common, state->message);
        // libjpeg keeps no picture-sized buffer beyond the memory it was
        // given: it would write the rest to a backing store, which it has none of.
        if (common->err->msg_code == JERR_NO_BACKING_STORE && state->refusal.isEmpty()) {
            state->tooLarge = true;
            state->refusal = QStringLiteral("Decoding the JPEG picture takes more than the %1 this program decodes "
                                            "a picture within.")
                                 .arg(QLocale::system().formattedDataSize(state->maxPixels * 4, 0,
                                                                          QLocale::DataSizeSIFormat));
        }
        // Never returns: control resumes at the setjmp of the method under way, which then returns
        // false with failure().
        std::longjmp(state->jump, 1);
    }
    // Called as the decoder works through the picture, at least once a
    // scan: past the scan limits for its size, decoding ends here, whatever
    // the walk over its markers found before.
    static void monitor(j_common_ptr common)
    {
        auto *state = static_cast<State *>(common->client_data);
        JpegScans::Outline seen;
        // Only the scan count and size are filled; JpegScans::refusal needs nothing more.
        seen.scans = state->info.input_scan_number;
        seen.size = QSize(int(state->info.image_width), int(state->info.image_height));
        const QString passed = JpegScans::refusal(seen);
        if (passed.isEmpty())
            return;
        state->refusal = passed;
        std::longjmp(state->jump, 1);
    }
    // The error of the step that was under way when the decoder gave up.
    QString failure() const
    {
        // A limit that stopped the decoder is reported in preference to libjpeg's own message.
        if (!refusal.isEmpty())
            return refusal;
        return QStringLiteral("The picture could not be decoded: %1").arg(QString::fromLocal8Bit(message));
    }
    // Warnings are not printed; a file that ends early is remembered, since
    // the decoder would otherwise finish it in grey.
    static void emitMessage(j_common_ptr common, int level)
    {
        auto *state = static_cast<State *>(common->client_data);
        // libjpeg passes a negative level for warnings; the count is kept as the standard handler
        // keeps it, and nothing is printed.
        if (level < 0) {
            ++common->err->num_warnings;
            if (common->err->msg_code == JWRN_JPEG_EOF)
                state->truncated = true;
        }
    }

    ~State()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

namespace {

// Always returns false, so callers can write "return failWith(...)"; `error` may be null.
bool failWith(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// JFIF density unit 1 is dots per inch and 2 dots per centimetre; any other unit gives 0. For
// example, 72 dpi becomes lround(72 / 0.0254) = 2835.
int toDotsPerMeter(int density, int unit)
{
    if (density <= 0)
        return 0;
    if (unit == 1)
        return int(std::lround(density / 0.0254));
    if (unit == 2)
        return density * 100;
    return 0;
}

// The orientation tag of the first image directory of an EXIF block; 1 when
// absent or unreadable.
int exifOrientationOf(const uint8_t *data, size_t size)
{
    // Fourteen bytes cover the six-byte "Exif\0\0" header and the eight-byte TIFF header that
    // follows it; all offsets below count from the TIFF header.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const uint8_t *tiff = data + 6;
    const size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto read16 = [&](size_t at) {
        return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto read32 = [&](size_t at) {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    // The offset of the first image directory; the bounds check below covers its two-byte entry
    // count.
    const size_t directory = read32(4);
    if (directory + 2 > length)
        return 1;
    const uint32_t entries = read16(directory);
    for (uint32_t i = 0; i < entries; ++i) {
        // Each directory entry is twelve bytes: tag, type, count and a four-byte value field.
        const size_t entry = directory + 2 + size_t(i) * 12;
        if (entry + 12 > length)
            return 1;
        if (read16(entry) == 0x0112) {
            // Type 3 is a 16-bit value, which sits in the first two bytes of the value field in
            // either byte order; any other type counts as absent.
            const uint32_t value = read16(entry + 2) == 3 ? read16(entry + 8) : 0;
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

// The bytes of the coefficient buffer the decoder keeps for the whole
// picture: 0 for a JPEG of one scan holding every component, which is
// decoded a band of rows at a time. libjpeg sizes that buffer in blocks of
// 64 coefficients, rounded up to whole sampling units.
qint64 coefficientBytes(const jpeg_decompress_struct &info)
{
    // For example, a 4000 × 3000 picture in 4:2:0 needs 500 × 376 × 128 bytes for luma and 250 ×
    // 188 × 128 bytes for each chroma plane, 36,096,000 bytes in all.
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    const auto roundedUp = [](qint64 value, qint64 unit) { return (value + unit - 1) / unit * unit; };
    qint64 bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info &component = info.comp_info[i];
        bytes += roundedUp(component.width_in_blocks, component.h_samp_factor)
                 * roundedUp(component.height_in_blocks, component.v_samp_factor) * qint64(sizeof(JBLOCK));
    }
    return bytes;
}

QString dataSize(qint64 bytes)
{
    // One decimal from a gigabyte up, so 1.25 GB shows as 1.3 GB rather than 1 GB.
    return QLocale::system().formattedDataSize(bytes, bytes >= 1'000'000'000 ? 1 : 0, QLocale::DataSizeSIFormat);
}

} // namespace

// State is created eagerly because every accessor reads it, even before open().
JpegScanlineReader::JpegScanlineReader() : d(std::make_unique<State>()) {}

JpegScanlineReader::~JpegScanlineReader() = default;

bool JpegScanlineReader::open(const QString &path, qint64 maxPixels, QString *error, Holding holding)
{
    // The file stays open and mapped in m_file for the reader's life, since jpeg_mem_src reads
    // straight from the mapping.
    m_file.setFileName(path);
    if (!PictureChecks::open(m_file, error))
        return false;
    const qint64 size = m_file.size();
    // An empty file cannot be mapped, so both cases give the same message.
    const uchar *bytes = size > 0 ? m_file.map(0, size) : nullptr;
    if (!bytes)
        return failWith(error, QStringLiteral("The file is empty or cannot be read."));
    return openBytes(bytes, size, maxPixels, error, holding);
}

bool JpegScanlineReader::open(const QByteArray &bytes, qint64 maxPixels, QString *error, Holding holding)
{
    if (bytes.isEmpty())
        return failWith(error, QStringLiteral("The picture is empty."));
    // Kept in a member so the buffer libjpeg reads stays valid until the reader is destroyed.
    m_bytes = bytes;
    return openBytes(reinterpret_cast<const uchar *>(m_bytes.constData()), m_bytes.size(), maxPixels, error, holding);
}

bool JpegScanlineReader::openBytes(const uchar *bytes, qint64 size, qint64 maxPixels, QString *error, Holding holding)
{
    // The scan count is checked on the raw bytes before libjpeg parses any of them.
    if (!JpegScans::withinLimit(QByteArrayView(bytes, size), error))
        return false;

    State *s = d.get();
    s->maxPixels = maxPixels;
    // The error manager and callbacks go in before jpeg_create_decompress, which can itself fail
    // through error_exit.
    s->info.err = jpeg_std_error(&s->errors);
    s->errors.error_exit = &State::errorExit;
    s->errors.emit_message = &State::emitMessage;
    // Lets the static callbacks find this State.
    s->info.client_data = s;
    // Returns non-zero only when a callback jumps back here during creation or header reading.
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    jpeg_create_decompress(&s->info);
    s->created = true;
    // The monitor is installed before any data is read, so the scan limits apply from the first
    // scan.
    s->progress.progress_monitor = &State::monitor;
    s->info.progress = &s->progress;
    jpeg_mem_src(&s->info, bytes, static_cast<unsigned long>(size));
    // APP1 (EXIF) and APP2 (ICC) segments are kept whole, up to the largest size a marker segment
    // can have; jpeg_read_icc_profile reads only saved APP2 markers.
    jpeg_save_markers(&s->info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&s->info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s->info, TRUE);
    // The pixel limit is applied to the header's dimensions before anything is allocated for the
    // picture.
    if (!PictureChecks::withinLimit(s->info.image_width, s->info.image_height, maxPixels, error))
        return false;
    const qint64 pixels = qint64(s->info.image_width) * s->info.image_height;
    // With Holding::rows the caller keeps only bands, so the picture counts for nothing; with
    // Holding::picture a 6000 × 4000 colour picture counts 96,000,000 bytes.
    const qint64 picture = holding == Holding::picture ? pixels * (s->info.num_components == 1 ? 1 : 4) : 0;
    // Only multi-scan files keep a whole-picture coefficient buffer, so only they are checked
    // against the budget here; the cap set next applies in every case.
    if (coefficientBytes(s->info) > 0 && !withinBudget(picture, error))
        return false;
    limitDecoderMemory(picture);
    for (jpeg_saved_marker_ptr marker = s->info.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1 && s->orientation == 1)
            s->orientation = exifOrientationOf(marker->data, marker->data_length);
    JOCTET *profile = nullptr;
    unsigned int profileSize = 0;
    // libjpeg allocates the profile with malloc, so it is freed once it has been copied.
    if (jpeg_read_icc_profile(&s->info, &profile, &profileSize) && profile) {
        s->icc = QByteArray(reinterpret_cast<const char *>(profile), qsizetype(profileSize));
        std::free(profile);
    }
    return true;
}

// For example, with 200,000,000 pixels and a held picture of 96,000,000 bytes, libjpeg gets
// 704,000,000 bytes. A picture past the budget leaves 1 byte, so any large buffer raises
// JERR_NO_BACKING_STORE.
void JpegScanlineReader::limitDecoderMemory(qint64 pictureBytes)
{
    // Whatever was reckoned from the header, the decoder itself gets no more
    // memory for its picture-sized buffers than the budget leaves beside the
    // picture (0 would mean no limit).
    d->info.mem->max_memory_to_use = long(std::max<qint64>(d->maxPixels * 4 - pictureBytes, 1));
}

bool JpegScanlineReader::withinBudget(qint64 pictureBytes, QString *error)
{
    State *s = d.get();
    const qint64 coefficients = coefficientBytes(s->info);
    const qint64 budget = s->maxPixels * 4;
    if (coefficients + pictureBytes <= budget)
        return true;
    // Flagged so memoryRefusal can tell a memory refusal from other failures.
    s->tooLarge = true;
    // A single-scan file fails only for its picture, so its message leaves out scans.
    if (coefficients == 0)
        return failWith(error, QStringLiteral("The JPEG picture of %1 × %2 pixels takes %3, more than the %4 this "
                                              "program decodes a picture within.")
                                   .arg(s->info.image_width)
                                   .arg(s->info.image_height)
                                   .arg(dataSize(pictureBytes), dataSize(budget)));
    return failWith(error, QStringLiteral("The JPEG picture of %1 × %2 pixels is stored in several scans: "
                                          "decoding it takes %3, more than the %4 this program decodes a "
                                          "picture within.")
                               .arg(s->info.image_width)
                               .arg(s->info.image_height)
                               .arg(dataSize(coefficients + pictureBytes), dataSize(budget)));
}

QString JpegScanlineReader::memoryRefusal(const QString &path, qint64 maxPixels, Holding holding)
{
    JpegScanlineReader reader;
    QString error;
    // Only a failure flagged as too large, by withinBudget or by errorExit, is returned; success
    // and every other failure give an empty string.
    if (reader.open(path, maxPixels, &error, holding) || !reader.d->tooLarge)
        return {};
    return error;
}

int JpegScanlineReader::width() const { return int(d->info.image_width); }

int JpegScanlineReader::height() const { return int(d->info.image_height); }

bool JpegScanlineReader::isColour() const
{
    return d->info.num_components == 3
           && (d->info.jpeg_color_space == JCS_YCbCr || d->info.jpeg_color_space == JCS_RGB);
}

bool JpegScanlineReader::isYCbCr() const
{
    return d->info.num_components == 3 && d->info.jpeg_color_space == JCS_YCbCr;
}

bool JpegScanlineReader::isYCbCr420() const
{
    const jpeg_component_info *c = d->info.comp_info;
    // Luma sampled two by two and both chroma planes one by one.
    return d->info.num_components == 3 && d->info.jpeg_color_space == JCS_YCbCr && c[0].h_samp_factor == 2
           && c[0].v_samp_factor == 2 && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1
           && c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

int JpegScanlineReader::exifOrientation() const { return d->orientation; }

QByteArray JpegScanlineReader::iccProfile() const { return d->icc; }

int JpegScanlineReader::dotsPerMeterX() const
{
    // Densities are read only when a JFIF marker was present.
    return d->info.saw_JFIF_marker ? toDotsPerMeter(d->info.X_density, d->info.density_unit) : 0;
}

int JpegScanlineReader::dotsPerMeterY() const
{
    return d->info.saw_JFIF_marker ? toDotsPerMeter(d->info.Y_density, d->info.density_unit) : 0;
}

bool JpegScanlineReader::startYCbCr(QString *error)
{
    // Refused here so libjpeg is never asked to produce YCbCr from a picture stored otherwise.
    if (!isYCbCr())
        return failWith(error, QStringLiteral("The picture is not stored as YCbCr."));
    return startScanlines(JCS_YCbCr, error);
}

bool JpegScanlineReader::startRgb(QString *error)
{
    return startScanlines(JCS_RGB, error);
}

bool JpegScanlineReader::startScanlines(int colourSpace, QString *error)
{
    State *s = d.get();
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    s->info.out_color_space = J_COLOR_SPACE(colourSpace);
    // The accurate integer DCT, with chroma interpolated on upsampling rather than repeated.
    s->info.dct_method = JDCT_ISLOW;
    s->info.do_fancy_upsampling = TRUE;
    // For a multi-scan file this reads every scan into the coefficient buffer, so the memory and
    // scan limits can stop it here.
    jpeg_start_decompress(&s->info);
    s->started = true;
    return true;
}

bool JpegScanlineReader::readRgbRows(uint8_t *const *rows, int count, QString *error)
{
    State *s = d.get();
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    int done = 0;
    // jpeg_read_scanlines may return fewer rows than asked, so the call repeats until `count` rows
    // are in.
    while (done < count) {
        const JDIMENSION got =
            jpeg_read_scanlines(&s->info, const_cast<JSAMPARRAY>(rows + done), JDIMENSION(count - done));
        // No rows means the decoder made no progress, which includes a read past the last row.
        if (got == 0)
            return failWith(error, QStringLiteral("The picture could not be decoded."));
        done += int(got);
    }
    // libjpeg fills missing data with grey and only warns, so truncation is checked after the
    // rows.
    if (s->truncated)
        return failWith(error, QStringLiteral("The JPEG file is truncated."));
    return true;
}

bool JpegScanlineReader::startYCbCr420(QString *error)
{
    State *s = d.get();
    if (!isYCbCr420())
        return failWith(error, QStringLiteral("The picture is not stored as YCbCr 4:2:0."));
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    s->info.out_color_space = JCS_YCbCr;
    // Delivers the stored planes without upsampling or colour conversion, which is why the output
    // space must stay YCbCr.
    s->info.raw_data_out = TRUE;
    s->info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&s->info);
    s->started = true;
    return true;
}

// One row of 4:2:0 MCUs: a vertical sampling of 2 times DCTSIZE gives 16 luma rows, the unit
// jpeg_read_raw_data reads.
int JpegScanlineReader::bandHeight() const { return 2 * DCTSIZE; }

// Rounded up to whole 16-pixel MCUs, because raw data is written in whole blocks; a width of 1001
// gives 1008.
int JpegScanlineReader::paddedWidth() const { return (width() + 2 * DCTSIZE - 1) / (2 * DCTSIZE) * (2 * DCTSIZE); }

bool JpegScanlineReader::readYCbCr420Band(uint8_t *const *luma, uint8_t *const *cb, uint8_t *const *cr,
                                           QString *error)
{
    State *s = d.get();
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    JSAMPARRAY planes[3] = {const_cast<JSAMPARRAY>(luma), const_cast<JSAMPARRAY>(cb), const_cast<JSAMPARRAY>(cr)};
    // Asks for exactly one band; fewer rows is taken as failure.
    if (jpeg_read_raw_data(&s->info, planes, JDIMENSION(bandHeight())) == 0)
        return failWith(error, QStringLiteral("The picture could not be decoded."));
    if (s->truncated)
        return failWith(error, QStringLiteral("The JPEG file is truncated."));
    return true;
}

bool JpegScanlineReader::finish(QString *error)
{
    State *s = d.get();
    if (setjmp(s->jump))
        return failWith(error, s->failure());
    // The guard makes finish() harmless after a failed start or a second call.
    if (s->started)
        jpeg_finish_decompress(&s->info);
    s->started = false;
    if (s->truncated)
        return failWith(error, QStringLiteral("The JPEG file is truncated."));
    return true;
}

QImage JpegScanlineReader::decodePicture(QSize within, QString *error)
{
    State *s = d.get();
    jpeg_decompress_struct &info = s->info;
    // Grey decodes straight into Grayscale8; CMYK and YCCK decode as inks and are converted to RGB
    // row by row below.
    const bool grey = info.num_components == 1;
    const bool inks = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    QImage &picture = s->picture;
    std::vector<JSAMPLE> &inkRow = s->inkRow;
    // Clears the picture held in State so a failed decode releases its memory.
    if (setjmp(s->jump)) {
        picture = QImage();
        failWith(error, s->failure());
        return {};
    }
    // libjpeg scales by eighths: the smallest scale whose picture still
    // covers `within`.
    unsigned int eighths = 8;
    // For example, 4000 × 3000 within 1000 × 0: a scale of 2 still gives 1000 × 750, while 1 gives
    // only 500 wide, so eighths stays 2.
    if (within.width() > 0 || within.height() > 0) {
        // A side not given is not bounded.
        const auto covers = [&](unsigned int scale) {
            return (qint64(info.image_width) * scale + 7) / 8 >= within.width()
                   && (qint64(info.image_height) * scale + 7) / 8 >= within.height();
        };
        while (eighths > 1 && covers(eighths - 1))
            --eighths;
    }
    info.scale_num = eighths;
    info.scale_denom = 8;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    // On little-endian machines BGRX matches the memory layout of Format_RGB32, and XRGB matches
    // it on big-endian ones, so rows need no conversion.
    info.out_color_space = grey ? JCS_GRAYSCALE
                           : inks ? JCS_CMYK
                           : Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    // The output size at the chosen scale is known before the budget check and the allocation.
    jpeg_calc_output_dimensions(&info);
    // At the 2/8 scale above, 1000 × 750 × 4 = 3,000,000 bytes.
    const qint64 pictureBytes = qint64(info.output_width) * info.output_height * (grey ? 1 : 4);
    if (!withinBudget(pictureBytes, error))
        return {};
    picture = PictureChecks::allocate(int(info.output_width), int(info.output_height),
                                      grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32, error);
    if (picture.isNull())
        return {};
    // The cap is set only now, with the real size of the picture.
    limitDecoderMemory(pictureBytes);
    jpeg_start_decompress(&info);
    s->started = true;
    if (inks)
        inkRow.resize(size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        uchar *line = picture.scanLine(int(info.output_scanline));
        JSAMPROW row = inks ? inkRow.data() : line;
        // One row at a time, because each row goes to its own picture line or to inkRow.
        if (jpeg_read_scanlines(&info, &row, 1) != 1) {
            picture = QImage();
            failWith(error, QStringLiteral("The picture could not be decoded."));
            return {};
        }
        if (inks) {
            // Files with an Adobe marker store their inks inverted, as
            // Photoshop writes them; others as they are.
            auto *out = reinterpret_cast<QRgb *>(line);
            const bool inverted = info.saw_Adobe_marker;
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const JSAMPLE *ink = inkRow.data() + size_t(x) * 4;
                // After this step each value is the light its ink lets through, so multiplying by
                // the black value gives red, green and blue. A plain file's inks (0, 255, 0, 0)
                // give (255, 0, 255 × 255 / 255), i.e. magenta.
                const int c = inverted ? ink[0] : 255 - ink[0], m = inverted ? ink[1] : 255 - ink[1],
                          y = inverted ? ink[2] : 255 - ink[2], k = inverted ? ink[3] : 255 - ink[3];
                out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
            }
        }
    }
    // Checked before finishing, since rows past the end of the data have already been filled with
    // grey.
    if (s->truncated) {
        picture = QImage();
        failWith(error, QStringLiteral("The JPEG file is truncated."));
        return {};
    }
    jpeg_finish_decompress(&info);
    s->started = false;
    inkRow = {};
    // Moves the picture out so State keeps no reference to it.
    QImage decoded = std::exchange(picture, QImage());
    if (!s->icc.isEmpty())
        decoded.setColorSpace(QColorSpace::fromIccProfile(s->icc));
    if (const int x = dotsPerMeterX(), y = dotsPerMeterY(); x > 0 && y > 0) {
        // Resolution scales with the picture: 2835 dots per metre at 2/8 becomes 708.
        decoded.setDotsPerMeterX(x * int(eighths) / 8);
        decoded.setDotsPerMeterY(y * int(eighths) / 8);
    }
    return decoded;
}
