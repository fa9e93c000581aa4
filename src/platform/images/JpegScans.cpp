/*
 * Walks a JPEG's marker segments without decoding anything, counting its scans and reading the
 * frame's size, progressive flag and sampling factors. outline() is the only walker; count(),
 * withinLimit(), outlineOfFile() and fileWithinLimit() wrap it. refusal() turns limitPassed() into
 * a sentence. coefficientBytes() reckons the coefficient buffer a multi-scan decode needs from an
 * outline, and Tally sums outlines so one limit can apply to several pictures together.
 */
#include "platform/images/JpegScans.h"

#include "platform/common/MappedFile.h"

#include <algorithm>
#include <cstring>

namespace JpegScans {

namespace {

// Start of image, end of image, start of scan, and TEM, which has no length field.
constexpr uchar startOfImage = 0xD8, endOfImage = 0xD9, startOfScan = 0xDA, temporary = 0x01;

// RST0 to RST7, which carry no length field either.
bool isRestart(uchar marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Start-of-frame markers: 0xC0 to 0xCF but for the Huffman and arithmetic
// coding tables and the reserved 0xC8.
bool isFrame(uchar marker) { return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC; }

} // namespace

Outline outline(QByteArrayView bytes, int stopAfter)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    Outline found;
    // Bytes that do not start with SOI give a default outline, with no scans and an empty size.
    if (size < 2 || data[0] != 0xFF || data[1] != startOfImage)
        return found;
    // Records where the walk stopped, never past the data.
    const auto endedAt = [&](qsizetype at) {
        found.end = std::min(at, size);
        return found;
    };
    // The next marker from `at`: 0xFF followed by a byte other than a
    // stuffed zero, a restart or another 0xFF; its position, or -1.
    const auto nextMarker = [&](qsizetype at, bool inScan) -> qsizetype {
        for (;;) {
            const void *hit = at < size ? std::memchr(data + at, 0xFF, size_t(size - at)) : nullptr;
            if (!hit)
                return -1;
            at = static_cast<const uchar *>(hit) - data;
            if (at + 1 >= size)
                return -1;
            const uchar next = data[at + 1];
            // A run of 0xFF is fill; the last byte of the run begins the marker.
            if (next == 0xFF) {
                ++at;
                continue;
            }
            // 0xFF 0x00 is a stuffed data byte; restarts are skipped only inside scan data, and
            // outside it the caller skips them.
            if (next == 0x00 || (inScan && isRestart(next))) {
                at += 2;
                continue;
            }
            return at;
        }
    };
    qsizetype at = 2;
    while ((at = nextMarker(at, false)) >= 0) {
        const uchar marker = data[at + 1];
        at += 2;
        if (marker == endOfImage) {
            found.complete = true;
            return endedAt(at);
        }
        // These markers have no length, so the walk goes on straight from the byte after them.
        if (isRestart(marker) || marker == temporary || marker == startOfImage)
            continue;
        // Two bytes are needed for the segment length.
        if (at + 2 > size)
            return endedAt(size);
        // A frame header: length, precision, height, width.
        if (isFrame(marker) && found.size.isEmpty() && at + 8 <= size) {
            // With `at` on the length field, precision follows at +2, height at +3, width at +5
            // and the component count at +7, big-endian.
            found.size = QSize((data[at + 5] << 8) | data[at + 6], (data[at + 3] << 8) | data[at + 4]);
            // SOF2, SOF6, SOF10 and SOF14 are the progressive frame types.
            found.progressive = (marker & 0x03) == 0x02;
            const int components = data[at + 7];
            if (components >= 1 && components <= 4 && at + 8 + 3 * components <= size) {
                found.components = components;
                for (int i = 0; i < components; ++i) {
                    // Each component entry is three bytes (id, sampling, table); sampling has the
                    // horizontal factor in the high nibble and the vertical in the low, and 0 is
                    // read as 1.
                    const uchar sampling = data[at + 8 + 3 * i + 1];
                    found.horizontalSampling[i] = std::max(1, sampling >> 4);
                    found.verticalSampling[i] = std::max(1, sampling & 0x0F);
                }
            }
        }
        // The length counts its own two bytes, so this lands on the byte after the segment.
        at += (qsizetype(data[at]) << 8) | data[at + 1];
        if (at > size)
            return endedAt(size);
        if (marker != startOfScan)
            continue;
        // Called with maxScans, the walk stops at maxScans + 1 scans, enough for limitPassed to
        // refuse without reading the rest.
        if (++found.scans > stopAfter)
            return endedAt(at);
        // The entropy-coded data runs to the next marker.
        if ((at = nextMarker(at, true)) < 0)
            return endedAt(size);
    }
    return endedAt(size);
}

QString limitPassed(const Outline &outline)
{
    // Too many scans are refused at any size.
    if (outline.scans > maxScans)
        return QStringLiteral("has more than %1 scans; this program decodes at most %1").arg(maxScans);
    // Up to plainScans scans always pass, as do pictures whose frame size was not found.
    if (outline.scans <= plainScans || outline.size.isEmpty())
        return {};
    const double megapixels = double(outline.size.width()) * outline.size.height() / 1e6;
    if (outline.scans * megapixels <= double(maxScanMegapixels))
        return {};
    // For example, 10 scans over 24 megapixels pass only when 240 is within maxScanMegapixels; the
    // limit offered is that value over 24, never fewer than plainScans.
    const int allowed = std::max(plainScans, int(double(maxScanMegapixels) / megapixels));
    return QStringLiteral("has %1 scans over %2 megapixels; this program decodes at most %3 scans of a picture "
                          "that large")
        .arg(outline.scans)
        .arg(QString::number(megapixels, 'g', 3))
        .arg(allowed);
}

qint64 coefficientBytes(const Outline &outline)
{
    // A baseline single-scan picture streams band by band, so it keeps no coefficient buffer.
    if ((outline.scans <= 1 && !outline.progressive) || outline.components <= 0 || outline.size.isEmpty())
        return 0;
    const int *h = outline.horizontalSampling, *v = outline.verticalSampling;
    const int hMax = *std::max_element(h, h + outline.components);
    const int vMax = *std::max_element(v, v + outline.components);
    const auto roundedUp = [](qint64 value, qint64 unit) { return (value + unit - 1) / unit * unit; };
    qint64 bytes = 0;
    for (int i = 0; i < outline.components; ++i) {
        // Blocks a side: the component's samples over eight, rounded up.
        const qint64 across = (qint64(outline.size.width()) * h[i] + qint64(hMax) * 8 - 1) / (qint64(hMax) * 8);
        const qint64 down = (qint64(outline.size.height()) * v[i] + qint64(vMax) * 8 - 1) / (qint64(vMax) * 8);
        // Sixty-four coefficients a block, two bytes each; the 4:2:0 example totals 36,096,000
        // bytes, as JpegScanlineReader reckons from the header.
        bytes += roundedUp(across, h[i]) * roundedUp(down, v[i]) * 64 * 2;
    }
    return bytes;
}

void Tally::add(const Outline &outline)
{
    // Single-scan pictures add nothing, so only multi-scan pictures count toward the shared limit.
    if (outline.scans <= 1)
        return;
    const double megapixels =
        outline.size.isEmpty() ? 0.0 : double(outline.size.width()) * outline.size.height() / 1e6;
    m_scans += outline.scans;
    m_scanMegapixels += outline.scans * megapixels;
    m_megapixels += megapixels;
}

QString Tally::limitPassed() const
{
    if (m_scans <= plainScans || m_scanMegapixels <= double(maxScanMegapixels))
        return {};
    return QStringLiteral("take %1 scans over %2 megapixels together; this program decodes pictures of at most %3 "
                          "scans times megapixels together")
        .arg(m_scans)
        .arg(QString::number(m_megapixels, 'g', 3))
        .arg(maxScanMegapixels);
}

QString refusal(const Outline &outline)
{
    const QString passed = limitPassed(outline);
    return passed.isEmpty() ? QString() : QStringLiteral("The JPEG picture ") + passed + QLatin1Char('.');
}

int count(QByteArrayView bytes, int stopAfter)
{
    return outline(bytes, stopAfter).scans;
}

bool withinLimit(QByteArrayView bytes, QString *error)
{
    // Stopping after maxScans bounds the walk, however many scans the file holds.
    const QString refused = refusal(outline(bytes, maxScans));
    if (refused.isEmpty())
        return true;
    if (error)
        *error = refused;
    return false;
}

Outline outlineOfFile(const QString &path, int stopAfter)
{
    const MappedFile file(path);
    // An unreadable file gives a default outline, which passes the limits.
    if (!file.isReadable())
        return {};
    return outline(file.bytes(), stopAfter);
}

bool fileWithinLimit(const QString &path, QString *error)
{
    const QString refused = refusal(outlineOfFile(path, maxScans));
    if (refused.isEmpty())
        return true;
    if (error)
        *error = refused;
    return false;
}

} // namespace JpegScans
